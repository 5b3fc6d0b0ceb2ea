// The rig options of "zerun transmit" and "zerun listen": --rig MODEL,
// --rig-port, --rig-baud, --ptt and --ptt-port, and the "zerun rigs" list
// that names the models.
#pragma once

#include <CLI/App.hpp>
#include <string>

#include "core/radio_frequency.h"
#include "io/rig_models.h"

namespace zerun::cli {

struct RigOptions {
  RigSettings rig;  // model 0 unless --rig was given
  // Set by AddRigOptions; their count() says whether they were given.
  CLI::Option *model = nullptr, *port = nullptr, *baud = nullptr, *ptt = nullptr,
              *pttPort = nullptr;
};

// Puts the options on a command; use says what the rig is for there ("key
// and read the dial of"). The values land in *o, which must outlive the parse.
void AddRigOptions(CLI::App& cmd, RigOptions* o, const std::string& use);

// Empty when the rig options go together; otherwise the mistake, for a
// usage error ("--rig-port needs --rig", a serial rig without its port).
std::string CheckRigOptions(const RigOptions& o);

// --dial HZ and --dial-sideband usb|lsb: the dial of a receiver that no rig
// control reads, for radio frequencies without --rig.
struct DialOptions {
  double hz = 0;
  std::string sideband = "usb";
  CLI::Option *dial = nullptr, *sidebandOption = nullptr;
  // The fixed dial given; none without --dial.
  std::optional<FixedDial> Dial() const;
};

void AddDialOptions(CLI::App& cmd, DialOptions* o);

// Empty when the dial options go together (and with the rig's, when the
// command has them); otherwise the mistake, for a usage error.
std::string CheckDialOptions(const DialOptions& o, const RigOptions* rig);

}  // namespace zerun::cli
