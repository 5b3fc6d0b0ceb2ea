/*
 * Turns server text into host and port and back, and finds the first fault that keeps a station
 * from reporting. CheckSpotReceiver sends the settings through SpotServerText and ParseSpotServer,
 * so typed and stored servers meet one rule. SpotFaultText then words the result.
 */
#include "core/spot_values.h"

#include <string>

#include "core/callsign.h"

namespace zerun {

bool ParseSpotServer(const std::string& text, SpotServer* server) {
  std::string host, port;
  if (!text.empty() && text[0] == '[') {
    // "[::1]:4739" has its "]:" at 4, giving host "::1" and port "4739".
    const std::size_t close = text.find("]:");
    if (close == std::string::npos) return false;
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else {
    const std::size_t colon = text.rfind(':');
    // Without brackets a second colon is refused, since host and port could not be told apart.
    if (colon == std::string::npos || text.find(':') != colon) return false;
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  if (host.empty() || port.empty() || port.size() > 5) return false;
  for (char c : port)
    if (c < '0' || c > '9') return false;
  // At most five digits got here, so stol can neither throw nor overflow.
  const long n = std::stol(port);
  if (n < 1 || n > 65535) return false;
  // Written only after every test, so a failed parse leaves the caller's server as it was.
  server->host = host;
  server->port = port;
  return true;
}

std::string SpotServerText(const SpotServer& server) {
  const bool v6 = server.host.find(':') != std::string::npos;
  return (v6 ? "[" + server.host + "]" : server.host) + ":" + server.port;
}

SpotFault CheckSpotReceiver(const std::string& callsign, const std::string& locator,
                            const std::string& antenna, const SpotServer& server) {
  // What is wrong whether reporting is on or not comes first.
  for (char c : antenna) {
    // Bytes of 128 and above fail either way: negative where char is signed, above 126 where not.
    if (c < 32 || c > 126) return SpotFault::kAntennaText;
  }
  if (antenna.size() > 64) return SpotFault::kAntennaLength;
  SpotServer parsed;
  // Port "0" fails here, for example.
  if (!ParseSpotServer(SpotServerText(server), &parsed)) return SpotFault::kServer;
  if (!IsCallsign(callsign)) return SpotFault::kCallsign;
  if (!IsLocator(locator)) return SpotFault::kLocator;
  return SpotFault::kNone;
}

std::string SpotFaultText(SpotFault fault, const SpotSettings& s) {
  switch (fault) {
    case SpotFault::kCallsign:
      return s.callsign + " is not a callsign (such as PA3ABC or PA/G4XYZ/P)";
    case SpotFault::kLocator:
      return s.locator + " is not a Maidenhead locator (such as JO22 or JO22DB)";
    case SpotFault::kAntennaText:
      return "the antenna takes printable ASCII text only";
    case SpotFault::kAntennaLength:
      return "the antenna is longer than 64 characters";
    case SpotFault::kServer:
      return SpotServerText(s.server) + " is not HOST:PORT";
    case SpotFault::kNone:
      break;
  }
  return "";
}

}  // namespace zerun
