// Where the page's files are: the installed copy beside the program
// (PREFIX/share/zerun/web for PREFIX/bin/zerun), else the copy the package
// installs, else the source tree's (a tree built without installing).
// Any thread.
#pragma once

#include <string>

namespace zerun::web {

std::string PageDir(const char* argv0);

}  // namespace zerun::web
