// The web face's parts without a browser: who may do what (sessions, the
// controls, the lockout, the operator's silence), the password kept only
// as a slow hash, and the server on a loopback port answering hostile and
// ordinary requests with the right status, through a client of the test's
// own that writes raw requests.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"
#include "web/web_access.h"
#include "web/web_password.h"
#include "web/web_server.h"

namespace zerun::web {
namespace {

using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

// Times are plain seconds given by the test, so a minute passes without waiting.
TEST(WebAccess, LocksAnAddressOutAfterFiveWrongPasswordsInAMinute) {
  Access a;
  for (int i = 0; i < 4; ++i) a.Wrong("192.0.2.1", 10.0 * i);
  EXPECT_FALSE(a.Locked("192.0.2.1", 35)) << "four wrong passwords lock nothing";
  a.Wrong("192.0.2.1", 61);  // the first of the four is more than a minute old
  EXPECT_FALSE(a.Locked("192.0.2.1", 61));
  // The tries at 10, 20, 30, 61 and 62 lie within 52 seconds, which makes five; the lock runs 60
  // seconds from the last, to 122. At 61 the try at 0 had already dropped out, so only four
  // counted.
  a.Wrong("192.0.2.1", 62);
  double until = 0;
  EXPECT_TRUE(a.Locked("192.0.2.1", 62, &until)) << "five within a minute";
  EXPECT_DOUBLE_EQ(until, 122.0);
  EXPECT_FALSE(a.Locked("192.0.2.2", 62)) << "per address";
  EXPECT_TRUE(a.Locked("192.0.2.1", 121.9));
  EXPECT_FALSE(a.Locked("192.0.2.1", 122.0)) << "for a minute";
}

TEST(WebAccess, OneSessionHoldsTheControlsUntilAnotherTakesThem) {
  Access a;
  const std::string first = a.Open("192.0.2.1", 0);
  const std::string second = a.Open("192.0.2.2", 1);
  ASSERT_EQ(first.size(), 64u);
  EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(first, second);
  EXPECT_TRUE(a.Controls(first)) << "the first login takes the free controls";
  EXPECT_FALSE(a.Controls(second)) << "a second login does not take them by itself";
  EXPECT_EQ(a.OperatorAddress(), "192.0.2.1");
  EXPECT_EQ(a.TakeControl(second), first) << "taking says whose they were";
  EXPECT_TRUE(a.Controls(second));
  EXPECT_FALSE(a.Controls(first));
  EXPECT_EQ(a.TakeControl("no such token"), "");
  EXPECT_TRUE(a.Controls(second));
  a.Close(second);
  EXPECT_EQ(a.Controller(), "") << "logging out leaves them free";
  // Free controls show as an empty Controller(), so an empty token must not count as a match for
  // it, or a request without a session would hold them.
  EXPECT_FALSE(a.Controls(""));
}

TEST(WebAccess, TheOperatorsPageIsSilentAfterFifteenSeconds) {
  Access a;
  const std::string op = a.Open("192.0.2.1", 100);
  // Opened at 100, the page has been quiet for 14 seconds at 114, which is allowed, and for 15.5
  // at 115.5, which is not. Heard restarts the count, so 130 is only 14.5 seconds on.
  EXPECT_FALSE(a.OperatorSilent(114));
  EXPECT_TRUE(a.OperatorSilent(115.5));
  a.Heard(op, 115.5);
  EXPECT_FALSE(a.OperatorSilent(130));
  EXPECT_NE(a.Find(op, 130), nullptr);
  // The idle time runs from Heard at 115.5; the Find at 130 did not extend it, or the session
  // would still be alive here. Its end also frees the controls.
  EXPECT_EQ(a.Find(op, 115.5 + Access::kSessionIdle + 1), nullptr) << "an idle session ends";
  EXPECT_EQ(a.Controller(), "");
}

TEST(WebPassword, KeepsOnlyASaltedSlowHash) {
  ScratchDir d;
  PasswordFile file(d / "pw");
  EXPECT_FALSE(file.IsSet());
  // With no file yet, Verify refuses; an unset password does not mean that none is needed.
  EXPECT_FALSE(file.Verify("anything at all"));
  std::string error;
  EXPECT_FALSE(file.Set("short", &error));
  EXPECT_NE(error.find("shorter than 8"), std::string::npos);
  ASSERT_TRUE(file.Set("correct horse", &error)) << error;
  const std::string stored = ReadFile(d / "pw");
  EXPECT_EQ(stored.rfind("$argon2id$", 0), 0u) << stored;
  EXPECT_EQ(stored.find("correct horse"), std::string::npos);
  struct stat sb;
  ASSERT_EQ(::stat((d / "pw").c_str(), &sb), 0);
  EXPECT_EQ(sb.st_mode & 0777, 0600u);
  EXPECT_TRUE(file.Verify("correct horse"));
  EXPECT_FALSE(file.Verify("correct horsE"));
  // The same password twice gives two hashes: the salt is new each time.
  ASSERT_TRUE(file.Set("correct horse", &error));
  EXPECT_NE(ReadFile(d / "pw"), stored);
  EXPECT_TRUE(file.Verify("correct horse"));
  PasswordFile nowhere(d / "no such folder/pw");
  EXPECT_FALSE(nowhere.Set("correct horse", &error));
  EXPECT_NE(error.find("cannot write"), std::string::npos);
}

// ---- the server on a loopback port ----

struct Answer {
  // Stays 0 when no connection was made or the answer does not begin as HTTP/1.1, so it matches no
  // status the tests expect.
  int status = 0;
  std::string head, body;
  std::string Header(const std::string& name) const {
    const size_t at = head.find("\r\n" + name + ": ");
    if (at == std::string::npos) return "";
    // The 4 covers the line end before the name and the colon and space after it. For the last
    // header the next find gives npos, because Ask cuts head before the blank line, and substr
    // then runs to the end of head.
    const size_t from = at + name.size() + 4;
    return head.substr(from, head.find("\r\n", from) - from);
  }
};

// One request's bytes to the port, and the answer read until the server
// closes the connection (the requests ask it to) or two seconds go by.
Answer Ask(uint16_t port, const std::string& bytes) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The limit holds for each recv by itself; when it runs out recv returns -1 and the reading loop
  // ends with what has arrived.
  timeval t{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
  Answer ans;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return ans;
  }
  for (size_t sent = 0; sent < bytes.size();) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    // A server that refuses an oversized request may close before it has read it all. Sending then
    // stops, MSG_NOSIGNAL keeps the broken connection from killing the test, and whatever answer
    // arrived is still read.
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  std::string all;
  char buf[4096];
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;)
    all.append(buf, static_cast<size_t>(n));
  ::close(fd);
  const size_t split = all.find("\r\n\r\n");
  ans.head = all.substr(0, split);
  ans.body = split == std::string::npos ? "" : all.substr(split + 4);
  if (all.rfind("HTTP/1.1 ", 0) == 0) ans.status = std::stoi(all.substr(9, 3));
  return ans;
}

// An empty origin stands for the page's own, matching Host. extra must be whole header lines, each
// with its line end, since the blank line that ends the headers follows it directly.
std::string Post(uint16_t port, const std::string& path, const std::string& body,
                 const std::string& extra, const std::string& origin = "") {
  const std::string host = "127.0.0.1:" + std::to_string(port);
  return "POST " + path + " HTTP/1.1\r\nHost: " + host +
         "\r\nOrigin: " + (origin.empty() ? "http://" + host : origin) +
         "\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
         extra + "\r\n" + body;
}
const std::string kJson = "Content-Type: application/json\r\n";

// Serves a small page from a scratch folder and records what the handlers are told. The handlers
// may run on the server's threads, so the lists are touched under mu, by the tests too.
struct Served {
  explicit Served(const ScratchDir& d) {
    std::filesystem::create_directories(d / "page");
    WriteFile(d / "page/index.html", "<!DOCTYPE html><title>Zerun</title>");
    WriteFile(d / "page/app.js", "'use strict';");
    // This lies one level above pageDir and does exist, so a 404 for it means the path was
    // refused, not that the file was missing.
    WriteFile(d / "secret.txt", "not the page's");
    std::string error;
    EXPECT_TRUE(PasswordFile(d / "pw").Set("operator's own", &error)) << error;
    ServerOptions o;
    o.address = "127.0.0.1";
    o.port = 0;
    o.pageDir = d / "page";
    o.passwordFile = d / "pw";
    WebServer::Handlers h;
    h.command = [this](const std::string& name, const std::string& body, const Requester&,
                       Reply reply) {
      {
        // The lock ends before reply is called, so sending the answer does not run under mu.
        std::lock_guard lock(mu);
        commands.push_back(name + " " + body);
      }
      reply(200, "{}");
    };
    h.operatorGone = [this](const std::string& why) {
      std::lock_guard lock(mu);
      gone.push_back(why);
    };
    h.log = [this](const std::string& line) {
      std::lock_guard lock(mu);
      log.push_back(line);
    };
    server = std::make_unique<WebServer>(o, h);
    EXPECT_TRUE(server->Start(&error)) << error;
    port = server->Port();
  }
  std::mutex mu;
  std::vector<std::string> commands, gone, log;
  // Declared after mu and the lists, so it is destroyed before them: its handlers write to them
  // through this.
  std::unique_ptr<WebServer> server;
  uint16_t port = 0;
};

// Whatever comes, the server answers with its status, says why on the log
// and goes on serving; nothing changes without the operator's session from
// the page's own origin.
TEST(WebServer, RefusesWhatIsNotTheOperatorsFromThePage) {
  ScratchDir d;
  Served s(d);
  const uint16_t p = s.port;
  const std::string host = "Host: 127.0.0.1:" + std::to_string(p) + "\r\n";
  const std::string get = "GET / HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n";
  const Answer page = Ask(p, get);
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body, "<!DOCTYPE html><title>Zerun</title>");
  EXPECT_NE(page.Header("Content-Security-Policy").find("default-src 'self'"), std::string::npos);

  // None of these carries a session, yet only one expects 401: another origin, a wrong content
  // type, a body too long or of the wrong shape and a path outside /api/ are each refused before
  // the session is asked for. Moving the session check ahead of them would change the statuses
  // expected here.
  const struct {
    const char* what;
    std::string bytes;
    int status;
  } cases[] = {
      {"a file outside the page's folder",
       "GET /../secret.txt HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n", 404},
      {"an encoded way out",
       "GET /%2e%2e/secret.txt HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n", 404},
      {"a method the server has no use for",
       "DELETE / HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n", 405},
      {"a change without a session", Post(p, "/api/tune", "{\"freq\":800}", kJson), 401},
      {"a change from another origin",
       Post(p, "/api/tune", "{\"freq\":800}", kJson, "http://evil.example"), 403},
      {"a body that is not JSON", Post(p, "/api/tune", "freq=800", "Content-Type: text/plain\r\n"),
       415},
      {"JSON that is not an object", Post(p, "/api/tune", "[1,2]", kJson), 400},
      {"a body over the limit", Post(p, "/api/tune", std::string(20000, ' '), kJson), 413},
      {"a header over the limit",
       "GET / HTTP/1.1\r\n" + host + "X-Big: " + std::string(9000, 'a') + "\r\n\r\n", 431},
      {"what is no HTTP", "HELLO THERE\r\n\r\n", 400},
      {"a request outside /api/", Post(p, "/tune", "{}", kJson), 404},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Ask(p, c.bytes).status, c.status);
  }
  EXPECT_EQ(Ask(p, get).status, 200) << "the server goes on";
  std::lock_guard lock(s.mu);
  EXPECT_TRUE(s.commands.empty());
  EXPECT_GE(s.log.size(), std::size(cases)) << "each refusal has its line on the log";
}

TEST(WebServer, TheRightPasswordOpensASessionAndWrongOnesLockTheAddressOut) {
  ScratchDir d;
  Served s(d);
  const uint16_t p = s.port;
  Answer login = Ask(p, Post(p, "/api/login", "{\"password\":\"operator's own\"}", kJson));
  ASSERT_EQ(login.status, 200) << login.body;
  const std::string cookie = login.Header("Set-Cookie");
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);
  EXPECT_EQ(login.body, "{\"operator\":true}");
  // A browser sends back only name=value, the part before the first semicolon; the attributes
  // after it are for the browser itself.
  const std::string session = "Cookie: " + cookie.substr(0, cookie.find(';')) + "\r\n";

  EXPECT_EQ(Ask(p, Post(p, "/api/tune", "{\"freq\":812.5}", kJson + session)).status, 200);
  EXPECT_EQ(
      Ask(p, Post(p, "/api/tune", "{\"freq\":1}", kJson + session, "http://evil.example")).status,
      403)
      << "the session does not make another origin's request good";
  {
    // The block gives mu back before the next request: the command handler needs it, and the
    // answer would otherwise wait on the test itself.
    std::lock_guard lock(s.mu);
    // One, because the request from the other origin was stopped before the command handler. The
    // name recorded is the path without /api/.
    ASSERT_EQ(s.commands.size(), 1u);
    EXPECT_EQ(s.commands[0], "tune {\"freq\":812.5}");
  }

  // A second login sees who has the controls, and takes them only when it
  // asks to; the first is told it has lost them.
  login = Ask(p, Post(p, "/api/login", "{\"password\":\"operator's own\"}", kJson));
  ASSERT_EQ(login.status, 200);
  EXPECT_NE(login.body.find("\"operator\":false"), std::string::npos) << login.body;
  const std::string cookie2 = login.Header("Set-Cookie");
  const std::string second = "Cookie: " + cookie2.substr(0, cookie2.find(';')) + "\r\n";
  // 409 means a valid session without the controls, 401 no valid session: the same request gets
  // the first here and the second after logout.
  EXPECT_EQ(Ask(p, Post(p, "/api/speed", "{\"speed\":\"fast\"}", kJson + second)).status, 409);
  EXPECT_EQ(Ask(p, Post(p, "/api/control", "{\"take\":true}", kJson + second)).status, 200);
  EXPECT_EQ(Ask(p, Post(p, "/api/speed", "{\"speed\":\"fast\"}", kJson + session)).status, 409);
  EXPECT_EQ(Ask(p, Post(p, "/api/logout", "{}", kJson + second)).status, 200);
  EXPECT_EQ(Ask(p, Post(p, "/api/speed", "{\"speed\":\"fast\"}", kJson + second)).status, 401);
  {
    std::lock_guard lock(s.mu);
    EXPECT_EQ(s.gone.size(), 2u) << "taken over, then logged out";
  }

  // This comes last, since all requests share the loopback address and even a right login is
  // refused once it is locked. Each wrong try is itself answered 401, including the one that
  // reaches kMaxWrong; the lock shows from the next login on.
  for (int i = 0; i < Access::kMaxWrong; ++i)
    EXPECT_EQ(Ask(p, Post(p, "/api/login", "{\"password\":\"guess\"}", kJson)).status, 401) << i;
  const Answer locked = Ask(p, Post(p, "/api/login", "{\"password\":\"operator's own\"}", kJson));
  EXPECT_EQ(locked.status, 429) << "even the right password, for a minute";
  EXPECT_FALSE(locked.Header("Retry-After").empty());
}

}  // namespace
}  // namespace zerun::web
