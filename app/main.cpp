// zerun: the station window, and the station's command-line tools.
#include <csignal>
#include <cstring>

#include "app/cli_parser.h"
#include "app/desktop.h"

int main(int argc, char** argv) {
  // A file-size limit makes a recording's write fail (and be reported)
  // instead of ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  const bool play = argc >= 2 && std::strncmp(argv[1], "--play", 6) == 0 &&
                    (argv[1][6] == '\0' || argv[1][6] == '=');
  if (argc < 2 || play) {
    return zerun::desktop::RunDesktop(argc, argv);
  }
  return zerun::cli::RunCommandLine(argc, argv);
}
