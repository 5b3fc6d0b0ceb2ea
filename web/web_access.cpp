/*
 * Counts wrong passwords per address and maps tokens to sessions, one of which may hold the
 * controls. controller_ is either empty or the token of a session in sessions_; Open, TakeControl
 * and Close keep the two in step. Locked has to be asked before a password is tried, as neither
 * Wrong nor Open looks at the lock.
 */
#include "web/web_access.h"

#include <sodium.h>

namespace zerun::web {

bool Access::Locked(const std::string& address, double now, double* until) const {
  const auto it = locked_until_.find(address);
  if (it == locked_until_.end() || now >= it->second) return false;
  if (until) *until = it->second;
  return true;
}

void Access::Wrong(const std::string& address, double now) {
  std::deque<double>& times = wrong_[address];
  times.push_back(now);
  while (!times.empty() && now - times.front() > kWrongWindow) times.pop_front();
  // Wrong passwords at 0, 15, 30, 45 and 60 s make five, since exactly 60 s is still within the
  // window; the address is then locked until 120.
  if (static_cast<int>(times.size()) >= kMaxWrong) {
    locked_until_[address] = now + kLockout;
    times.clear();
  }
}

std::string Access::NewToken() {
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  static const char* const kHex = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token.push_back(kHex[b >> 4]);
    token.push_back(kHex[b & 15]);
  }
  return token;
}

std::string Access::Open(const std::string& address, double now) {
  std::string token = NewToken();
  sessions_[token] = Session{address, now, now};
  wrong_.erase(address);
  if (controller_.empty()) controller_ = token;
  return token;
}

const Access::Session* Access::Find(const std::string& token, double now) {
  const auto it = sessions_.find(token);
  if (it == sessions_.end()) return nullptr;
  if (now - it->second.lastHeard > kSessionIdle) {
    // Going through Close also frees the controls if the idle session held them.
    Close(token);
    return nullptr;
  }
  return &it->second;
}

void Access::Heard(const std::string& token, double now) {
  const auto it = sessions_.find(token);
  if (it != sessions_.end()) it->second.lastHeard = now;
}

void Access::Close(const std::string& token) {
  sessions_.erase(token);
  if (token == controller_) controller_.clear();
}

std::string Access::TakeControl(const std::string& token) {
  if (!sessions_.count(token)) return "";
  // Empty too when token already holds the controls, so a session never displaces itself.
  std::string before = controller_ == token ? std::string() : controller_;
  controller_ = token;
  return before;
}

std::string Access::OperatorAddress() const {
  const auto it = sessions_.find(controller_);
  return it == sessions_.end() ? std::string() : it->second.address;
}

bool Access::OperatorSilent(double now) const {
  const auto it = sessions_.find(controller_);
  // No holder counts as silent.
  return it == sessions_.end() || now - it->second.lastHeard > kSilentLimit;
}

}  // namespace zerun::web
