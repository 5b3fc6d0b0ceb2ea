// Reporting stations heard to the reception-report network, as values:
// the receiving station, one spot, the server, and how reporting is set
// and goes. Shared by the station, the window's dialog, the settings store
// and the command line; the messages and the reporter live in io/. Pure;
// any thread.
#pragma once

#include <cstdint>
#include <string>

namespace zerun {

// The receiving station, as every message carries it.
struct SpotReceiver {
  std::string callsign;  // "PA3ABC"
  std::string locator;   // Maidenhead locator, "JO22" or "JO22DB"
  std::string antenna;   // free text; may be empty
  std::string software;  // decoder software and version, "Zerun 1.4.0"
};

// One spot: a station heard calling.
struct Spot {
  std::string callsign;  // the sender's, of the callsign form (core/callsign.h)
  uint32_t frequencyHz = 0;
  int snrDb = 0;
  uint32_t heardUtc = 0;  // seconds since the epoch
};

// Where the reports go: HOST:PORT. The network's own address by default.
struct SpotServer {
  std::string host = "report.pskreporter.info";
  std::string port = "4739";
};

// "HOST:PORT" (a numeric IPv6 address in brackets) into server; false when
// it is not of that form.
bool ParseSpotServer(const std::string& text, SpotServer* server);
std::string SpotServerText(const SpotServer& server);

// Reporting as the operator sets it.
struct SpotSettings {
  bool on = false;
  std::string callsign, locator, antenna;
  SpotServer server;
};

// How reporting goes.
struct SpotStatus {
  bool running = false;  // a reporter runs
  uint64_t sent = 0;     // spots sent since the station started
  std::string lastError;
};

// What keeps settings from reporting: the one rule of the window's dialog,
// the command line and the station. The antenna is printable ASCII of at
// most 64 characters (it may be empty) and the server HOST:PORT, whether
// reporting is on or not (these come first); the callsign and locator
// must be of their forms (core/callsign.h).
enum class SpotFault { kNone, kCallsign, kLocator, kAntennaText, kAntennaLength, kServer };
SpotFault CheckSpotReceiver(const std::string& callsign, const std::string& locator,
                            const std::string& antenna, const SpotServer& server);
// The fault in a sentence of its own ("PA3 is not a callsign (such as
// PA3ABC or PA/G4XYZ/P)"); empty for kNone.
std::string SpotFaultText(SpotFault fault, const SpotSettings& settings);

}  // namespace zerun
