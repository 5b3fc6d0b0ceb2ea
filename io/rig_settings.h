// The rig that the station keys and reads the dial frequency of, as the
// operator chooses it: a Hamlib model number, its port, serial speed and how
// its PTT is keyed. Shared by the command line, the window's dialog and the
// settings store; the rig itself is driven by RigControl (io/rig_control.h).
// Pure apart from the model list; any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zerun {

// How the transmitter is keyed: by a CAT command, by the RTS or DTR line of a
// serial port, or not at all (VOX, or the station's own transmit ports).
enum class PttType { kNone, kCat, kRts, kDtr };

// "none", "cat", "rts", "dtr" and back; false for anything else.
bool ParsePttType(const std::string& text, PttType* out);
const char* PttTypeName(PttType type);

struct RigSettings {
  int model = 0;     // Hamlib's model number; 0: no rig
  std::string port;  // serial device, or HOST:PORT of a network rig (model 2, rigctld)
  int baud = 0;      // serial speed; 0: the model's own default
  PttType ptt = PttType::kCat;
  std::string pttPort;  // the serial device whose RTS or DTR keys; empty: the rig's port
  friend bool operator==(const RigSettings&, const RigSettings&) = default;
};

// The serial speeds a rig port takes (those Hamlib sets up).
inline constexpr int kRigBauds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

// Empty when the settings can be tried; otherwise why not, in a sentence
// ("PTT by RTS needs a serial port: ..."). A model that Hamlib does not know
// is refused here too.
std::string CheckRigSettings(const RigSettings& settings);

// Whether port names a network rig ("HOST:PORT") rather than a device file.
bool IsNetworkPort(const std::string& port);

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
