// The transmitter: the symbol clock's timing rules on a clock the test
// drives, the text scheduler and key filter, beacon files, the serial output
// through a real pseudo-terminal pair (and its RTS key through a recorder of
// the same interface, since a pty has no modem lines), the parallel port's
// register writes through a recorder of the port-I/O interface, and the
// station's transmit commands.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <filesystem>
#include <thread>

#include "core/tone_code.h"
#include "station/station_controller.h"
#include "test_support.h"
#include "tx/ppdev_port.h"
#include "tx/qt_serial_line.h"
#include "tx/threaded_timer.h"
#include "tx/tx_outputs.h"
#include "tx/tx_text.h"

namespace zerun {
namespace {

using test::RecorderView;
using test::ScratchDir;
using test::WriteFile;

// Qt SerialPort's notifiers want an application object.
int qt_argc = 1;
char qt_name[] = "tx_test";
char* qt_argv[] = {qt_name, nullptr};
QCoreApplication* const qt_app = new QCoreApplication(qt_argc, qt_argv);

// ---------------------------------------------------------------- clock ---

// A millisecond clock that moves only when the test says so. The timer
// thread's timed waits block until Advance() reaches their deadline.
class TestClock : public TimerClock {
 public:
  explicit TestClock(WindowThread& window) : window_(window) {}
  uint32_t TickCount() override { return now_.load(); }
  void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                 uint32_t deadline) override {
    {
      std::lock_guard g(m_);
      wait_mu_ = lock.mutex();
      wait_cv_ = &cv;
      deadline_ = deadline;
      sleeping_ = true;
    }
    window_.Wake();
    cv.wait(lock);
    std::lock_guard g(m_);
    sleeping_ = false;
  }
  void Advance(uint32_t ms) {
    now_ += ms;
    std::mutex* mu;
    std::condition_variable* cv;
    {
      std::lock_guard g(m_);
      mu = wait_mu_;
      cv = wait_cv_;
      sleeping_ = false;
    }
    if (mu) {
      std::lock_guard g(*mu);
      cv->notify_all();
    }
  }
  bool Sleeping(uint32_t* deadline) {
    std::lock_guard g(m_);
    *deadline = deadline_;
    return sleeping_;
  }

 private:
  WindowThread& window_;
  std::atomic<uint32_t> now_{1000000};
  std::mutex m_;
  std::mutex* wait_mu_ = nullptr;
  std::condition_variable* wait_cv_ = nullptr;
  uint32_t deadline_ = 0;
  bool sleeping_ = false;
};

// A timer on the test clock whose handler records the tick times (relative
// to the start) and then takes handlerMs of clock time.
struct ClockRig {
  ClockRig() : clock(std::make_shared<TestClock>(window)), timer(window, clock) {
    start = clock->TickCount();
  }
  void SetHandler(uint32_t handlerMs) {
    timer.SetOnTimer([this, handlerMs](TThreadedTimer&) {
      // Back-to-back ticks never wait on the clock: the run ends at the
      // horizon.
      if (clock->TickCount() - start > horizon) {
        timer.SetEnabled(false);
        return;
      }
      ticks.push_back(clock->TickCount() - start);
      clock->Advance(handlerMs);
    });
  }
  // Serves the window thread until the timer thread waits on the clock (or,
  // when it is paused, for a short while). True when it is waiting.
  bool Settle(uint32_t* deadline) {
    return window.RunUntil([&] { return clock->Sleeping(deadline); },
                           std::chrono::steady_clock::now() + std::chrono::milliseconds(300));
  }
  // Lets ms of clock time pass, deadline by deadline.
  void RunFor(uint32_t ms) {
    const uint32_t end = clock->TickCount() + ms;
    for (;;) {
      uint32_t deadline = 0;
      const bool waiting = Settle(&deadline);
      const uint32_t now = clock->TickCount();
      if (static_cast<int32_t>(end - now) <= 0) return;
      if (!waiting || static_cast<int32_t>(deadline - end) > 0) {
        clock->Advance(end - now);
        Settle(&deadline);
        return;
      }
      clock->Advance(deadline - now);
    }
  }
  WindowThread window;
  std::shared_ptr<TestClock> clock;
  TThreadedTimer timer;
  uint32_t start = 0;
  uint32_t horizon = UINT32_MAX;  // clock time after the start that ends the ticks
  std::vector<uint32_t> ticks;
};

TEST(SymbolClock, KeepsThePeriodWhateverTheHandlerTakes) {
  struct Case {
    uint32_t interval, handlerMs;
    std::vector<uint32_t> ticks;  // tick starts after 6 s
  };
  const Case cases[] = {
      // The 100 ms of the parallel port's strobe is taken off the next wait.
      {1486, 100, {1486, 2972, 4458, 5944}},
      {1486, 0, {1486, 2972, 4458, 5944}},
      // A tick longer than the period is followed at once by the next.
      {1486, 2000, {1486, 3486, 5486}},
      {743, 743, {743, 1486, 2229, 2972, 3715, 4458, 5201, 5944}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.interval << " ms, handler " << c.handlerMs << " ms");
    ClockRig r;
    r.timer.SetInterval(c.interval);
    r.SetHandler(c.handlerMs);
    r.horizon = 6000;
    r.timer.SetEnabled(true);
    r.RunFor(6000);
    EXPECT_EQ(r.ticks, c.ticks);
  }
}

TEST(SymbolClock, TicksOnlyWithIntervalHandlerAndEnabled) {
  ClockRig r;
  r.timer.SetInterval(0);
  r.SetHandler(0);
  r.timer.SetEnabled(true);
  r.RunFor(3000);
  EXPECT_TRUE(r.ticks.empty()) << "interval 0 ticks";

  ClockRig h;
  h.timer.SetInterval(1000);
  h.timer.SetEnabled(true);
  h.RunFor(2500);
  // A handler assigned later starts the ticks without enabling again.
  h.start = h.clock->TickCount();
  h.SetHandler(0);
  h.RunFor(2500);
  EXPECT_EQ(h.ticks, (std::vector<uint32_t>{1000, 2000}));
}

TEST(SymbolClock, PauseKeepsTheDeadlineOfTheInterruptedWait) {
  // Disabled and enabled again within the period: the tick comes at the
  // deadline of the interrupted wait, not a full period after the enable.
  ClockRig r;
  r.timer.SetInterval(1000);
  r.SetHandler(0);
  r.timer.SetEnabled(true);
  r.RunFor(1300);  // one tick at 1000; the wait for 2000 runs
  r.timer.SetEnabled(false);
  r.RunFor(300);
  r.timer.SetEnabled(true);
  r.RunFor(1200);
  EXPECT_EQ(r.ticks, (std::vector<uint32_t>{1000, 2000}));

  // A deadline that passed during the pause gives a tick at once; nothing
  // comes while paused.
  ClockRig p;
  p.timer.SetInterval(1000);
  p.SetHandler(0);
  p.timer.SetEnabled(true);
  p.RunFor(1500);
  p.timer.SetEnabled(false);
  p.RunFor(4000);
  EXPECT_EQ(p.ticks, (std::vector<uint32_t>{1000}));
  p.timer.SetEnabled(true);
  p.RunFor(10);
  EXPECT_EQ(p.ticks, (std::vector<uint32_t>{1000, 5500}));
}

TEST(SymbolClock, KillGivesAFreshFullPeriod) {
  ClockRig r;
  r.timer.SetInterval(1000);
  r.SetHandler(0);
  r.timer.SetEnabled(true);
  r.RunFor(1700);
  r.timer.Kill();
  r.RunFor(1500);  // the fresh thread starts its period at 1700
  EXPECT_EQ(r.ticks, (std::vector<uint32_t>{1000, 2700}));
  // Stop ends the current wait: the next tick comes now.
  r.timer.Stop();
  r.window.RunUntil([&] { return r.ticks.size() >= 3; },
                    std::chrono::steady_clock::now() + std::chrono::seconds(2));
  EXPECT_EQ(r.ticks.size(), 3u);
  EXPECT_EQ(r.ticks.back(), 3200u);
}

TEST(SymbolClock, RealClockTicksOnTheWindowThread) {
  WindowThread window;
  TThreadedTimer timer(window);
  std::vector<std::chrono::steady_clock::time_point> at;
  bool onWindow = true;
  timer.SetInterval(20);
  timer.SetOnTimer([&](TThreadedTimer&) {
    onWindow = onWindow && window.IsWindowThread();
    at.push_back(std::chrono::steady_clock::now());
  });
  const auto t0 = std::chrono::steady_clock::now();
  timer.SetEnabled(true);
  window.RunUntil([&] { return at.size() >= 5; },
                  std::chrono::steady_clock::now() + std::chrono::seconds(5));
  timer.SetEnabled(false);
  ASSERT_GE(at.size(), 5u);
  EXPECT_TRUE(onWindow);
  EXPECT_GE(at[4] - t0, std::chrono::milliseconds(99));
}

// ------------------------------------------------------------ scheduler ---

// Runs the transmit start tick and then `ticks` more; the tones sent.
std::vector<int> Schedule(TxScheduler& s, bool lsb, std::string& area, int ticks) {
  std::vector<int> tones;
  s.Start();
  for (int i = 0; i <= ticks; ++i) {
    bool changed = false;
    tones.push_back(s.Tick(false, lsb, area, &changed));
  }
  return tones;
}

TEST(TxScheduler, TextToTones) {
  struct Case {
    std::string text;
    int lsb;
    int ticks;
    std::vector<int> tones;
    std::string areaAfter;
  };
  const Case cases[] = {
      {"", 0, 3, {8, 8, 8, 8}, ""},
      {"A", 0, 3, {8, 4, 6, 8}, ""},
      {"CQ", 0, 5, {8, 4, 8, 6, 8, 8}, ""},
      {"CQ", 1, 4, {8, 12, 8, 10, 8}, ""},
      // Space is 9 then 1 step; the underscore 16 then 8.
      {" _", 0, 4, {8, 0, 1, 0, 8}, ""},
      // Only the first character goes after its second tone.
      {"AB", 0, 2, {8, 4, 6}, "B"},
      {"AB", 0, 1, {8, 4}, "AB"},
      // Loop mode repeats the text between the braces and keeps the area.
      {"{AB}", 0, 8, {8, 4, 6, 2, 5, 1, 3, 16, 2}, "{AB}"},
      {"{}", 0, 4, {8, 8, 8, 8, 8}, "{}"},
      // Without a closing brace the position runs off the end and idles.
      {"{A", 0, 5, {8, 4, 6, 8, 8, 8}, "{A"},
      {"{", 0, 3, {8, 8, 8, 8}, "{"},
      // A brace reached at the front starts loop mode there.
      {"A{B}", 0, 6, {8, 4, 6, 2, 5, 1, 4}, "{B}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\" lsb " + std::to_string(c.lsb));
    TxScheduler s;
    std::string area = c.text;
    EXPECT_EQ(Schedule(s, c.lsb != 0, area, c.ticks), c.tones);
    EXPECT_EQ(area, c.areaAfter);
  }
}

TEST(TxScheduler, StateBetweenTicks) {
  TxScheduler s;
  std::string area = "A";
  bool changed = false;
  // Nothing while receiving.
  EXPECT_EQ(s.Tick(true, false, area, &changed), -1);
  EXPECT_EQ(area, "A");

  // The sideband is read at each tone: switched between the two tones of a
  // character, the second step goes the new way.
  s.Start();
  EXPECT_EQ(s.Tick(false, false, area, &changed), 8);
  EXPECT_EQ(s.SecondHalf(), 0);
  EXPECT_EQ(s.Tick(false, false, area, &changed), 4);
  EXPECT_EQ(s.SecondHalf(), 1);
  EXPECT_EQ(s.Tick(false, true, area, &changed), 2);
  EXPECT_TRUE(changed);
  EXPECT_EQ(area, "");

  // A restart in the middle of a character begins it again.
  area = "A";
  s.Tick(false, false, area, &changed);
  EXPECT_EQ(s.SecondHalf(), 1);
  s.Start();
  EXPECT_EQ(s.Tick(false, false, area, &changed), 8);
  EXPECT_EQ(s.Tick(false, false, area, &changed), 4);
  EXPECT_EQ(area, "A");

  // Loop mode on a full buffer whose brace is never closed: the read
  // position stops at the buffer's end, and the area, emptied in loop mode,
  // idles.
  TxScheduler ls;
  std::string full = "{" + std::string(kMaxTxText - 1, 'E');
  Schedule(ls, false, full, 2 * static_cast<int>(kMaxTxText) + 20);
  EXPECT_LE(ls.ReadPos(), static_cast<int>(kMaxTxText) + 1);
  full.clear();
  EXPECT_EQ(Schedule(ls, false, full, 3), (std::vector<int>{8, 8, 8, 8}));
  EXPECT_TRUE(ls.Loop());
}

TEST(TxScheduler, KeyFilterAndTextLimits) {
  struct Case {
    int code;
    size_t areaLength;
    TxKeyAction action;
    int inserted;
  };
  const Case cases[] = {
      {'A', 0, TxKeyAction::kInsert, 'A'},
      {'a', 0, TxKeyAction::kInsert, 'A'},
      {'|', 0, TxKeyAction::kInsert, '\\'},
      {'`', 0, TxKeyAction::kInsert, '@'},
      {127, 0, TxKeyAction::kInsert, '_'},
      {'{', 0, TxKeyAction::kInsert, '{'},
      {'}', 0, TxKeyAction::kInsert, '}'},
      {8, 0, TxKeyAction::kInsert, 8},
      {13, 0, TxKeyAction::kDiscard, 0},
      {27, 0, TxKeyAction::kDiscard, 0},
      {22, 0, TxKeyAction::kDiscard, 0},  // Ctrl+V
      {200, 0, TxKeyAction::kDiscard, 0},
      {26, 0, TxKeyAction::kClearScreen, 0},
      {24, 0, TxKeyAction::kClearArea, 0},
      {9, 0, TxKeyAction::kToggleDistortion, 0},
      // A full area takes no more characters; Backspace still works.
      {'A', kMaxTxText, TxKeyAction::kDiscard, 0},
      {8, kMaxTxText, TxKeyAction::kInsert, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const TxKey k = FilterInAreaKey(c.code, c.areaLength);
    EXPECT_EQ(k.action, c.action);
    if (c.action == TxKeyAction::kInsert) {
      EXPECT_EQ(k.code, c.inserted);
    }
  }
  EXPECT_EQ(SanitizeTxText("cq\r\nde\x80\xff {x|}"), "CQDE {X\\}");
  EXPECT_EQ(SanitizeTxText(std::string(600, 'a')), std::string(kMaxTxText, 'A'));
}

TEST(TxScheduler, BeaconFiles) {
  ScratchDir d;
  struct Case {
    std::string content;
    bool ok;
    std::string text;
  };
  const Case cases[] = {
      {"cq de test\nsecond line\n", true, "{CQ DE TEST}"},
      {"{cq}\r\n", true, "{CQ}"},
      {"{cq", true, "{CQ}"},
      {"cq}", true, "{CQ}"},
      {"\nsecond\n", false, ""},
      {"", false, ""},
      {std::string(700, 'x') + "\n", true, "{" + std::string(kMaxTxText - 2, 'X') + "}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content.substr(0, 20));
    WriteFile(d / "beacon.txt", c.content);
    std::string text = "old", error;
    EXPECT_EQ(LoadBeaconText(d / "beacon.txt", &text, &error), c.ok) << error;
    EXPECT_EQ(text, c.text);
    if (!c.ok) {
      EXPECT_NE(error.find(d / "beacon.txt"), std::string::npos) << error;
    }
  }
  std::string text, error;
  EXPECT_FALSE(LoadBeaconText(d / "missing.txt", &text, &error));
  EXPECT_NE(error.find("missing.txt"), std::string::npos);
}

// ---------------------------------------------------------------- serial ---

TxToneSettings Serial(SerialFormat format, SerialBaud baud = SerialBaud::k9600) {
  TxToneSettings t;
  t.serialFormat = format;
  t.serialBaud = baud;
  return t;
}

TEST(SerialOutput, ToneCommands) {
  struct Case {
    SerialFormat format;
    int tone;
    std::string bytes;
  };
  const Case cases[] = {
      {SerialFormat::kNative, 0, std::string(1, '\0')},
      {SerialFormat::kNative, 16, "\x10"},
      {SerialFormat::kNative, 8, "\x08"},
      {SerialFormat::kCorvan, 0, "A00"},
      {SerialFormat::kCorvan, 8, "A18"},
      {SerialFormat::kCorvan, 10, "A1E"},
      {SerialFormat::kCorvan, 16, "A30"},
  };
  for (const Case& c : cases) EXPECT_EQ(SerialToneCommand(c.format, c.tone), c.bytes);
}

// A pseudo-terminal pair made by socat: the program writes to a(), the test
// reads what arrives at b().
class PtyPair {
 public:
  explicit PtyPair(const ScratchDir& d) : a_(d / "ttyA"), b_(d / "ttyB") {
    pid_ = ::fork();
    if (pid_ == 0) {
      const std::string l1 = "pty,raw,echo=0,link=" + a_, l2 = "pty,raw,echo=0,link=" + b_;
      ::execlp("socat", "socat", l1.c_str(), l2.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    for (int i = 0; i < 200 && !(std::filesystem::exists(a_) && std::filesystem::exists(b_)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    fd_ = ::open(b_.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  }
  ~PtyPair() {
    if (fd_ >= 0) ::close(fd_);
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool Ok() const { return fd_ >= 0; }
  const std::string& a() const { return a_; }
  // What has arrived, waiting until `want` bytes are there or a second passed.
  std::string Read(size_t want) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (got_.size() < want && std::chrono::steady_clock::now() < end) {
      char buf[256];
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n > 0)
        got_.append(buf, static_cast<size_t>(n));
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return got_;
  }

 private:
  std::string a_, b_;
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string got_;
};

TEST(SerialOutput, BytesAndLineSettingsThroughAPty) {
  ScratchDir d;
  PtyPair pty(d);
  ASSERT_TRUE(pty.Ok());
  TxOutputs out;
  out.SetToneSettings(Serial(SerialFormat::kCorvan, SerialBaud::k19200));
  out.SetDevicePath(kCom2, pty.a());
  // A pty has no RTS line: the claim goes on without the key.
  ASSERT_TRUE(out.OpenComPort(kCom2)) << out.FailureDetail();

  termios tio{};
  const int fd = ::open(pty.a().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::tcgetattr(fd, &tio), 0);
  ::close(fd);
  EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B19200));
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB), 0u);

  out.TxSendTone(kCom2, 8);
  out.TxSendTone(kCom2, 10);
  out.SetToneSettings(Serial(SerialFormat::kNative));  // read at each moment
  out.TxSendTone(kCom2, 16);
  out.SetToneSettings(Serial(SerialFormat::kCorvan));
  out.Release(kCom2);
  out.TxSendTone(kCom2, 3);  // a late tick: nothing is written
  EXPECT_EQ(pty.Read(9), "TA18A1E\x10X");
  EXPECT_EQ(out.WriteErrors(), 0u);
}

TEST(SerialOutput, RtsKeysTheWholeTransmission) {
  using Log = std::vector<std::string>;
  struct Case {
    const char* name;
    SerialFormat formatAtClaim, formatAtRelease;
    bool openOk;
    RtsResult rts;
    bool claimed;
    Log log;
  };
  const Case cases[] = {
      {"corvan",
       SerialFormat::kCorvan,
       SerialFormat::kCorvan,
       true,
       RtsResult::kOk,
       true,
       {"open /dev/ttyS1 9600", "rts up", "write T", "write A18", "rts down", "close"}},
      {"native",
       SerialFormat::kNative,
       SerialFormat::kNative,
       true,
       RtsResult::kOk,
       true,
       {"open /dev/ttyS1 9600", "rts up", "write \x08", "rts down", "close"}},
      // Switched to Corvan before the end: "X" without a "T" at the start.
      {"switched",
       SerialFormat::kNative,
       SerialFormat::kCorvan,
       true,
       RtsResult::kOk,
       true,
       {"open /dev/ttyS1 9600", "rts up", "write \x08", "write X", "rts down", "close"}},
      {"no key",
       SerialFormat::kCorvan,
       SerialFormat::kCorvan,
       true,
       RtsResult::kFailed,
       false,
       {"open /dev/ttyS1 9600", "rts up", "close"}},
      {"no device",
       SerialFormat::kCorvan,
       SerialFormat::kCorvan,
       false,
       RtsResult::kOk,
       false,
       {"open /dev/ttyS1 9600"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Log log;
    TxOutputs out;
    out.SetToneSettings(Serial(c.formatAtClaim));
    auto line = std::make_unique<test::RecorderLine>(&log);
    line->openOk = c.openOk;
    line->rts = c.rts;
    out.SetSerialLine(std::move(line));
    EXPECT_EQ(out.OpenComPort(kCom2), c.claimed);
    if (c.claimed) {
      out.TxSendTone(kCom2, 8);
      out.SetToneSettings(Serial(c.formatAtRelease));
      out.Release(kCom2);
      out.Release(kCom2);  // a second release does nothing
    } else {
      EXPECT_NE(out.FailureDetail().find(c.openOk ? "no rts" : "/dev/ttyS1"), std::string::npos);
    }
    Log want = c.log;
    if (c.name == std::string("corvan")) want.insert(want.end() - 2, "write X");
    EXPECT_EQ(log, want);
  }
}

// --------------------------------------------------------------- parallel ---

struct PortWrite {
  int ms;
  int address;
  int value;
  bool operator==(const PortWrite&) const = default;
};

// Records the register writes on a clock of its own, moved by the pauses.
class RecorderPort : public PortIo {
 public:
  explicit RecorderPort(std::vector<PortWrite>* log) : log_(log) {}
  bool OpenDriver(const std::string& path, int, std::string* error) override {
    opened = path;
    if (!openOk) *error = path + ": busy";
    claimed_ = openOk;
    return openOk;
  }
  bool WriteByte(uint16_t address, uint8_t value) override {
    if (!claimed_) return false;
    log_->push_back({ms_, address, value});
    return writeOk;
  }
  void CloseDriver() override { claimed_ = false; }
  void SleepMs(int ms) override { ms_ += ms; }
  std::string LastError() const override { return "write refused"; }
  bool openOk = true, writeOk = true;
  std::string opened;

 private:
  std::vector<PortWrite>* log_;
  bool claimed_ = false;
  int ms_ = 0;
};

TEST(ParallelOutput, RegisterWritesOrderAndStrobe) {
  for (int port : {kLpt1, kLpt2}) {
    SCOPED_TRACE(port);
    const int base = port == kLpt1 ? 888 : 632;
    std::vector<PortWrite> log;
    TxOutputs out;
    auto io = std::make_unique<RecorderPort>(&log);
    RecorderPort* rec = io.get();
    out.SetPortIo(std::move(io));
    ASSERT_TRUE(out.OpenLptPort(port));
    EXPECT_EQ(rec->opened, port == kLpt1 ? "/dev/parport0" : "/dev/parport1");
    out.TxSendTone(port, 5);
    out.TxSendTone(port, 16);
    out.Release(port);
    out.TxSendTone(port, 7);  // released: not written
    const std::vector<PortWrite> want = {
        {0, base + 2, 9},                                            // claimed: key on
        {0, base, 5},       {0, base + 2, 8},   {100, base + 2, 9},  // tone, 100 ms strobe
        {100, base, 16},    {100, base + 2, 8}, {200, base + 2, 9},  //
        {200, base + 2, 1},                                          // released
    };
    EXPECT_EQ(log, want);
  }

  // A port whose first write fails is not claimed.
  std::vector<PortWrite> log;
  TxOutputs out;
  auto io = std::make_unique<RecorderPort>(&log);
  io->writeOk = false;
  out.SetPortIo(std::move(io));
  EXPECT_FALSE(out.OpenLptPort(kLpt1));
  EXPECT_NE(out.FailureDetail().find("/dev/parport0"), std::string::npos);
  EXPECT_FALSE(out.Claimed());
}

TEST(ParallelOutput, PpdevRefusesWhatIsNotAPort) {
  ScratchDir d;
  WriteFile(d / "notaport", "");
  PpdevPortIo io;
  for (const std::string& path : {d / "notaport", d / "missing"}) {
    std::string error;
    EXPECT_FALSE(io.OpenDriver(path, 888, &error));
    EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
  }
  EXPECT_FALSE(io.WriteByte(888, 1));
}

}  // namespace
}  // namespace zerun
