// The subcommands of the zerun program. Each Add function puts its command,
// with its options and their checks, on the program's parser, and returns
// what the parser needs to describe and run it.
#pragma once

#include <functional>
#include <string>

namespace CLI {
class App;
}

namespace zerun::cli {

struct Command {
  CLI::App* app = nullptr;          // the subcommand on the program's parser
  std::string usage;                // its arguments, as in "decode FILE [options]"
  std::string about;                // what it does: lines under the usage line of its help
  std::string wrongArguments;       // said when a file or text is missing or one too many
  bool optionalPositional = false;  // its word may be left out
  // Runs the command on the parsed options; the process exit status.
  // argc/argv are the program's own (a Qt application object may need them).
  std::function<int(int& argc, char** argv)> run;
};

Command AddDecodeCommand(CLI::App& zerun);
Command AddEncodeCommand(CLI::App& zerun);
Command AddListenCommand(CLI::App& zerun);
Command AddToneCommand(CLI::App& zerun);
Command AddTransmitCommand(CLI::App& zerun);
Command AddDevicesCommand(CLI::App& zerun);
Command AddRigsCommand(CLI::App& zerun);
Command AddLogCommand(CLI::App& zerun);
Command AddServeCommand(CLI::App& zerun);

}  // namespace zerun::cli
