// zerun: the station's command-line tools.
#include <csignal>
#include <cstdio>
#include <string>

#include "app/commands.h"
#include "app/desktop.h"

namespace {

const char kHelp[] =
    "usage: zerun [COMMAND [options]]\n"
    "  (no command)                 open the station window\n"
    "  --play FILE                  open the window playing a WAV or recording file\n"
    "commands:\n"
    "  decode FILE [options]        decode a WAV or recording (.zer) file to text\n"
    "  encode TEXT -o FILE.wav      write the signal of a text as a WAV file\n"
    "  listen [options]             decode live audio from a sound input\n"
    "  tone --frequency HZ          play a steady I/Q tone on a sound output\n"
    "  transmit [options]           send a text or run a beacon on a transmit port\n"
    "  devices                      list the sound devices (--audio pulse|portaudio)\n"
    "Run \"zerun COMMAND --help\" for the options of a command, \"zerun --version\" for the\n"
    "version.\n";

}  // namespace

int main(int argc, char** argv) {
  // A file-size limit makes a recording's write fail (and be reported)
  // instead of ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  if (argc < 2 || std::string(argv[1]) == "--play") return zerun::desktop::RunDesktop(argc, argv);
  if (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h") {
    std::fputs(kHelp, stdout);
    return 0;
  }
  const std::string cmd = argv[1];
  if (cmd == "--version") {
    std::printf("zerun %s\n", ZERUN_VERSION);
    return 0;
  }
  if (cmd == "decode") return zerun::cli::DecodeCommand(argc, argv);
  if (cmd == "encode") return zerun::cli::EncodeCommand(argc, argv);
  if (cmd == "listen") return zerun::cli::ListenCommand(argc, argv);
  if (cmd == "tone") return zerun::cli::ToneCommand(argc, argv);
  if (cmd == "transmit") return zerun::cli::TransmitCommand(argc, argv);
  if (cmd == "devices") return zerun::cli::DevicesCommand(argc, argv);
  std::fprintf(stderr, "zerun: unknown command \"%s\"\n%s", cmd.c_str(), kHelp);
  return 2;
}
