// The subcommands of the zerun program. Each returns the process exit status.
#pragma once

namespace zerun::cli {

int DecodeCommand(int argc, char** argv);
int EncodeCommand(int argc, char** argv);
int ListenCommand(int argc, char** argv);
int ToneCommand(int argc, char** argv);
int TransmitCommand(int argc, char** argv);
int DevicesCommand(int argc, char** argv);

}  // namespace zerun::cli
