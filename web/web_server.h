// The web face's server: HTTP and one WebSocket on an address and port of
// the operator's choosing (loopback unless told otherwise), on Boost.Beast.
//
//   GET /            the page, and its files (only those of the page's folder,
//                    read once at the start; nothing else is served)
//   GET /ws          the WebSocket: waterfall rows as binary messages, the
//                    rest as JSON text messages (web_messages.h)
//   POST /api/login  {"password": "..."}: a session cookie (HttpOnly,
//                    SameSite=Strict); 401 on a wrong password, 429 while
//                    the address is locked out
//   POST /api/logout, /api/control {"take": true}
//   POST /api/...    the changing requests, handed to the station's side
//
// Every POST must come from the page's own origin (403 otherwise), carry
// JSON (415), and, but for the login, a session (401); the station's
// changes need the session that holds the controls (409 otherwise).
// Requests are read with limits on the header (8 KB) and the body (16 KB),
// WebSocket messages from the page with 4 KB; what breaks them is refused
// with its status and a line on the log, and the server goes on.
//
// Viewers that read slowly lose waterfall rows, never the engine's time
// nor other viewers': each has a queue of at most kMaxQueuedRows rows, and
// is told how many it lost once it catches up. JSON messages are snapshots
// by kind, so a slow viewer gets the newest of each.
//
// Threads: the server runs its own thread. Start, Stop and the Push calls
// from any thread; the handlers are called on the server's thread, and
// their replies may come from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zerun::web {

struct ServerOptions {
  std::string address = "127.0.0.1";
  uint16_t port = 8073;
  std::string pageDir;            // the page's files
  std::string certFile, keyFile;  // TLS when both are given
  std::string publicOrigin;       // the origin behind a reverse proxy ("https://host"), if any
  bool viewersLogin = false;      // viewing needs a session too
  std::string passwordFile;       // the operator's password hash (web_password.h)
};

// Who made a changing request.
struct Requester {
  std::string address;  // the peer's address
  std::string token;    // its session
};

// The answer to a request: an HTTP status and a JSON body.
using Reply = std::function<void(int status, const std::string& json)>;

class WebServer {
 public:
  static constexpr int kMaxQueuedRows = 512;
  static constexpr size_t kHistorySeconds = 600;

  struct Handlers {
    // A changing request of the operator's: /api/NAME with its JSON body
    // (checked to be an object). Server thread; reply from any thread.
    std::function<void(const std::string& name, const std::string& body, const Requester& who,
                       Reply reply)>
        command;
    // The operator's session ended (logout, taken over, unheard, server
    // stopping): a transmission it started ends. Server thread.
    std::function<void(const std::string& why)> operatorGone;
    // A line for the log (stderr in zerun serve). Server thread.
    std::function<void(const std::string& line)> log;
  };

  WebServer(ServerOptions options, Handlers handlers);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Reads the page, binds and starts serving. False with *error (the
  // address in use, a certificate that cannot be read, no page...).
  bool Start(std::string* error);
  void Stop();
  // "http://127.0.0.1:8073/" (the port bound, when 0 was asked for).
  std::string Url() const;
  uint16_t Port() const;

  // ---- news for the viewers, from any thread ----
  // A waterfall row (palette indices) made at utc (seconds since the epoch).
  void PushRow(const std::vector<uint8_t>& row, double utc);
  // The newest JSON message of a kind ("status", "band", "text", ...);
  // sent to every viewer, and to each new one.
  void PushState(const std::string& kind, const std::string& json);

  // ---- figures, from any thread ----
  struct Figures {
    int viewers = 0;
    uint64_t rowsSent = 0;
    uint64_t rowsDropped = 0;
    size_t historyRows = 0;
  };
  Figures Read() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace zerun::web
