/*
 * Checks a rig's settings against the model list and words the rig for messages. Both functions
 * settle model 0 before any lookup, so the other fields of a "no rig" setting are ignored. The
 * check stops at the first fault, so its later tests can count on a known model.
 */
#include "io/rig_models.h"

namespace zerun {

std::string CheckRigSettings(const RigSettings& s) {
  if (s.model == 0) return "";
  const std::optional<RigModelInfo> info = FindRigModel(s.model);
  if (!info) {
    return std::to_string(s.model) +
           " is not a rig model that Hamlib knows (zerun rigs lists them)";
  }
  // Hamlib's default for a serial rig is the first serial port, which on
  // many machines is the system console: a serial rig's port is always named.
  if (info->serial && s.port.empty()) {
    return "the " + info->maker + " " + info->name +
           " is reached through a serial port: name its device (the rig port)";
  }
  if (s.baud != 0) {
    bool known = false;
    for (int b : kRigBauds) known = known || b == s.baud;
    if (!known) return std::to_string(s.baud) + " is not a serial speed a rig port takes";
  }
  if (s.ptt == PttType::kRts || s.ptt == PttType::kDtr) {
    // A serial model may still be given a HOST:PORT, which has no RTS or DTR line; it then needs a
    // PTT port of its own.
    const bool rigPortIsSerial = info->serial && !IsNetworkPort(s.port);
    if (s.pttPort.empty() && !rigPortIsSerial) {
      return std::string("PTT by ") + (s.ptt == PttType::kRts ? "RTS" : "DTR") +
             " needs the serial device whose line keys the transmitter (the PTT port)";
    }
    if (IsNetworkPort(s.pttPort)) return "the PTT port " + s.pttPort + " is not a serial device";
  }
  return "";
}

std::string RigDescription(const RigSettings& s) {
  if (s.model == 0) return "no rig";
  const std::optional<RigModelInfo> info = FindRigModel(s.model);
  // A number missing from the list still gets a text, such as "rig (model 7)".
  std::string d = info ? info->maker + " " + info->name : "rig";
  d += " (model " + std::to_string(s.model) + ")";
  if (!s.port.empty()) d += " at " + s.port;
  return d;
}

}  // namespace zerun
