// The zerun program's command line: the commands and their options on one
// parser, help and version, and one clear message for every mistake.
#pragma once

namespace zerun::cli {

// Parses the command line and runs the command it names; called once, on
// the main thread. Help and the version go to standard output with status 0;
// a mistake is named on standard error with status 2. Otherwise the
// command's own status.
int RunCommandLine(int argc, char** argv);

}  // namespace zerun::cli
