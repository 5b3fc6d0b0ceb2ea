// A real rig for the tests: Hamlib's rigctld serving its dummy rig (model 1)
// on a free loopback port, reached by the program as model 2. Its PTT and
// dial are read and set with rigctl, Hamlib's own client, so the tests see
// the rig as any other program would. The daemon is ended by its process id.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

extern char** environ;

namespace zerun::test {

// Why rigctld cannot be used here, or empty.
inline std::string RigctldMissing() {
  if (std::system("command -v rigctld >/dev/null 2>&1 && command -v rigctl >/dev/null 2>&1") != 0)
    return "rigctld and rigctl are not installed (Debian package libhamlib-utils)";
  return "";
}

// A loopback port that nothing listens on now.
inline int FreeLoopbackPort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(s);
  return port;
}

inline bool Answers(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

// Whether process pid holds the socket listening on loopback port. Another
// test's daemon may have taken the same free port a moment earlier: then the
// port answers, but the new daemon has failed to bind and is on its way out.
inline bool ListensOn(pid_t pid, int port) {
  std::ifstream table("/proc/net/tcp");
  std::string line, inode;
  char local[16];
  std::snprintf(local, sizeof local, "0100007F:%04X", port);
  std::getline(table, line);  // the header
  while (inode.empty() && std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, address, remote, state, queues, timer, retransmits, uid, timeout;
    fields >> slot >> address >> remote >> state >> queues >> timer >> retransmits >> uid >>
        timeout;
    if (address == local && state == "0A") fields >> inode;  // 0A: listening
  }
  if (inode.empty()) return false;
  const std::string socket = "socket:[" + inode + "]";
  std::error_code ec;
  for (const auto& fd :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
    if (std::filesystem::read_symlink(fd.path(), ec).string() == socket) return true;
  return false;
}

class Rigctld {
 public:
  // keyable: with "-P RIG", without which the dummy rig refuses PTT.
  explicit Rigctld(bool keyable = true) {
    for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) {
      port_ = FreeLoopbackPort();
      std::vector<std::string> args = {
          "rigctld", "-m", "1", "-T", "127.0.0.1", "-t", std::to_string(port_)};
      if (keyable) args.insert(args.begin() + 3, {"-P", "RIG"});
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      posix_spawn_file_actions_t files;
      posix_spawn_file_actions_init(&files);
      posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
      posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
      pid_t pid = 0;
      const int rc = posix_spawnp(&pid, "rigctld", &files, nullptr, argv.data(), environ);
      posix_spawn_file_actions_destroy(&files);
      if (rc != 0) return;
      bool ours = false, ended = false;
      for (int i = 0; i < 250 && !ours && !ended; ++i) {
        ended = ::waitpid(pid, nullptr, WNOHANG) == pid;  // it could not start
        ours = ListensOn(pid, port_) && Answers(port_);
        if (!ours && !ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      if (ours) {
        pid_ = pid;
      } else if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    }
  }
  ~Rigctld() { Kill(); }
  Rigctld(const Rigctld&) = delete;
  Rigctld& operator=(const Rigctld&) = delete;

  bool Ok() const { return pid_ > 0; }
  int Port() const { return port_; }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

  // rigctl's answer to a command on this rig, trimmed ("1" for "t" when keyed).
  std::string Rigctl(const std::string& command) const {
    const std::string line = "rigctl -m 2 -r " + Address() + " " + command + " 2>&1";
    std::string out;
    if (FILE* p = ::popen(line.c_str(), "r")) {
      char buf[256];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
      ::pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
  }
  std::string Ptt() const { return Rigctl("t"); }

  void Pause() const { ::kill(pid_, SIGSTOP); }
  void Resume() const { ::kill(pid_, SIGCONT); }
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGCONT);
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// A client's connection to a daemon, held open, in the daemon's own
// protocol (one command a line, one answer a line): a reading takes a few
// milliseconds, where starting rigctl for it may take most of a second on a
// loaded machine.
class RigctldLink {
 public:
  explicit RigctldLink(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    timeval wait{5, 0};  // an answer that does not come within this fails
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~RigctldLink() {
    if (fd_ >= 0) ::close(fd_);
  }
  RigctldLink(const RigctldLink&) = delete;
  RigctldLink& operator=(const RigctldLink&) = delete;

  bool Ok() const { return fd_ >= 0; }
  // The first line of the answer to a command ("t": "1" while keyed); empty
  // when none came.
  std::string Ask(const std::string& command) {
    const std::string line = command + "\n";
    if (fd_ < 0 ||
        ::send(fd_, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size()))
      return "";
    std::string answer;
    char c;
    while (::recv(fd_, &c, 1, 0) == 1 && c != '\n') answer += c;
    return answer;
  }

 private:
  int fd_;
};

}  // namespace zerun::test
