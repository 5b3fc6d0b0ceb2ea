#include "io/spot_reporter.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace zerun {

SpotSchedule::SpotSchedule(std::function<double()> random01) : random01_(std::move(random01)) {
  next_due_ = kInterval + kJitter * random01_();
}

bool SpotSchedule::Admit(const std::string& callsign, double heardUtc) {
  const auto it = last_spot_.find(callsign);
  if (it != last_spot_.end() && heardUtc - it->second < kSameCall) return false;
  last_spot_[callsign] = heardUtc;
  return true;
}

bool SpotSchedule::Sending(double now, bool timed) {
  const bool templates = messages_ < kTemplateFirst || now - last_templates_ >= kTemplateEvery;
  ++messages_;
  if (templates) last_templates_ = now;
  if (timed) PeriodEnded(now);
  return templates;
}

void SpotSchedule::PeriodEnded(double now) {
  // From the period's due time, not from when the worker woke, so that the
  // timer keeps to the start's phase.
  while (next_due_ <= now) next_due_ += kInterval + kJitter * random01_();
}

namespace {

class SteadySpotClock : public SpotClock {
 public:
  double Now() override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                 double until) override {
    cv.wait_until(lock, std::chrono::steady_clock::time_point(
                            std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                std::chrono::duration<double>(until))));
  }
};

}  // namespace

// What the worker uses, shared with the reporter so that a worker left to
// end by itself never outlives it.
struct SpotReporter::Worker {
  Worker(SpotReceiver r, SpotServer s, ErrorHandler e, SpotSystem system)
      : receiver(std::move(r)),
        server(std::move(s)),
        clock(system.clock ? std::move(system.clock) : std::make_shared<SteadySpotClock>()),
        lookup(system.lookup ? std::move(system.lookup) : SpotLookup(::getaddrinfo)),
        start(clock->Now()),
        on_error(std::move(e)),
        random(std::random_device{}()),
        domain(static_cast<uint32_t>(random())),
        schedule([this] { return std::uniform_real_distribution<double>(0.0, 1.0)(random); }) {}

  const SpotReceiver receiver;
  const SpotServer server;
  const std::shared_ptr<SpotClock> clock;
  const SpotLookup lookup;
  const double start;            // on the clock
  int socket = -1;               // worker only
  std::vector<uint8_t> address;  // worker only: the server's sockaddr, once looked up
  uint32_t sequence = 0;         // worker only

  std::mutex mu;
  std::condition_variable cv;
  // Under mu:
  ErrorHandler on_error;
  std::mt19937 random;
  uint32_t domain;
  SpotSchedule schedule;
  std::vector<Spot> pending;
  bool finish = false;
  bool done = false;
  uint64_t sent = 0;
  std::string last_error;

  double Now() const { return clock->Now() - start; }
  bool Overfull() const {
    return !pending.empty() && SpotsThatFit(true, receiver, pending) < pending.size();
  }

  void Fail(const std::string& why) {
    ErrorHandler tell;
    {
      std::lock_guard<std::mutex> lock(mu);
      if (why == last_error) return;
      last_error = why;
      tell = on_error;
    }
    if (tell) tell(why);
  }

  bool Resolve() {
    if (!address.empty()) return true;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int rc = lookup(server.host.c_str(), server.port.c_str(), &hints, &found);
    if (rc != 0 || !found) {
      Fail("cannot find the spot server " + SpotServerText(server) + ": " + ::gai_strerror(rc));
      return false;
    }
    // One socket for the run, so one source port: made for the first
    // address found, and later only an address of its family is used.
    int family = -1;
    if (socket >= 0) {
      sockaddr_storage mine{};
      socklen_t len = sizeof mine;
      if (::getsockname(socket, reinterpret_cast<sockaddr*>(&mine), &len) == 0)
        family = mine.ss_family;
    }
    for (addrinfo* a = found; a; a = a->ai_next) {
      if (family >= 0 && a->ai_family != family) continue;
      if (socket < 0) {
        socket = ::socket(a->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (socket < 0) continue;
      }
      const auto* p = reinterpret_cast<const uint8_t*>(a->ai_addr);
      address.assign(p, p + a->ai_addrlen);
      break;
    }
    ::freeaddrinfo(found);
    if (address.empty()) {
      Fail("cannot reach the spot server " + SpotServerText(server) + ": " +
           (socket < 0 ? std::strerror(errno) : "no address of the socket's family"));
      return false;
    }
    return true;
  }

  void Send(const std::vector<Spot>& spots, bool templates) {
    if (!Resolve()) return;
    SpotMessageHeader h;
    h.exportUtc = static_cast<uint32_t>(std::time(nullptr));
    h.sequence = sequence;
    h.domain = domain;
    const std::vector<uint8_t> msg = SpotMessage(h, templates, receiver, spots);
    sequence += SpotRecords(spots.size());
    const ssize_t n = ::sendto(socket, msg.data(), msg.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                               reinterpret_cast<const sockaddr*>(address.data()),
                               static_cast<socklen_t>(address.size()));
    if (n != static_cast<ssize_t>(msg.size())) {
      Fail("cannot send spots to " + SpotServerText(server) + ": " +
           (n < 0 ? std::strerror(errno) : "the message went out cut short"));
      address.clear();  // the name is looked up again for the next message
      return;
    }
    std::lock_guard<std::mutex> lock(mu);
    sent += spots.size();
    last_error.clear();
  }

  void Run() {
    std::unique_lock<std::mutex> lock(mu);
    for (;;) {
      while (!finish && !Overfull() && Now() < schedule.NextDue())
        clock->WaitUntil(cv, lock, start + schedule.NextDue());
      const double now = Now();
      const bool timed = now >= schedule.NextDue();
      if (!timed && !finish && !Overfull()) continue;
      // The timed message takes what is pending; besides it only full
      // messages go out, and at the end everything.
      bool first = true;
      while (!pending.empty() && ((timed && first) || finish || Overfull())) {
        const bool templates = schedule.Sending(now, timed && first);
        first = false;
        const std::size_t n = std::max<std::size_t>(1, SpotsThatFit(templates, receiver, pending));
        const std::vector<Spot> batch(pending.begin(),
                                      pending.begin() + static_cast<std::ptrdiff_t>(n));
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(n));
        lock.unlock();
        Send(batch, templates);
        lock.lock();
      }
      if (timed && first) schedule.PeriodEnded(now);  // nothing to send this period
      if (finish) break;
    }
    if (socket >= 0) ::close(socket);
    socket = -1;
    done = true;
    cv.notify_all();
  }
};

SpotReporter::SpotReporter(SpotReceiver receiver, SpotServer server, ErrorHandler onError,
                           SpotSystem system)
    : w_(std::make_shared<Worker>(std::move(receiver), std::move(server), std::move(onError),
                                  std::move(system))) {
  thread_ = std::thread([w = w_] { w->Run(); });
}

SpotReporter::~SpotReporter() {
  Finish();
}

bool SpotReporter::Add(const Spot& spot) {
  std::lock_guard<std::mutex> lock(w_->mu);
  if (w_->finish || !w_->schedule.Admit(spot.callsign, spot.heardUtc)) return false;
  w_->pending.push_back(spot);
  if (w_->Overfull()) w_->cv.notify_all();
  return true;
}

void SpotReporter::Finish(std::chrono::milliseconds wait) {
  if (!thread_.joinable()) return;
  bool ended;
  {
    std::unique_lock<std::mutex> lock(w_->mu);
    w_->finish = true;
    w_->cv.notify_all();
    ended = w_->cv.wait_for(lock, wait, [this] { return w_->done; });
    if (!ended) w_->on_error = nullptr;
  }
  if (ended) {
    thread_.join();
  } else {
    thread_.detach();
  }
}

uint64_t SpotReporter::Sent() const {
  std::lock_guard<std::mutex> lock(w_->mu);
  return w_->sent;
}

std::string SpotReporter::LastError() const {
  std::lock_guard<std::mutex> lock(w_->mu);
  return w_->last_error;
}

}  // namespace zerun
