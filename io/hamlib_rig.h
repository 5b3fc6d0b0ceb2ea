// One rig through Hamlib's C API, opened with the operator's RigSettings.
// Each exchange with the rig waits at most Hamlib's timeout (1 s here, with no
// retry), so a rig that has gone quiet holds its caller a second or two, not
// longer. Hamlib's own reports are kept from the terminal; the last error it
// reported is added to the reason a call gives back.
//
// Threads: not thread-safe; one thread at a time uses a rig (the rig
// worker). Different rigs may live on different threads.
#pragma once

#include <string>

#include "core/radio_frequency.h"
#include "io/rig_models.h"

struct s_rig;

namespace zerun {

// What a call did to the rig: done; surely not done (the rig refused, or
// could not be reached at all); or unsure (no answer: the command may have
// reached the rig).
enum class RigResult { kDone, kNotDone, kUnsure };

struct RigDial {
  double hz = 0.0;
  std::string mode;  // Hamlib's name: "USB", "PKTLSB", "FM"; empty when the rig would not say
  Sideband sideband = Sideband::kUnknown;
};

// The sideband of a Hamlib mode name: USB, PKTUSB, ECSSUSB upper; LSB,
// PKTLSB, ECSSLSB lower; anything else unknown.
Sideband SidebandOfMode(const std::string& mode);

class HamlibRig {
 public:
  // Nothing is opened yet; settings must have passed CheckRigSettings.
  explicit HamlibRig(RigSettings settings);
  ~HamlibRig();
  HamlibRig(const HamlibRig&) = delete;
  HamlibRig& operator=(const HamlibRig&) = delete;

  // Opens the rig's port (and the PTT port); *error says why not.
  RigResult Open(std::string* error);
  bool IsOpen() const { return open_; }
  // Keys (on) or unkeys the PTT the settings name, opening the rig first
  // when it is closed. With PTT by RTS or DTR, the line is also set to drop
  // when the port closes, so that a program that dies does not leave it up.
  RigResult SetPtt(bool on, std::string* error);
  // The dial frequency and mode of the current VFO.
  RigResult ReadDial(RigDial* out, std::string* error);
  // Closes the ports; Hamlib drops an RTS or DTR PTT line as it closes.
  void Close();

 private:
  RigSettings settings_;
  s_rig* rig_ = nullptr;
  bool open_ = false;
};

}  // namespace zerun
