// The rig models Hamlib knows, and the checks of a rig's settings
// (core/rig_settings.h) against them. Shared by the command line, the
// window's dialog and the station; the rig itself is driven by RigControl
// (io/rig_control.h). Pure apart from the model list; any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/rig_settings.h"

namespace zerun {

// Empty when the settings can be tried; otherwise why not, in a sentence
// ("PTT by RTS needs a serial port: ..."). A model that Hamlib does not know
// is refused here too.
std::string CheckRigSettings(const RigSettings& settings);

struct RigModelInfo {
  int model = 0;
  std::string maker;     // "Icom", "Yaesu", "Hamlib"
  std::string name;      // "IC-7300", "FT-991", "NET rigctl"
  bool serial = false;   // its CAT port is a serial device, and must be named
  bool network = false;  // it is reached at HOST:PORT (Hamlib has a default)
};

// Every model Hamlib knows, by number. The first call loads Hamlib's
// back ends (a few milliseconds); later calls return the same list.
const std::vector<RigModelInfo>& RigModels();
std::optional<RigModelInfo> FindRigModel(int model);

// The rig as messages name it: "Hamlib NET rigctl (model 2) at
// 127.0.0.1:4532"; "no rig" for model 0.
std::string RigDescription(const RigSettings& settings);

}  // namespace zerun
