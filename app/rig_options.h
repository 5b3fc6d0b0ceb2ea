// The rig options of "zerun transmit" and "zerun listen": --rig MODEL,
// --rig-port, --rig-baud, --ptt and --ptt-port, and the "zerun rigs" list
// that names the models.
#pragma once

#include <CLI/App.hpp>
#include <string>

#include "io/rig_settings.h"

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

}  // namespace zerun::cli
