// Spots to the reception-report network: the rules' timing on a clock of the
// test's own, and real messages from the reporter's worker to a collector
// on a loopback UDP socket that decodes them with a reader this project did
// not write (tests/spot_collector.py, Debian's python3-ipfix).
#include <gtest/gtest.h>
#include <netdb.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "io/spot_reporter.h"
#include "station/spotter.h"
#include "test_paths.h"
#include "test_support.h"

namespace zerun {
namespace {

TEST(SpotSchedule, KeepsTheNetworksTiming) {
  double r = 0.5;
  SpotSchedule s([&r] { return r; });
  // The first timed message: five minutes and a random part after the start.
  EXPECT_EQ(s.NextDue(), 300.0 + 15.0);
  // The templates: in the first three messages, then once an hour.
  EXPECT_TRUE(s.Sending(10, false));
  EXPECT_TRUE(s.Sending(20, false));
  EXPECT_TRUE(s.Sending(30, false));
  EXPECT_FALSE(s.Sending(40, false));
  EXPECT_EQ(s.NextDue(), 315.0);  // full messages leave the timer alone
  r = 0.0;
  EXPECT_FALSE(s.Sending(316, true));
  EXPECT_EQ(s.NextDue(), 615.0);  // the period counts from its due time
  s.PeriodEnded(1000);            // periods with nothing to send pass
  EXPECT_EQ(s.NextDue(), 1215.0);
  EXPECT_FALSE(s.Sending(3629, false));
  EXPECT_TRUE(s.Sending(3630, false));  // an hour after the last templates
  EXPECT_FALSE(s.Sending(3640, false));

  // Each callsign at most once in five minutes, by the time it was heard.
  EXPECT_TRUE(s.Admit("PA3ABC", 1000));
  EXPECT_TRUE(s.Admit("G4XYZ", 1001));
  EXPECT_FALSE(s.Admit("PA3ABC", 1299));
  EXPECT_TRUE(s.Admit("PA3ABC", 1300));
}

// The collector, started for a test and ended by its process id.
class Collector {
 public:
  explicit Collector(const std::string& out) : out_(out) {
    pid_ = ::fork();
    if (pid_ == 0) {
      const std::string script = test::SourceDir() + "/tests/spot_collector.py";
      ::execl("/usr/bin/python3", "python3", script.c_str(), out.c_str(), nullptr);
      ::_exit(127);
    }
    for (int i = 0; i < 200 && port_.empty(); ++i) {
      std::ifstream f(out);
      std::string word;
      if (f >> word >> port_ && word == "port") break;
      port_.clear();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~Collector() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  const std::string& Port() const { return port_; }

  // The lines read so far after the port's, once count messages have come (or a few seconds
  // have gone by), each split at its tabs.
  std::vector<std::vector<std::string>> Lines(int count) const {
    std::vector<std::vector<std::string>> lines;
    for (int i = 0; i < 100; ++i) {
      lines.clear();
      int messages = 0;
      std::ifstream f(out_);
      for (std::string line; std::getline(f, line);) {
        std::vector<std::string> fields;
        std::stringstream ss(line);
        for (std::string field; std::getline(ss, field, '\t');) fields.push_back(field);
        if (fields[0] == "port") continue;
        messages += fields[0] == "message" || fields[0] == "error";
        lines.push_back(fields);
      }
      if (messages >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return lines;
  }

 private:
  std::string out_;
  pid_t pid_ = -1;
  std::string port_;
};

// "key=value" fields of a line.
std::map<std::string, std::string> Fields(const std::vector<std::string>& line) {
  std::map<std::string, std::string> m;
  for (const std::string& f : line) {
    const auto eq = f.find('=');
    if (eq != std::string::npos) m[f.substr(0, eq)] = f.substr(eq + 1);
  }
  return m;
}

bool CollectorMissing() {
  return ::system("/usr/bin/python3 -c 'import ipfix' 2>/dev/null") != 0;
}

const SpotReceiver kReceiver{"ZS1OWN", "KF05", "loop on the roof", "Zerun 9.9"};

// A small run: one message at the end, with the templates, the receiver
// record and each spot's fields as sent; a callsign spotted twice within
// five minutes goes once.
TEST(SpotReporter, PendingSpotsGoOutAtTheEndAsOneDecodableMessage) {
  if (CollectorMissing()) GTEST_SKIP() << "python3-ipfix is not installed";
  test::ScratchDir d;
  Collector c(d / "collector.txt");
  ASSERT_FALSE(c.Port().empty());
  SpotReporter r(kReceiver, SpotServer{"127.0.0.1", c.Port()});
  EXPECT_TRUE(r.Add(Spot{"ZR1ABC", 474200, -12, 1800000000}));
  EXPECT_TRUE(r.Add(Spot{"PA/G4XYZ/P", 474901, 3, 1800000010}));
  EXPECT_FALSE(r.Add(Spot{"ZR1ABC", 474200, -11, 1800000100}));
  r.Finish();
  EXPECT_EQ(r.Sent(), 2u);
  EXPECT_EQ(r.LastError(), "");

  const auto lines = c.Lines(1);
  ASSERT_EQ(lines.size(), 4u) << "one message, the receiver and two senders";
  ASSERT_EQ(lines[0][0], "message");
  const auto m = Fields(lines[0]);
  EXPECT_EQ(m.at("length"), m.at("bytes"));
  EXPECT_EQ(m.at("sets"), m.at("bytes"));
  EXPECT_EQ(m.at("templates"),
            std::to_string(kReceiverTemplateId) + "," + std::to_string(kSenderTemplateId));
  EXPECT_EQ(m.at("sequence"), "0");
  EXPECT_EQ(lines[1], (std::vector<std::string>{"receiver", "call=ZS1OWN", "locator=KF05",
                                                "software=Zerun 9.9", "antenna=loop on the roof"}));
  EXPECT_EQ(lines[2], (std::vector<std::string>{"sender", "call=ZR1ABC", "freq=474200", "snr=-12",
                                                "mode=ZERUN", "source=1", "start=1800000000"}));
  EXPECT_EQ(Fields(lines[3]).at("call"), "PA/G4XYZ/P");
  EXPECT_EQ(Fields(lines[3]).at("snr"), "3");
}

// Spots that fill messages go out at once, each message within the size
// limit, all from one source port, with the templates in the first three
// only and the sequence counting the data records sent before.
TEST(SpotReporter, FullMessagesGoOutAtOnceFromOneSourcePort) {
  if (CollectorMissing()) GTEST_SKIP() << "python3-ipfix is not installed";
  test::ScratchDir d;
  Collector c(d / "collector.txt");
  ASSERT_FALSE(c.Port().empty());
  SpotReporter r(kReceiver, SpotServer{"127.0.0.1", c.Port()});
  const int n = 300;
  for (int i = 0; i < n; ++i) {
    const std::string call = "ZR" + std::to_string(i % 10) + std::string(1, 'A' + i / 26 % 26) +
                             std::string(1, 'A' + i % 26) + "X";
    ASSERT_TRUE(r.Add(Spot{call, 474000u + static_cast<uint32_t>(i), -10, 1800000000}));
  }
  // Before the end: every full message is out, long before the timer.
  const auto before = c.Lines(4);
  int messagesBefore = 0;
  for (const auto& l : before) messagesBefore += l[0] == "message";
  EXPECT_GE(messagesBefore, 4);
  r.Finish();

  int messages = 0, senders = 0, records = 0;
  std::set<std::string> ports;
  std::set<std::string> calls;
  for (const auto& l : c.Lines(6)) {
    ASSERT_NE(l[0], "error") << l[1];
    if (l[0] == "message") {
      const auto m = Fields(l);
      EXPECT_LE(std::stoul(m.at("bytes")), kMaxSpotMessage);
      EXPECT_EQ(m.at("length"), m.at("bytes"));
      EXPECT_EQ(m.at("sets"), m.at("bytes"));
      EXPECT_EQ(m.at("templates").empty(), messages >= 3) << "message " << messages;
      EXPECT_EQ(m.at("sequence"), std::to_string(records));
      ports.insert(m.at("from"));
      ++messages;
    } else {
      ++records;
      if (l[0] == "sender") {
        ++senders;
        calls.insert(Fields(l).at("call"));
      }
    }
  }
  EXPECT_GE(messages, 6);
  EXPECT_EQ(senders, n);
  EXPECT_EQ(calls.size(), static_cast<size_t>(n));
  EXPECT_EQ(ports.size(), 1u);
  EXPECT_EQ(r.Sent(), static_cast<uint64_t>(n));
}

// A server the kernel refuses to send to (a broadcast address without
// leave to broadcast; nothing leaves the machine): the failure is told
// once, however many messages fail, and the spots are not counted as sent.
TEST(SpotReporter, AFailureToSendIsToldOnce) {
  std::vector<std::string> told;
  std::mutex mu;
  SpotReporter r(kReceiver, SpotServer{"255.255.255.255", "4739"}, [&](const std::string& why) {
    std::lock_guard<std::mutex> lock(mu);
    told.push_back(why);
  });
  for (int i = 0; i < 200; ++i)
    r.Add(Spot{"ZR" + std::to_string(i % 10) + std::string(1, 'A' + i / 26 % 26) +
                   std::string(1, 'A' + i % 26),
               474000, -10, 1800000000});
  r.Finish();
  EXPECT_EQ(r.Sent(), 0u);
  std::lock_guard<std::mutex> lock(mu);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("cannot send spots to 255.255.255.255:4739"), std::string::npos)
      << told[0];
  EXPECT_EQ(r.LastError(), told[0]);
}

// The reporter's clock in a test: it stands still until the test moves
// it. While the worker waits it looks every few milliseconds (a wait may end
// sooner than asked), so a move needs no wake-up of its own; the looks are
// counted, so that a test can tell the worker has seen what it did.
class TestClock : public SpotClock {
 public:
  double Now() override { return now_.load(); }
  void WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                 double until) override {
    ++looks_;
    if (now_.load() < until) cv.wait_for(lock, std::chrono::milliseconds(5));
  }
  // Seconds since the reporter started (it reads the clock once then).
  void Set(double sinceStart) { now_.store(kStart + sinceStart); }
  // Whether the worker has been round its loop since the call, within a
  // minute: the second look after it comes after a whole round.
  bool Seen() {
    const uint64_t n = looks_.load();
    return test::WaitFor([&] { return looks_.load() >= n + 2; }, std::chrono::minutes(1));
  }

 private:
  static constexpr double kStart = 5000.0;
  std::atomic<double> now_{kStart};
  std::atomic<uint64_t> looks_{0};
};

// A name service that fails the first look-ups it is told to (as a
// resolver that is down), holds each one while told to (as one that hangs),
// and otherwise finds every name at the loopback address.
struct TestLookup {
  std::mutex mu;
  std::condition_variable cv;
  int failures = 0;
  bool hold = false;
  int calls = 0;

  static SpotLookup Of(const std::shared_ptr<TestLookup>& t) {
    return [t](const char*, const char* port, const addrinfo* hints, addrinfo** found) {
      std::unique_lock<std::mutex> lock(t->mu);
      ++t->calls;
      t->cv.wait(lock, [&] { return !t->hold; });
      if (t->failures > 0) {
        --t->failures;
        return EAI_AGAIN;
      }
      return ::getaddrinfo("127.0.0.1", port, hints, found);
    };
  }
  int Calls() {
    std::lock_guard<std::mutex> lock(mu);
    return calls;
  }
};

// The senders' calls in the collector's messages, one list a message.
std::vector<std::vector<std::string>> CallsPerMessage(const Collector& c, int messages) {
  std::vector<std::vector<std::string>> out;
  for (const auto& l : c.Lines(messages)) {
    if (l[0] == "message") out.emplace_back();
    if (l[0] == "sender" && !out.empty()) out.back().push_back(Fields(l).at("call"));
  }
  return out;
}

// A reporter's surroundings in a test: a collector, a clock of the test's
// and a name service that finds every name at the loopback address.
class SpotReporterOnTestClock : public ::testing::Test {
 protected:
  void SetUp() override {
    if (CollectorMissing()) GTEST_SKIP() << "python3-ipfix is not installed";
    collector = std::make_unique<Collector>(dir / "collector.txt");
    ASSERT_FALSE(collector->Port().empty());
  }
  SpotServer Server() const { return {"spots.example.org", collector->Port()}; }
  SpotSystem System() const { return {clock, TestLookup::Of(lookup)}; }

  test::ScratchDir dir;
  std::unique_ptr<Collector> collector;
  std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
  std::shared_ptr<TestLookup> lookup = std::make_shared<TestLookup>();
};

// The timer on a clock of the test's: nothing before five minutes, the
// pending spots in one message within the random half minute after, then
// every five minutes and a half minute at most from that period's due time;
// a period with nothing pending sends nothing.
TEST_F(SpotReporterOnTestClock, AMessageEveryFiveMinutes) {
  SpotReporter r(kReceiver, Server(), {}, System());
  // The spots pending stay until `quiet` and are out by `due` (seconds
  // from the start).
  auto period = [&](double quiet, double due) {
    const uint64_t before = r.Sent();
    clock->Set(quiet);
    ASSERT_TRUE(clock->Seen());
    EXPECT_EQ(r.Sent(), before) << "before " << quiet << " s";
    clock->Set(due);
    ASSERT_TRUE(test::WaitFor([&] { return r.Sent() > before; }, std::chrono::minutes(1)))
        << "by " << due << " s";
  };
  ASSERT_TRUE(r.Add(Spot{"ZR1ABC", 474200, -12, 1800000000}));
  ASSERT_TRUE(r.Add(Spot{"ZS6XYZ", 474900, -14, 1800000010}));
  period(299.9, 330.1);
  ASSERT_TRUE(r.Add(Spot{"PA3ABC", 474500, -20, 1800000100}));
  period(599.9, 660.1);  // due 300 to 330 s after the first period's due time
  clock->Set(990.1);     // the third period passes with nothing pending
  ASSERT_TRUE(clock->Seen());
  ASSERT_TRUE(r.Add(Spot{"G4XYZ", 474300, -5, 1800000500}));
  period(1199.9, 1320.1);
  EXPECT_EQ(r.Sent(), 4u);
  r.Finish();
  EXPECT_EQ(CallsPerMessage(*collector, 3),
            (std::vector<std::vector<std::string>>{{"ZR1ABC", "ZS6XYZ"}, {"PA3ABC"}, {"G4XYZ"}}));
}

// A look-up that fails is told once, the message's spots are dropped, and
// the next message looks the name up again and goes out.
TEST_F(SpotReporterOnTestClock, AFailedLookUpIsToldAndTriedAgainAtTheNextMessage) {
  lookup->failures = 1;
  std::mutex mu;
  std::vector<std::string> told;
  SpotReporter r(
      kReceiver, Server(),
      [&](const std::string& why) {
        std::lock_guard<std::mutex> lock(mu);
        told.push_back(why);
      },
      System());
  ASSERT_TRUE(r.Add(Spot{"ZR1ABC", 474200, -12, 1800000000}));
  clock->Set(330.1);
  ASSERT_TRUE(test::WaitFor([&] { return !r.LastError().empty(); }, std::chrono::minutes(1)));
  const std::string why = "cannot find the spot server spots.example.org:" + collector->Port() +
                          ": " + ::gai_strerror(EAI_AGAIN);
  EXPECT_EQ(r.LastError(), why);
  EXPECT_EQ(r.Sent(), 0u);
  EXPECT_EQ(lookup->Calls(), 1);

  ASSERT_TRUE(r.Add(Spot{"ZS6XYZ", 474900, -14, 1800000010}));
  clock->Set(660.1);
  ASSERT_TRUE(test::WaitFor([&] { return r.Sent() == 1; }, std::chrono::minutes(1)));
  EXPECT_EQ(lookup->Calls(), 2);
  EXPECT_EQ(r.LastError(), "");
  r.Finish();
  EXPECT_EQ(CallsPerMessage(*collector, 1), (std::vector<std::vector<std::string>>{{"ZS6XYZ"}}));
  std::lock_guard<std::mutex> lock(mu);
  EXPECT_EQ(told, std::vector<std::string>{why});
}

// Finish while the worker is held by a look-up that hangs: it returns after
// its wait, and the worker, left to end by itself, tells its handler
// nothing more when the look-up comes back failed.
TEST(SpotReporter, FinishDoesNotWaitForAStuckLookUp) {
  auto lookup = std::make_shared<TestLookup>();
  lookup->hold = true;
  auto told = std::make_shared<std::atomic<int>>(0);
  auto r = std::make_unique<SpotReporter>(
      kReceiver, SpotServer{"spots.example.org", "4739"}, [told](const std::string&) { ++*told; },
      SpotSystem{std::make_shared<TestClock>(), TestLookup::Of(lookup)});
  ASSERT_TRUE(r->Add(Spot{"ZR1ABC", 474200, -12, 1800000000}));
  // Finish sends what is pending: the worker goes into the look-up.
  auto finished = std::async(std::launch::async, [&] { r->Finish(std::chrono::milliseconds(50)); });
  ASSERT_EQ(finished.wait_for(std::chrono::minutes(1)), std::future_status::ready);
  ASSERT_TRUE(test::WaitFor([&] { return lookup->Calls() == 1; }, std::chrono::minutes(1)));
  {
    std::lock_guard<std::mutex> lock(lookup->mu);
    lookup->failures = 1;
    lookup->hold = false;
  }
  lookup->cv.notify_all();
  ASSERT_TRUE(test::WaitFor([&] { return !r->LastError().empty(); }, std::chrono::minutes(1)));
  EXPECT_NE(r->LastError().find("cannot find the spot server"), std::string::npos);
  EXPECT_EQ(told->load(), 0);
  EXPECT_EQ(r->Sent(), 0u);
  r.reset();  // the worker owns what it uses
}

// The band's news into spots: at the signal's radio frequency and SNR, at
// the piece's time; none while the dial is unknown; a signal gone takes
// its text with it, and a new signal of the same number starts afresh.
TEST(Spotter, SpotsNeedTheDialAndKeepToTheirSignal) {
  Spotter spotter("ZS1OWN");
  BandNews n;
  n.kind = BandNews::kText;
  n.signal = 1;
  n.snrDb = -12.4;
  n.freqHz = 800;
  n.text = "CQ DE ZR1ABC ";
  EXPECT_TRUE(spotter.Take(n, 474200.4, 1800000000.7).empty());
  n.text = "ZR1ABC K";
  const std::vector<Spot> spots = spotter.Take(n, 474200.4, 1800000030.7);
  ASSERT_EQ(spots.size(), 1u);
  EXPECT_EQ(spots[0].callsign, "ZR1ABC");
  EXPECT_EQ(spots[0].frequencyHz, 474200u);
  EXPECT_EQ(spots[0].snrDb, -12);
  EXPECT_EQ(spots[0].heardUtc, 1800000030u);
  EXPECT_EQ(SpotJson(spots[0], false),
            R"({"call":"ZR1ABC","freq":474200,"snr":-12,"mode":"ZERUN","t":1800000030})");

  // Without a dial a sure callsign is no spot.
  n.signal = 2;
  n.text = "CQ DE G4XYZ G4XYZ";
  EXPECT_TRUE(spotter.Take(n, std::nullopt, 1800000040).empty());

  // Signal 3 is heard once, goes, and its number's next signal is another.
  n.signal = 3;
  n.text = "CQ DE PA3ABC ";
  EXPECT_TRUE(spotter.Take(n, 474500, 1800000050).empty());
  BandNews gone = n;
  gone.kind = BandNews::kGone;
  spotter.Take(gone, 474500, 1800000060);
  EXPECT_TRUE(spotter.Take(n, 474500, 1800000070).empty());
}

TEST(SpotServer, HostAndPort) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    const char* port;
  };
  const Case cases[] = {
      {"127.0.0.1:4739", true, "127.0.0.1", "4739"},
      {"report.example.org:14739", true, "report.example.org", "14739"},
      {"[::1]:4739", true, "::1", "4739"},
      {"127.0.0.1", false, "", ""},
      {"127.0.0.1:0", false, "", ""},
      {"127.0.0.1:65536", false, "", ""},
      {":4739", false, "", ""},
      {"::1:4739", false, "", ""},
      {"host:47a9", false, "", ""},
  };
  for (const Case& c : cases) {
    SpotServer s;
    EXPECT_EQ(ParseSpotServer(c.text, &s), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(s.host, c.host);
      EXPECT_EQ(s.port, c.port);
      EXPECT_EQ(SpotServerText(s), c.text);
    }
  }
}

}  // namespace
}  // namespace zerun
