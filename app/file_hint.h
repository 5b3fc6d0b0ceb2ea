// One line for the command line after the station refused a file: what the
// file was found to be, what the station needs, and how to convert it.
#pragma once

#include <string>

namespace zerun::cli {

// "zerun: <path> is ...; zerun needs ... Convert it with: sox ..." (no
// line feed), or empty when the station's message says all there is (a file
// that does not exist). Reads only the file's first bytes.
std::string DescribeUnplayableFile(const std::string& path);

}  // namespace zerun::cli
