/*
 * Serves the page's files, a small JSON API and a WebSocket feed of rows and state from one server
 * thread, with a second thread that only checks passwords. Start loads the page and binds the port
 * before either thread runs. An accepted connection becomes a plain or TLS session, which answers
 * one request at a time or hands its stream over to a WebSocket session. PushRow and PushState
 * post their data to the server thread, which keeps it for later viewers and queues it for the
 * present ones. Viewers, history and login sessions belong to that thread, so they need no lock.
 */
#include "web/web_server.h"

#include <pthread.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <atomic>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "web/web_access.h"
#include "web/web_password.h"

namespace zerun::web {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

// Header and body limits are set on the parser of each request; OnRead answers 431 or 413 when one
// is passed.
constexpr size_t kHeaderLimit = 8 * 1024;
constexpr size_t kBodyLimit = 16 * 1024;
constexpr size_t kWsMessageLimit = 4 * 1024;
constexpr int kSendBuffer = 64 * 1024;
// Bounds the TLS handshake, each request read and each response write, and so also how long an
// idle kept-alive connection stays open.
constexpr auto kReadTimeout = std::chrono::seconds(30);
constexpr const char* kCookie = "zerun_session";

// The steady clock does not jump when the system's time is set, so lockouts and heartbeat ages
// measured with it stay right.
double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string Lower(std::string s) {
  // The cast to unsigned char is needed: tolower is undefined for the negative values a plain char
  // may hold.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The session token of a request's cookie header, or empty.
std::string SessionOf(const Request& req) {
  const auto it = req.find(http::field::cookie);
  if (it == req.end()) return "";
  const std::string cookies(it->value());
  const std::string key = std::string(kCookie) + "=";
  // For "a=1; zerun_session=ab" the first pass takes "a=1" and goes on at the blank after the
  // semicolon; the second skips the blank, takes "zerun_session=ab" and returns "ab".
  size_t at = 0;
  while (at < cookies.size()) {
    while (at < cookies.size() && (cookies[at] == ' ' || cookies[at] == ';')) ++at;
    const size_t end = cookies.find(';', at);
    const std::string one = cookies.substr(at, end == std::string::npos ? end : end - at);
    // The name must stand at the start of the pair, so a cookie whose name merely ends in the same
    // letters does not match.
    if (one.rfind(key, 0) == 0) return one.substr(key.size());
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return "";
}

// Built through QJsonObject so that quotes and control characters in text are escaped.
std::string JsonError(const std::string& text) {
  QJsonObject o;
  o["error"] = QString::fromStdString(text);
  return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

// A file of the page, read once.
struct PageFile {
  std::string type;
  std::string body;
};

std::string ContentType(const std::string& name) {
  // With no dot in the name, rfind gives npos and adding 1 wraps to 0: the whole name is then
  // compared and normally falls through to the last line.
  const std::string ext = name.substr(name.rfind('.') + 1);
  if (ext == "html") return "text/html; charset=utf-8";
  if (ext == "css") return "text/css; charset=utf-8";
  if (ext == "js") return "text/javascript; charset=utf-8";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "png") return "image/png";
  if (ext == "ico") return "image/x-icon";
  return "application/octet-stream";
}

// One outgoing WebSocket message.
struct Out {
  // Shared, not copied: one row's bytes stand in the history and in the queues of many viewers at
  // once.
  std::shared_ptr<const std::string> data;
  bool binary = false;
  // Marks the messages that count towards the row limit and may be dropped.
  bool row = false;
};

}  // namespace

// Declared early because the core holds pointers to sessions, while the sessions call back into
// the core.
class WsSessionBase;

// ---------------------------------------------------------------- the core

struct WebServer::Impl {
  Impl(ServerOptions o, Handlers h)
      : options(std::move(o)),
        handlers(std::move(h)),
        passwords(options.passwordFile),
        ioc(1),
        sslContext(ssl::context::tls_server) {}

  // Must stay declared before passwords, whose initializer reads options.passwordFile; members are
  // built in the order of declaration.
  ServerOptions options;
  Handlers handlers;
  PasswordFile passwords;
  net::io_context ioc;
  ssl::context sslContext;
  // Set by Start before the threads exist and only read later; it decides the session type, the
  // URL scheme and the Secure mark on cookies.
  bool tls = false;
  std::optional<tcp::acceptor> acceptor;
  std::thread thread;
  std::thread loginThread;  // password hashing, off the server's thread
  net::io_context loginIoc{1};
  // Keeps loginIoc.run() from returning while no login waits; Stop resets it to let that thread
  // end.
  std::optional<net::executor_work_guard<net::io_context::executor_type>> loginWork;
  std::optional<net::steady_timer> tick;
  uint16_t port = 0;
  // Keyed by request path, such as "/index.html". Filled before the server thread starts and not
  // changed afterwards.
  std::map<std::string, PageFile> page;

  // Server thread only.
  Access access;
  // Holds a reference to each joined session until Leave erases it.
  std::set<std::shared_ptr<WsSessionBase>> viewers;
  std::deque<std::shared_ptr<const std::string>> history;  // row messages
  // Runs parallel to history: the same index is the same row, so both must be pushed and popped
  // together.
  std::deque<double> historyUtc;
  uint32_t nextSeq = 0;
  std::map<std::string, std::shared_ptr<const std::string>> state;  // kind: newest message
  // Holds the token for which OnTick has already reported a silence, so that one silence is
  // reported once and not every second.
  std::string silentTold;  // the operator's session already told to be silent

  // Changed on the server thread but read from others by Read, hence atomic.
  std::atomic<uint64_t> rowsSent{0}, rowsDropped{0};
  std::atomic<int> viewerCount{0};
  std::atomic<size_t> historyRows{0};

  void Log(const std::string& line) {
    if (handlers.log) handlers.log(line);
  }
  std::string OwnOrigin(const Request& req) const {
    if (!options.publicOrigin.empty()) return options.publicOrigin;
    return std::string(tls ? "https://" : "http://") + std::string(req[http::field::host]);
  }
  // A request from a page of another origin (a missing Origin counts as
  // another for changing requests, which browsers always send it with).
  bool SameOrigin(const Request& req, bool required) const {
    const auto it = req.find(http::field::origin);
    // POST requests pass required as true, WebSockets pass false, so a viewer that sends no Origin
    // may still watch.
    if (it == req.end()) return !required;
    return Lower(std::string(it->value())) == Lower(OwnOrigin(req));
  }

  bool LoadPage(std::string* error);
  void Handle(Request req, const std::string& peer, std::function<void(Response)> send);
  void HandleGet(const Request& req, const std::string& peer, std::function<void(Response)> send);
  void HandlePost(const Request& req, const std::string& peer, std::function<void(Response)> send);
  void Login(const Request& req, const std::string& peer, std::function<void(Response)> send);
  Response Json(const Request& req, int status, const std::string& body) const;
  Response Refuse(const Request& req, const std::string& peer, int status, const std::string& why);
  // A viewer's WebSocket: may it open, and what it is sent first.
  bool MayView(const Request& req, const std::string& peer, std::string* token);
  void Join(const std::shared_ptr<WsSessionBase>& ws);
  void Leave(const std::shared_ptr<WsSessionBase>& ws);
  void Heard(const std::string& token);
  void TellSession(const std::string& token, const std::string& json);
  void EndOperator(const std::string& token, const std::string& why);
  void OnTick();
  void Accept();
};

// ---------------------------------------------------------------- WebSocket

class WsSessionBase : public std::enable_shared_from_this<WsSessionBase> {
 public:
  WsSessionBase(WebServer::Impl& server, std::string peer, std::string token)
      : server_(server), peer_(std::move(peer)), token_(std::move(token)) {}
  virtual ~WsSessionBase() = default;
  virtual void Close() = 0;
  const std::string& Token() const { return token_; }
  const std::string& Peer() const { return peer_; }

  // Server thread: a message to send. Rows past the queue's limit are
  // dropped and counted; a state message replaces a queued one of its kind.
  void Send(const std::shared_ptr<const std::string>& data, bool binary, bool row,
            const std::string& kind = "") {
    // A message may still arrive while the close is under way; it is discarded.
    if (closed_) return;
    if (row) {
      // The new row is the one lost; those already queued stay in order.
      if (queued_rows_ >= WebServer::kMaxQueuedRows) {
        ++dropped_;
        server_.rowsDropped.fetch_add(1);
        return;
      }
      ++queued_rows_;
    } else if (!kind.empty()) {
      // While a write is running, the front entry is already on its way and will be popped by
      // Written. A message put in its place would never be sent, so the search starts behind it.
      for (size_t i = writing_ ? 1 : 0; i < queue_.size(); ++i) {
        if (kinds_[i] == kind) {
          // The newer message takes the older one's place in the queue, so a slow viewer holds at
          // most one waiting message of each kind.
          queue_[i].data = data;
          return;
        }
      }
    }
    queue_.push_back(Out{data, binary, row});
    // kinds_ mirrors queue_ entry by entry; rows and messages that must not be replaced have an
    // empty kind.
    kinds_.push_back(kind);
    // With a write running, Written picks this message up later. A WebSocket stream allows one
    // write at a time.
    if (!writing_) WriteNext();
  }

 protected:
  // Starts sending one message and must lead to exactly one call of Written, otherwise the queue
  // stands still.
  virtual void AsyncWrite(const Out& out) = 0;
  // A message from the page: the operator's heartbeat; anything else is
  // looked at no further.
  void OnMessage(const std::string& text) {
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text));
    if (!doc.isObject()) {
      server_.Log("web: a WebSocket message from " + peer_ + " is not JSON; ignored");
      return;
    }
    // An anonymous viewer has an empty token, so its heartbeats count for nothing.
    if (doc.object().value("type").toString() == "heartbeat" && !token_.empty())
      server_.Heard(token_);
  }
  // Ends one write and starts the next: the sent entry leaves both queues only here, which is why
  // the front stays put during a write.
  void Written(beast::error_code ec) {
    writing_ = false;
    if (ec) {
      Close();
      return;
    }
    const Out done = queue_.front();
    queue_.pop_front();
    kinds_.pop_front();
    if (done.row) {
      --queued_rows_;
      server_.rowsSent.fetch_add(1);
    }
    // Caught up after losing rows: the viewer hears how many.
    if (dropped_ > 0 && queued_rows_ < WebServer::kMaxQueuedRows / 2) {
      QJsonObject o;
      o["type"] = "dropped";
      o["rows"] = static_cast<qint64>(dropped_);
      dropped_ = 0;
      // Queued behind the rows that were already waiting, and not counted as a row, so the notice
      // itself cannot be dropped.
      queue_.push_back(Out{std::make_shared<const std::string>(
                               QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString()),
                           false, false});
      kinds_.push_back("");
    }
    if (!queue_.empty()) WriteNext();
  }
  // Call only with a non-empty queue and no write running.
  void WriteNext() {
    writing_ = true;
    AsyncWrite(queue_.front());
  }

  // A plain reference: the server must outlive its sessions.
  WebServer::Impl& server_;
  std::string peer_;
  std::string token_;
  std::deque<Out> queue_;
  std::deque<std::string> kinds_;
  // Counts the rows in queue_, with the one being written; Send adds and Written takes away.
  int queued_rows_ = 0;
  // Rows lost since the last notice, unlike the server's rowsDropped, which is the total over all
  // viewers.
  uint64_t dropped_ = 0;
  bool writing_ = false;
  bool closed_ = false;
};

// Stream is the plain TCP stream or the TLS one, moved here from the HTTP session that read the
// upgrade request.
template <class Stream>
class WsSession : public WsSessionBase {
 public:
  WsSession(WebServer::Impl& server, Stream&& stream, std::string peer, std::string token)
      : WsSessionBase(server, std::move(peer), std::move(token)), ws_(std::move(stream)) {}

  void Run(Request req) {
    // Compression is only offered; it is used if the client asks for it in its handshake.
    websocket::permessage_deflate pmd;
    pmd.server_enable = true;
    pmd.client_enable = true;
    ws_.set_option(pmd);
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    // A longer message fails the read with message_too_big, which ends the session.
    ws_.read_message_max(kWsMessageLimit);
    // The WebSocket layer keeps its own timeouts from here on; the TCP stream's timer would
    // otherwise cut a healthy connection.
    beast::get_lowest_layer(ws_).expires_never();
    // A viewer's bytes in the kernel stay few: one that reads slowly fills
    // its queue here, where rows are dropped and counted, not the memory.
    beast::error_code ec;
    // A failure to set the size is ignored: the feed works without it, only with more bytes held
    // by the kernel.
    beast::get_lowest_layer(ws_).socket().set_option(
        net::socket_base::send_buffer_size(kSendBuffer), ec);
    // Each pending operation holds such a reference; it keeps the session alive until its handler
    // has run.
    auto self = std::static_pointer_cast<WsSession>(shared_from_this());
    ws_.async_accept(req, [self](beast::error_code ec) {
      if (ec) {
        self->server_.Log("web: WebSocket from " + self->peer_ + " refused: " + ec.message());
        return;
      }
      // Joining waits for the handshake, since nothing may be written before it. History and state
      // are queued before the first message is read.
      self->server_.Join(self);
      self->Read();
    });
  }

  void Close() override {
    if (closed_) return;
    // Set before anything else, so that Send stops queueing and a second Close does nothing.
    closed_ = true;
    // Needed because Leave may drop the set's reference while this method is still running.
    auto self = shared_from_this();
    ws_.async_close(websocket::close_code::normal, [self](beast::error_code) {});
    server_.Leave(self);
  }

 private:
  void Read() {
    auto self = std::static_pointer_cast<WsSession>(shared_from_this());
    ws_.async_read(buffer_, [self](beast::error_code ec, size_t) {
      if (ec) {
        if (ec == websocket::error::message_too_big)
          self->server_.Log("web: a WebSocket message from " + self->peer_ +
                            " is over the limit; closed");
        else if (ec != websocket::error::closed && ec != net::error::eof &&
                 ec != net::error::operation_aborted && ec != net::error::not_connected &&
                 ec != net::error::connection_reset)
          self->server_.Log("web: WebSocket from " + self->peer_ + " ended: " + ec.message());
        // The connection has already failed, so the session is only marked and removed, with no
        // closing handshake.
        self->closed_ = true;
        self->server_.Leave(self);
        return;
      }
      // Binary messages are read and thrown away.
      if (self->ws_.got_text()) self->OnMessage(beast::buffers_to_string(self->buffer_.data()));
      // Without this the next message would be appended to the old one and the two parsed
      // together.
      self->buffer_.consume(self->buffer_.size());
      self->Read();
    });
  }
  void AsyncWrite(const Out& out) override {
    // Set before every write, because rows are binary and news is text on the same stream.
    ws_.binary(out.binary);
    auto self = std::static_pointer_cast<WsSession>(shared_from_this());
    // The handler keeps the bytes alive until the write ends; a buffer made by net::buffer does
    // not own them.
    auto data = out.data;
    ws_.async_write(net::buffer(*data),
                    [self, data](beast::error_code ec, size_t) { self->Written(ec); });
  }

  websocket::stream<Stream> ws_;
  beast::flat_buffer buffer_;
};

// ---------------------------------------------------------------- HTTP

template <class Derived>
class HttpSession {
 public:
  HttpSession(WebServer::Impl& server, std::string peer)
      : server_(server), peer_(std::move(peer)) {}

 protected:
  // The derived class supplies the stream and the shutdown; the cast reaches them without virtual
  // calls, so plain and TLS share the request loop.
  Derived& Self() { return static_cast<Derived&>(*this); }

  void Read() {
    // A parser serves one message only, so each request gets a new one. buffer_ stays, since it
    // may already hold the start of the next request.
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    parser_->body_limit(kBodyLimit);
    beast::get_lowest_layer(Self().Stream()).expires_after(kReadTimeout);
    http::async_read(
        Self().Stream(), buffer_, *parser_,
        [self = Self().shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
  }

  void OnRead(beast::error_code ec) {
    // The client closed between two requests, so there is nothing to answer.
    if (ec == http::error::end_of_stream) return Self().Shut();
    if (ec == http::error::body_limit || ec == http::error::header_limit ||
        ec == http::error::buffer_overflow) {
      const bool body = ec == http::error::body_limit;
      server_.Log("web: " + std::string(body ? "413" : "431") + " from " + peer_ + ": the " +
                  (body ? "body" : "header") + " is over the limit");
      // No complete request exists here, so Answer builds the reply without one. It also closes
      // the connection, because the rest of the stream can no longer be split into requests.
      return Answer(body ? 413 : 431, JsonError(body ? "the request is too large"
                                                     : "the request's header is too large"));
    }
    // Nobody is left to read an answer after a timeout or a broken connection.
    if (ec == beast::error::timeout || ec == net::error::operation_aborted ||
        ec == net::error::eof || ec == net::error::connection_reset)
      return;
    if (ec) {
      server_.Log("web: 400 from " + peer_ + ": " + ec.message());
      return Answer(400, JsonError("the request cannot be read"));
    }
    Request req = parser_->release();
    // Upgrades are told apart before Handle, since they take over the connection instead of
    // getting a normal response.
    if (websocket::is_upgrade(req)) {
      std::string token;
      if (!server_.MayView(req, peer_, &token)) {
        Response res{http::status::forbidden, req.version()};
        res.set(http::field::content_type, "application/json");
        res.body() = JsonError("this WebSocket is refused");
        res.prepare_payload();
        res.keep_alive(false);
        return Write(std::move(res));
      }
      beast::get_lowest_layer(Self().Stream()).expires_never();
      // The stream moves to the new session and must not be used here again. No further read is
      // started, so this HTTP session ends once its last handler is gone.
      auto ws = std::make_shared<WsSession<typename Derived::StreamType>>(
          server_, Self().ReleaseStream(), peer_, token);
      ws->Run(std::move(req));
      return;
    }
    auto self = Self().shared_from_this();
    // The answer may come much later, after a password check or a command; the captured self keeps
    // the connection alive until then.
    server_.Handle(std::move(req), peer_, [self](Response res) { self->Write(std::move(res)); });
  }

  void Answer(int status, const std::string& json) {
    // 11 is Beast's number for HTTP/1.1, used because the request's own version may not have been
    // read.
    Response res{static_cast<http::status>(status), 11};
    res.set(http::field::content_type, "application/json");
    res.body() = json;
    res.prepare_payload();
    res.keep_alive(false);
    Write(std::move(res));
  }

  void Write(Response res) {
    // The serializer refers to the response during the whole write, so it lives on the heap and
    // the handler shares it.
    auto sp = std::make_shared<Response>(std::move(res));
    // True when keep-alive is off, in which case the end of the connection follows the response.
    const bool close = sp->need_eof();
    beast::get_lowest_layer(Self().Stream()).expires_after(kReadTimeout);
    http::async_write(Self().Stream(), *sp,
                      [self = Self().shared_from_this(), sp, close](beast::error_code ec, size_t) {
                        if (ec) return;
                        if (close) return self->Shut();
                        // The next request is read only after this answer is out, so answers on
                        // one connection keep the order of the requests.
                        self->Read();
                      });
  }

  WebServer::Impl& server_;
  std::string peer_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
};

class PlainSession : public HttpSession<PlainSession>,
                     public std::enable_shared_from_this<PlainSession> {
 public:
  using StreamType = beast::tcp_stream;
  PlainSession(WebServer::Impl& server, tcp::socket&& socket, std::string peer)
      : HttpSession(server, std::move(peer)), stream_(std::move(socket)) {}
  void Run() { Read(); }
  beast::tcp_stream& Stream() { return stream_; }
  beast::tcp_stream ReleaseStream() { return std::move(stream_); }
  void Shut() {
    beast::error_code ec;
    // Only the sending side is closed: the client can still receive what was written before it
    // sees the end.
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
  }

 private:
  friend class HttpSession<PlainSession>;
  beast::tcp_stream stream_;
};

// Differs from the plain session at both ends: a handshake must succeed before the first read, and
// closing is an exchange of its own.
class TlsSession : public HttpSession<TlsSession>, public std::enable_shared_from_this<TlsSession> {
 public:
  using StreamType = beast::ssl_stream<beast::tcp_stream>;
  TlsSession(WebServer::Impl& server, tcp::socket&& socket, ssl::context& ctx, std::string peer)
      : HttpSession(server, std::move(peer)), stream_(std::move(socket), ctx) {}
  void Run() {
    // A client that connects but never finishes the handshake is cut off by this timer.
    beast::get_lowest_layer(stream_).expires_after(kReadTimeout);
    stream_.async_handshake(
        ssl::stream_base::server, [self = shared_from_this()](beast::error_code ec) {
          if (ec) {
            self->server_.Log("web: TLS with " + self->peer_ + " failed: " + ec.message());
            return;
          }
          self->Read();
        });
  }
  StreamType& Stream() { return stream_; }
  StreamType ReleaseStream() { return std::move(stream_); }
  void Shut() {
    // The client may never answer the TLS close, so the wait for it is bounded.
    beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(5));
    stream_.async_shutdown([self = shared_from_this()](beast::error_code) {});
  }

 private:
  friend class HttpSession<TlsSession>;
  StreamType stream_;
};

// ---------------------------------------------------------------- requests

bool WebServer::Impl::LoadPage(std::string* error) {
  namespace fs = std::filesystem;
  // One dot is allowed, before a known ending: "app.js" passes, "app.min.js" and ".hidden.js" do
  // not. Everything else in the directory stays unserved.
  static const std::regex kName("[A-Za-z0-9_-]+\\.(html|css|js|svg|png|ico)");
  std::error_code ec;
  // With ec given, a directory that cannot be opened yields an empty loop instead of an exception;
  // the check after the loop reports it.
  for (const fs::directory_entry& e : fs::directory_iterator(options.pageDir, ec)) {
    const std::string name = e.path().filename().string();
    if (!e.is_regular_file() || !std::regex_match(name, kName)) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::ostringstream body;
    body << in.rdbuf();
    // Whole files are held in memory, so a changed file shows only after a restart.
    page["/" + name] = PageFile{ContentType(name), body.str()};
  }
  if (ec || !page.count("/index.html")) {
    *error = "the page is not in " + options.pageDir +
             (ec ? ": " + ec.message() : std::string(": it has no index.html"));
    return false;
  }
  page["/"] = page["/index.html"];
  return true;
}

Response WebServer::Impl::Json(const Request& req, int status, const std::string& body) const {
  Response res{static_cast<http::status>(status), req.version()};
  res.set(http::field::content_type, "application/json");
  // Answers depend on the session and the moment, so no cache may keep them.
  res.set(http::field::cache_control, "no-store");
  res.keep_alive(req.keep_alive());
  res.body() = body;
  // Comes after the body is set, because it derives the Content-Length from it.
  res.prepare_payload();
  return res;
}

Response WebServer::Impl::Refuse(const Request& req, const std::string& peer, int status,
                                 const std::string& why) {
  // The target is cut to 80 characters to keep a long one from filling the log. The client gets
  // the same reason that is logged.
  Log("web: " + std::to_string(status) + " " + std::string(req.method_string()) + " " +
      std::string(req.target().substr(0, 80)) + " from " + peer + ": " + why);
  return Json(req, status, JsonError(why));
}

// The request lives only for the duration of this call, while send may be used later; whatever
// answers late has to copy what it needs.
void WebServer::Impl::Handle(Request req, const std::string& peer,
                             std::function<void(Response)> send) {
  if (req.method() == http::verb::get || req.method() == http::verb::head)
    return HandleGet(req, peer, std::move(send));
  if (req.method() == http::verb::post) return HandlePost(req, peer, std::move(send));
  send(Refuse(req, peer, 405, "the method is not allowed"));
}

void WebServer::Impl::HandleGet(const Request& req, const std::string& peer,
                                std::function<void(Response)> send) {
  const std::string target(req.target());
  // "/app.js?v=2" is looked up as "/app.js". Paths are only compared with the map's keys, so no
  // request reaches the file system.
  const auto it = page.find(target.substr(0, target.find('?')));
  if (it == page.end()) return send(Refuse(req, peer, 404, "no such file"));
  Response res{http::status::ok, req.version()};
  res.set(http::field::content_type, it->second.type);
  // A browser may keep its copy but has to ask again before using it, so a new page is seen after
  // an upgrade.
  res.set(http::field::cache_control, "no-cache");
  res.set("X-Content-Type-Options", "nosniff");
  res.set("Referrer-Policy", "no-referrer");
  // Scripts, styles and connections may come from the page's own origin only, images also from
  // data: addresses, and no other page may frame this one.
  res.set("Content-Security-Policy",
          "default-src 'self'; connect-src 'self'; img-src 'self' data:; "
          "frame-ancestors 'none'; base-uri 'none'; form-action 'none'");
  res.keep_alive(req.keep_alive());
  if (req.method() != http::verb::head) res.body() = it->second.body;
  res.prepare_payload();
  send(std::move(res));
}

void WebServer::Impl::HandlePost(const Request& req, const std::string& peer,
                                 std::function<void(Response)> send) {
  std::string target(req.target());
  if (target.rfind("/api/", 0) != 0) return send(Refuse(req, peer, 404, "no such request"));
  // 5 is the length of "/api/": "/api/login" gives "login".
  const std::string name = target.substr(5);
  // Runs before the body is parsed and before the session is looked up, so a request from another
  // origin changes nothing, not even the heartbeat time.
  if (!SameOrigin(req, true)) return send(Refuse(req, peer, 403, "another origin"));
  const std::string type(req[http::field::content_type]);
  // Compared as a prefix, so "application/json; charset=utf-8" passes too.
  if (Lower(type).rfind("application/json", 0) != 0)
    return send(Refuse(req, peer, 415, "the body must be JSON"));
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body()));
  if (!doc.isObject()) return send(Refuse(req, peer, 400, "the body is not a JSON object"));
  // Stands before the session check, since a client logging in has no session yet.
  if (name == "login") return Login(req, peer, std::move(send));

  const double now = SteadySeconds();
  const std::string token = SessionOf(req);
  if (token.empty() || !access.Find(token, now))
    return send(Refuse(req, peer, 401, "log in first"));
  // Any request with a valid session counts as a sign of life; the heartbeat request below
  // therefore has nothing left to do but answer.
  access.Heard(token, now);
  if (name == "logout") {
    // Asked before the session is closed, so operatorGone runs only if this session had the
    // controls.
    const bool held = access.Controls(token);
    access.Close(token);
    if (held && handlers.operatorGone) handlers.operatorGone("the operator logged out");
    Response res = Json(req, 200, "{}");
    // Max-Age=0 makes the browser delete the cookie; the name and path must match those set at
    // login.
    res.set(http::field::set_cookie, std::string(kCookie) +
                                         "=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict" +
                                         (tls ? "; Secure" : ""));
    return send(std::move(res));
  }
  if (name == "heartbeat") return send(Json(req, 200, "{}"));
  if (name == "control") {
    // toBool is false for a missing value and for anything but a JSON boolean, so {"take": 1} is
    // refused.
    if (!doc.object().value("take").toBool())
      return send(Refuse(req, peer, 400, "say {\"take\": true} to take the controls"));
    // A non-empty result is the session to be told that it lost the controls; its commands end
    // before the new operator gets the answer.
    const std::string before = access.TakeControl(token);
    if (!before.empty()) EndOperator(before, "another operator has taken the controls");
    return send(Json(req, 200, "{\"operator\":true}"));
  }
  // From here on every request is a command, which only the session with the controls may give.
  if (!access.Controls(token)) {
    const std::string who = access.OperatorAddress();
    return send(Refuse(req, peer, 409,
                       who.empty() ? std::string("take the controls first")
                                   : "the operator at " + who + " has the controls"));
  }
  if (!handlers.command) return send(Refuse(req, peer, 404, "no such request"));
  // Copied because the request is gone by the time the command's answer comes.
  auto version = req.version();
  auto keep = req.keep_alive();
  handlers.command(name, req.body(), Requester{peer, token},
                   [this, send, version, keep, name, peer](int status, const std::string& json) {
                     // The callback may be called on another thread; posting brings the log line
                     // and the response back to the server thread, where the connection lives.
                     net::post(ioc, [=] {
                       if (status >= 400)
                         Log("web: " + std::to_string(status) + " POST /api/" + name + " from " +
                             peer + ": " + json);
                       Response res{static_cast<http::status>(status), version};
                       res.set(http::field::content_type, "application/json");
                       res.set(http::field::cache_control, "no-store");
                       res.keep_alive(keep);
                       res.body() = json;
                       res.prepare_payload();
                       send(std::move(res));
                     });
                   });
}

void WebServer::Impl::Login(const Request& req, const std::string& peer,
                            std::function<void(Response)> send) {
  const double now = SteadySeconds();
  double until = 0;
  // Checked before the password is looked at, so a locked address costs no hashing.
  if (access.Locked(peer, now, &until)) {
    Response res = Refuse(req, peer, 429, "too many wrong passwords: try again in a minute");
    // Cut to whole seconds and raised by one so the client does not return early: 41.3 s left
    // gives 42.
    res.set(http::field::retry_after, std::to_string(static_cast<int>(until - now) + 1));
    return send(std::move(res));
  }
  if (!passwords.IsSet())
    return send(
        Refuse(req, peer, 403, "no operator's password is set (zerun serve --set-password)"));
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body()));
  // A missing or non-text password becomes an empty string, which Verify turns down like a wrong
  // one.
  const std::string password = doc.object().value("password").toString().toStdString();
  auto version = req.version();
  auto keep = req.keep_alive();
  // The hash is slow on purpose: it is checked on a thread of its own.
  net::post(loginIoc, [this, password, peer, send, version, keep] {
    // Runs on the login thread, so it touches the password file alone; the access table has to
    // wait for the post back to the server thread.
    const bool right = passwords.Verify(password);
    net::post(ioc, [this, right, peer, send, version, keep] {
      // Refuse and Json read the version, keep-alive, method and target from a request, and the
      // original is not kept through the hashing. This one carries just those.
      Request fake;
      fake.version(version);
      fake.keep_alive(keep);
      fake.method(http::verb::post);
      fake.target("/api/login");
      // Read again, since hashing and the wait for the login thread take time.
      const double now = SteadySeconds();
      if (!right) {
        access.Wrong(peer, now);
        return send(Refuse(fake, peer, 401, "wrong password"));
      }
      const std::string token = access.Open(peer, now);
      Log("web: the operator logged in from " + peer);
      QJsonObject o;
      // Logging in does not promise the controls: if another session has them, the answer names
      // its address and the page can ask to take over.
      o["operator"] = access.Controls(token);
      if (!access.Controls(token)) o["heldBy"] = QString::fromStdString(access.OperatorAddress());
      Response res = Json(fake, 200, QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString());
      // HttpOnly hides the token from scripts, and Strict keeps it off requests that come from
      // other sites. Secure is added under TLS only, because a browser would not send such a
      // cookie back over plain HTTP.
      res.set(http::field::set_cookie, std::string(kCookie) + "=" + token +
                                           "; Path=/; HttpOnly; SameSite=Strict" +
                                           (tls ? "; Secure" : ""));
      send(std::move(res));
    });
  });
}

bool WebServer::Impl::MayView(const Request& req, const std::string& peer, std::string* token) {
  const std::string target(req.target());
  if (target.substr(0, target.find('?')) != "/ws") {
    Log("web: 404 WebSocket " + target.substr(0, 80) + " from " + peer);
    return false;
  }
  if (!SameOrigin(req, false)) {
    Log("web: 403 WebSocket from " + peer + ": another origin");
    return false;
  }
  // An unknown or expired token is treated as none: the viewer may still watch, without a session,
  // unless viewersLogin is set.
  const std::string t = SessionOf(req);
  *token = !t.empty() && access.Find(t, SteadySeconds()) ? t : std::string();
  if (options.viewersLogin && token->empty()) {
    Log("web: 401 WebSocket from " + peer + ": viewers log in first");
    return false;
  }
  return true;
}

void WebServer::Impl::Join(const std::shared_ptr<WsSessionBase>& ws) {
  // Joining and PushRow's work run on the same thread, so no row can slip in between the history
  // sent here and the live rows, neither lost nor doubled.
  viewers.insert(ws);
  viewerCount = static_cast<int>(viewers.size());
  // What came before: the rows of the last ten minutes, in a few messages
  // of many rows each ([2][0][width:u16][count:u32], then per row its
  // sequence number, time and pixels), which a slow reader does not lose;
  // then the newest of every kind of news.
  constexpr size_t kRowsPerChunk = 1024;
  // 2500 rows go out as chunks of 1024, 1024 and 452; an empty history sends none.
  for (size_t at = 0; at < history.size(); at += kRowsPerChunk) {
    const size_t n = std::min(kRowsPerChunk, history.size() - at);
    std::string chunk(8, '\0');
    chunk[0] = 2;
    // Bytes 2 and 3 of a row message are its width. The chunk takes it from its first row, so the
    // rows in a chunk are expected to be equally wide.
    std::memcpy(&chunk[2], history[at]->data() + 2, 2);
    const uint32_t count = static_cast<uint32_t>(n);
    std::memcpy(&chunk[4], &count, 4);
    // The first 4 bytes of each row message are left out, as the chunk's header covers them: a row
    // of 1000 pixels is stored in 1016 bytes and adds 1012.
    for (size_t i = at; i < at + n; ++i)
      chunk.append(history[i]->data() + 4, history[i]->size() - 4);
    ws->Send(std::make_shared<const std::string>(std::move(chunk)), true, false);
  }
  // Passing the kind lets newer news replace these while they still wait in the queue.
  for (const auto& [kind, json] : state) ws->Send(json, false, false, kind);
  // Only a logged-in viewer is told about its session, so an anonymous one does not learn the
  // operator's address from this message.
  if (!ws->Token().empty()) {
    QJsonObject o;
    o["type"] = "session";
    o["loggedIn"] = true;
    o["operator"] = access.Controls(ws->Token());
    o["heldBy"] = QString::fromStdString(access.OperatorAddress());
    ws->Send(std::make_shared<const std::string>(
                 QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString()),
             false, false);
  }
}

void WebServer::Impl::Leave(const std::shared_ptr<WsSessionBase>& ws) {
  // Erasing a session that is not there does nothing, so a second Leave does no harm.
  viewers.erase(ws);
  viewerCount = static_cast<int>(viewers.size());
}

void WebServer::Impl::Heard(const std::string& token) {
  access.Heard(token, SteadySeconds());
}

void WebServer::Impl::TellSession(const std::string& token, const std::string& json) {
  const auto data = std::make_shared<const std::string>(json);
  // One login may have several tabs open, which share the cookie and so the token; each of them is
  // told.
  for (const auto& ws : viewers)
    if (ws->Token() == token) ws->Send(data, false, false);
}

// The session stays logged in and only loses the controls. Its pages are told before the handler
// runs.
void WebServer::Impl::EndOperator(const std::string& token, const std::string& why) {
  QJsonObject o;
  o["type"] = "session";
  o["loggedIn"] = true;
  o["operator"] = false;
  o["why"] = QString::fromStdString(why);
  TellSession(token, QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString());
  Log("web: " + why);
  if (handlers.operatorGone) handlers.operatorGone(why);
}

void WebServer::Impl::OnTick() {
  // The operator's page unheard for too long: what it started ends.
  const std::string op = access.Controller();
  if (!op.empty() && access.OperatorSilent(SteadySeconds())) {
    // Reported once per silence. The controls are not taken away here, so the same page can come
    // back and go on.
    if (silentTold != op) {
      silentTold = op;
      const std::string why = "the operator's page has not been heard for 15 s";
      Log("web: " + why);
      if (handlers.operatorGone) handlers.operatorGone(why);
    }
  } else {
    // Heard again, or no operator at all: the next silence is reported anew.
    silentTold.clear();
  }
  // The timer is armed again only after the work is done, so ticks never overlap; cancelling it in
  // Stop ends the chain.
  tick->expires_after(std::chrono::seconds(1));
  tick->async_wait([this](beast::error_code ec) {
    if (!ec) OnTick();
  });
}

void WebServer::Impl::Accept() {
  // Each connection gets a strand of its own, which its stream and timers then use as their
  // executor.
  acceptor->async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket s) {
    if (ec) {
      // One failed accept must not end the listening; operation_aborted means that the acceptor
      // was closed.
      if (ec != net::error::operation_aborted) Accept();
      return;
    }
    beast::error_code pec;
    // Fails when the client has already gone, and the error code form keeps that from throwing on
    // the server thread.
    const auto ep = s.remote_endpoint(pec);
    const std::string peer = pec ? "?" : ep.address().to_string();
    if (tls) {
      std::make_shared<TlsSession>(*this, std::move(s), sslContext, peer)->Run();
    } else {
      std::make_shared<PlainSession>(*this, std::move(s), peer)->Run();
    }
    // The session's handlers already hold it, so the next connection can be awaited at once.
    Accept();
  });
}

// ---------------------------------------------------------------- the face

bool ParseListenAddress(const std::string& text, std::string* address, uint16_t* port) {
  // The last colon parts the port: "[::1]:8080" gives "[::1]" and "8080", and the brackets are
  // then taken off. "::1:80" is refused below, since an IPv6 address without brackets is
  // ambiguous.
  const size_t colon = text.rfind(':');
  // A colon at 0 means an empty address; refusing it also makes front() and back() below valid.
  if (colon == std::string::npos || colon == 0) return false;
  std::string a = text.substr(0, colon);
  if (a.front() == '[') {
    if (a.back() != ']') return false;
    a = a.substr(1, a.size() - 2);
  } else if (a.find(':') != std::string::npos) {
    return false;
  }
  const std::string p = text.substr(colon + 1);
  // At most five digits, so stol cannot overflow or throw; it also rules out signs and blanks.
  if (p.empty() || p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const long n = std::stol(p);
  // 65535 passes and 65536 does not. The outputs are written only after this last check, so a
  // refused text leaves them unchanged.
  if (n > 65535) return false;
  *address = a;
  *port = static_cast<uint16_t>(n);
  return true;
}

WebServer::WebServer(ServerOptions options, Handlers handlers)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(handlers))) {}

WebServer::~WebServer() {
  Stop();
}

// Everything is prepared on the caller's thread, and the threads start last, so a failed Start
// leaves none running.
bool WebServer::Start(std::string* error) {
  Impl& s = *impl_;
  if (!s.LoadPage(error)) return false;
  if (!s.options.certFile.empty() || !s.options.keyFile.empty()) {
    // One file without the other is an error, not a silent fall back to plain HTTP.
    if (s.options.certFile.empty() || s.options.keyFile.empty()) {
      *error = "TLS needs both --cert and --key";
      return false;
    }
    beast::error_code ec;
    // Leaves TLS 1.2 and newer.
    s.sslContext.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                             ssl::context::no_sslv3 | ssl::context::no_tlsv1 |
                             ssl::context::no_tlsv1_1);
    s.sslContext.use_certificate_chain_file(s.options.certFile, ec);
    if (ec) {
      *error = "cannot read the certificate " + s.options.certFile + ": " + ec.message();
      return false;
    }
    s.sslContext.use_private_key_file(s.options.keyFile, ssl::context::pem, ec);
    if (ec) {
      *error = "cannot read the key " + s.options.keyFile + ": " + ec.message();
      return false;
    }
    s.tls = true;
  }
  beast::error_code ec;
  const auto address = net::ip::make_address(s.options.address, ec);
  if (ec) {
    *error = s.options.address + " is not an IP address";
    return false;
  }
  const tcp::endpoint endpoint{address, s.options.port};
  s.acceptor.emplace(s.ioc);
  s.acceptor->open(endpoint.protocol(), ec);
  // Lets a restarted server bind while connections of the previous one still linger. Each step
  // runs only if those before it succeeded, so ec keeps the first error.
  if (!ec) s.acceptor->set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) s.acceptor->bind(endpoint, ec);
  if (!ec) s.acceptor->listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    *error = "cannot listen on " + s.options.address + ":" + std::to_string(s.options.port) + ": " +
             ec.message();
    s.acceptor.reset();
    return false;
  }
  // With port 0 in the options the system chooses one; this is the number really in use.
  s.port = s.acceptor->local_endpoint().port();
  // Only registers the wait, as nothing runs until ioc.run() below. It must come first, though:
  // with no work pending, run() would return at once.
  s.Accept();
  s.tick.emplace(s.ioc);
  s.tick->expires_after(std::chrono::seconds(1));
  s.tick->async_wait([&s](beast::error_code e) {
    if (!e) s.OnTick();
  });
  s.loginWork.emplace(net::make_work_guard(s.loginIoc));
  // Named, so that the station's own threads can be told from the server's
  // (bench/web_load.sh counts them apart).
  s.loginThread = std::thread([&s] {
    pthread_setname_np(pthread_self(), "zerun-web-login");
    s.loginIoc.run();
  });
  s.thread = std::thread([&s] {
    pthread_setname_np(pthread_self(), "zerun-web");
    s.ioc.run();
  });
  return true;
}

// Must not be called from the server's own threads, because it joins them.
void WebServer::Stop() {
  Impl& s = *impl_;
  // Makes Stop harmless before a successful Start and when called again, as the destructor does.
  if (!s.thread.joinable()) return;
  // Posted, because the operator, the acceptor and the viewers may be touched on the server thread
  // only.
  net::post(s.ioc, [&s] {
    if (!s.access.Controller().empty() && s.handlers.operatorGone)
      s.handlers.operatorGone("the web server stops");
    beast::error_code ec;
    if (s.acceptor) s.acceptor->close(ec);
    if (s.tick) s.tick->cancel();
    // Loops over a copy: Close calls Leave, which erases from viewers and would invalidate the
    // iterator.
    for (const auto& ws : std::set<std::shared_ptr<WsSessionBase>>(s.viewers)) ws->Close();
  });
  // What is in flight gets a moment to end; then the loop stops.
  net::post(s.ioc, [&s] {
    // The handler holds the timer, which would otherwise be destroyed, and so cancelled, when this
    // function returns.
    auto stopper = std::make_shared<net::steady_timer>(s.ioc, std::chrono::milliseconds(200));
    stopper->async_wait([&s, stopper](beast::error_code) { s.ioc.stop(); });
  });
  // The server thread ends first, so no new login can be posted; then the guard goes, and the
  // login thread finishes what it has queued and returns.
  s.thread.join();
  s.loginWork.reset();
  s.loginThread.join();
}

std::string WebServer::Url() const {
  const Impl& s = *impl_;
  const bool v6 = s.options.address.find(':') != std::string::npos;
  return std::string(s.tls ? "https://" : "http://") +
         (v6 ? "[" + s.options.address + "]" : s.options.address) + ":" + std::to_string(s.port) +
         "/";
}

uint16_t WebServer::Port() const {
  return impl_->port;
}

void WebServer::PushRow(const std::vector<uint8_t>& row, double utc) {
  Impl& s = *impl_;
  // [1][0][width:u16][seq:u32][utc:f64][pixels], little-endian.
  net::post(s.ioc, [&s, row, utc] {
    // 16 bytes of header, then one byte per pixel: a row of 800 pixels makes 816 bytes.
    std::string msg(16 + row.size(), '\0');
    // The field has 16 bits, so a row can have at most 65535 pixels.
    const uint16_t width = static_cast<uint16_t>(row.size());
    // Numbered once for all viewers, before any queue may refuse the row, so a dropped row shows
    // as a gap in a viewer's numbers.
    const uint32_t seq = s.nextSeq++;
    msg[0] = 1;
    // memcpy keeps the host's byte order, so the layout above holds on a little-endian machine.
    std::memcpy(&msg[2], &width, 2);
    std::memcpy(&msg[4], &seq, 4);
    std::memcpy(&msg[8], &utc, 8);
    std::memcpy(&msg[16], row.data(), row.size());
    const auto data = std::make_shared<const std::string>(std::move(msg));
    s.history.push_back(data);
    s.historyUtc.push_back(utc);
    // Age is measured against the newest row's own time, not the clock, so the history stays as it
    // is while no rows come.
    while (!s.historyUtc.empty() && utc - s.historyUtc.front() > kHistorySeconds) {
      s.history.pop_front();
      s.historyUtc.pop_front();
    }
    s.historyRows = s.history.size();
    for (const auto& ws : s.viewers) ws->Send(data, true, true);
  });
}

void WebServer::PushState(const std::string& kind, const std::string& json) {
  Impl& s = *impl_;
  net::post(s.ioc, [&s, kind, json] {
    const auto data = std::make_shared<const std::string>(json);
    // Kept for viewers who join later; only the newest message of a kind is stored.
    s.state[kind] = data;
    for (const auto& ws : s.viewers) ws->Send(data, false, false, kind);
  });
}

WebServer::Figures WebServer::Read() const {
  const Impl& s = *impl_;
  Figures f;
  // The four figures are read one after another, each whole in itself but not all from the same
  // instant.
  f.viewers = s.viewerCount;
  f.rowsSent = s.rowsSent;
  f.rowsDropped = s.rowsDropped;
  f.historyRows = s.historyRows;
  return f;
}

}  // namespace zerun::web
