// Spots sent to the reception-report network on a worker of their own, by
// the network's rules:
//   - one UDP socket, so one source port, for the whole run;
//   - the templates in the first three messages, then once an hour;
//   - at most one message every five minutes, unless the spots pending fill
//     one: the timer runs from the reporter's start, each period five
//     minutes plus a random part, so that stations started together do not
//     send together and no send falls on the clock's minute;
//   - each callsign at most once in five minutes (by the time it was heard);
//   - what is pending goes out when reception ends (Finish()).
//
// Failure contract: the server's name is looked up and every message sent on
// the worker; Add() only queues, so an unresolvable or unreachable server, a
// full socket buffer or a network that has gone never holds up the caller. A
// send that fails drops that message, keeps its spots' callsigns counted as
// sent, and is told once per different reason through the error handler
// (and LastError()); the next message tries afresh (a failed look-up is
// tried again then too).
//
// Threads: Add, Finish, Sent and LastError on one owning thread (or any,
// they lock); the error handler, the clock's calls and the name look-up on
// the worker.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/spot_values.h"
#include "io/spot_message.h"

struct addrinfo;

namespace zerun {

// The rules' timing, pure: what a run sends when. Times are seconds on the
// reporter's clock (from its start); the caller owns the clock and the
// randomness, so the rules can be checked without waiting.
class SpotSchedule {
 public:
  static constexpr double kInterval = 300.0;        // between messages
  static constexpr double kJitter = 30.0;           // random part added to each period, at most
  static constexpr double kTemplateEvery = 3600.0;  // templates again after this
  static constexpr int kTemplateFirst = 3;          // the first messages all carry them
  static constexpr double kSameCall = 300.0;        // one spot of a callsign in this time

  // random01: a source of numbers in [0, 1), called once per period.
  explicit SpotSchedule(std::function<double()> random01);

  // Whether a spot of this callsign heard at heardUtc is new enough to send
  // (and counts it as sent when it is).
  bool Admit(const std::string& callsign, double heardUtc);
  // When the next timed message is due.
  double NextDue() const { return next_due_; }
  // A message goes out at now: whether it carries the templates; the timer
  // moves on when the message was the timed one.
  bool Sending(double now, bool timed);
  // The period at now ended with nothing to send: the timer moves on.
  void PeriodEnded(double now);

 private:
  std::function<double()> random01_;
  double next_due_;
  int messages_ = 0;
  double last_templates_ = -1e18;
  std::map<std::string, double> last_spot_;  // callsign: heard time of its last spot
};

// The clock the reporter's timer runs on. Called on the worker with its
// lock held.
class SpotClock {
 public:
  virtual ~SpotClock() = default;
  // Seconds on a clock that never steps.
  virtual double Now() = 0;
  // Waits on cv (lock held on entry and on return) until it is notified or
  // Now() reaches until; may return sooner.
  virtual void WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                         double until) = 0;
};

// The name service, as getaddrinfo: 0 and *found (freed with freeaddrinfo),
// or an EAI_ code that gai_strerror tells.
using SpotLookup =
    std::function<int(const char* host, const char* port, const addrinfo* hints, addrinfo** found)>;

// What the reporter takes from the system: the steady clock and getaddrinfo
// unless given others (tests give their own, to run the rules' timing and
// the name service's failures without waiting).
struct SpotSystem {
  std::shared_ptr<SpotClock> clock;
  SpotLookup lookup;
};

class SpotReporter {
 public:
  using ErrorHandler = std::function<void(const std::string& why)>;

  // Starts the worker and the timer. The handler (may be empty) hears each
  // new reason of failure.
  SpotReporter(SpotReceiver receiver, SpotServer server, ErrorHandler onError = {},
               SpotSystem system = {});
  ~SpotReporter();
  SpotReporter(const SpotReporter&) = delete;
  SpotReporter& operator=(const SpotReporter&) = delete;

  // Queues a spot; false when its callsign was spotted less than five
  // minutes before (by heard time). Never waits for the network.
  bool Add(const Spot& spot);
  // Sends what is pending and ends the worker, waiting for it at most wait
  // (of real time: the caller's patience).
  // A worker still held by a name look-up then is left to end by itself
  // (it owns what it uses), and its handler is no longer called.
  void Finish(std::chrono::milliseconds wait = std::chrono::milliseconds(3000));

  uint64_t Sent() const;  // spots in messages sent so far
  std::string LastError() const;

 private:
  struct Worker;
  std::shared_ptr<Worker> w_;
  std::thread thread_;
};

}  // namespace zerun
