// Who may do what through the web face. A right password opens a session
// (a random token in an HttpOnly, SameSite=Strict cookie); one session at a
// time holds the controls, the operator's, and only it may change the
// station. Another session takes the controls only when it asks to
// (TakeControl), and the one that held them is told. Five wrong passwords
// from one address within a minute lock that address out of logins for a
// minute. The operator's session is heard whenever its page speaks (a
// request, a heartbeat); a transmission it started ends once it has been
// silent for kSilentLimit.
//
// Plain class; times are seconds on a steady clock the caller owns. One
// thread (the server's).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>

namespace zerun::web {

class Access {
 public:
  static constexpr int kMaxWrong = 5;                  // wrong passwords ...
  static constexpr double kWrongWindow = 60.0;         // ... within this many seconds
  static constexpr double kLockout = 60.0;             // lock the address for this long
  static constexpr double kSessionIdle = 12 * 3600.0;  // a session unheard this long ends
  static constexpr double kSilentLimit = 15.0;         // the operator's page unheard this long

  struct Session {
    std::string address;  // where it logged in from
    double opened = 0.0;
    double lastHeard = 0.0;
  };

  // Whether address may try a password now; *until when it may not.
  bool Locked(const std::string& address, double now, double* until = nullptr) const;
  // A wrong password from address.
  void Wrong(const std::string& address, double now);
  // A right password from address: a new session's token. It takes the
  // controls when nobody holds them.
  std::string Open(const std::string& address, double now);
  // The session of token, or null (unknown, or idle too long).
  const Session* Find(const std::string& token, double now);
  void Heard(const std::string& token, double now);
  void Close(const std::string& token);

  // The controls: who holds them (empty: nobody), and taking them. Take
  // returns the token that held them before (empty: nobody else).
  const std::string& Controller() const { return controller_; }
  bool Controls(const std::string& token) const { return !token.empty() && token == controller_; }
  std::string TakeControl(const std::string& token);
  // The address of the operator's session (empty: nobody holds the controls).
  std::string OperatorAddress() const;
  // Whether the operator's page has been silent for kSilentLimit.
  bool OperatorSilent(double now) const;

  // A fresh random token: 32 bytes as hex.
  static std::string NewToken();

 private:
  std::map<std::string, Session> sessions_;
  std::string controller_;
  std::map<std::string, std::deque<double>> wrong_;  // address: times of wrong passwords
  std::map<std::string, double> locked_until_;
};

}  // namespace zerun::web
