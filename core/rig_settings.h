// The rig that the station keys and reads the dial frequency of, as the
// operator chooses it: a Hamlib model number, its port, serial speed and how
// its PTT is keyed. Plain values, shared by the command line, the window's
// dialog, the settings store and the station; the rig itself is driven by
// RigControl (io/rig_control.h), and the models Hamlib knows are listed in
// io/rig_models.h. Pure; any thread.
#pragma once

#include <string>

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

// Whether port names a network rig ("HOST:PORT") rather than a device file.
bool IsNetworkPort(const std::string& port);

}  // namespace zerun
