// Station state, DSP primitives, the oscillator, the tone code, events, the
// window thread and the workers' priorities.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

#include "core/dsp.h"
#include "core/events.h"
#include "core/fft.h"
#include "core/nco.h"
#include "core/station_state.h"
#include "core/text_escape.h"
#include "core/tone_code.h"
#include "core/window_thread.h"
#include "core/worker_thread.h"

namespace zerun {
namespace {

void SetSpeed(StationState& st, int speed, int turbo = 1) {
  st.SpeedSel = speed;
  st.TurboDiv = turbo;
  st.SetSpeedParameters();
}

TEST(SpeedParams, EverySpeedAndTurboFollowsTheTable) {
  struct Case {
    int speed;
    bool turbo;
    int decim, block, decimBlock;
    float symbol, bin;
    int histLen, txMs, rxMs;
    const char* tag;
  };
  const Case cases[] = {
      {kSlow, false, 2048, 2048, 1, 95.10893f, 0.0105142593f, 512, 95109, 186, "ZS "},
      {kSlow, true, 2048, 2048, 1, 95.10893f, 0.0105142593f, 256, 47554, 372, "ZST"},
      {kNormal, false, 256, 1024, 4, 11.888617f, 0.0841140747f, 128, 11889, 93, "ZN "},
      {kNormal, true, 256, 1024, 4, 11.888617f, 0.0841140747f, 64, 5944, 186, "ZNT"},
      {kFast, false, 32, 512, 16, 1.4860771f, 0.6729125977f, 32, 1486, 46, "ZF "},
      {kFast, true, 32, 512, 16, 1.4860771f, 0.6729125977f, 16, 743, 93, "ZFT"},
  };
  for (const Case& c : cases) {
    const SpeedParams p = Derive(c.speed, c.turbo);
    SCOPED_TRACE(c.tag);
    EXPECT_EQ(p.speedSel, c.speed);
    EXPECT_EQ(p.turboDiv, c.turbo ? 2 : 1);
    EXPECT_EQ(p.decimFactor, c.decim);
    EXPECT_EQ(p.blockLen, c.block);
    EXPECT_EQ(p.decimBlockLen, c.decimBlock);
    EXPECT_FLOAT_EQ(p.symbolTime, c.symbol);
    EXPECT_FLOAT_EQ(p.binWidthHz, c.bin);
    EXPECT_EQ(p.peakHistLen, c.histLen);
    EXPECT_EQ(p.txIntervalMs, c.txMs);
    EXPECT_EQ(p.rxIntervalMs, c.rxMs);
    EXPECT_EQ(p.tag, c.tag);
    EXPECT_EQ(p.peakHistLen * p.decimBlockLen * p.turboDiv, 512);
    EXPECT_NEAR(p.symbolTime * p.binWidthHz, 1.0f, 1e-6);
    // The figures asked for by speed number are the derived ones.
    EXPECT_EQ(ToneStepHz(c.speed), ToneStepHz(p));
    EXPECT_EQ(SymbolSamples(c.speed, c.turbo), int64_t{512} * c.decim / (c.turbo ? 2 : 1));

    // The station takes the same values from its selections.
    StationState st;
    SetSpeed(st, c.speed, c.turbo ? 2 : 1);
    EXPECT_EQ(st.DecimFactor, c.decim);
    EXPECT_EQ(st.BlockLen, c.block);
    EXPECT_EQ(st.DecimBlockLen, c.decimBlock);
    EXPECT_FLOAT_EQ(st.BinWidthHz, c.bin);
    EXPECT_FLOAT_EQ(st.SymbolTime, c.symbol);
    EXPECT_EQ(st.PeakHistLen, c.histLen);
    EXPECT_EQ(st.LSpeed, c.tag);
  }
  // An unknown speed is taken as Normal.
  EXPECT_EQ(Derive(7, false).decimFactor, 256);
  EXPECT_EQ(ToneStepHz(7), ToneStepHz(kNormal));
}

TEST(StationState, DisplayRangeFollowsTheCentre) {
  StationState st;
  SetSpeed(st, kNormal);
  EXPECT_NEAR(st.DisplayLowHz, 789.2334f, 1e-4);
  EXPECT_EQ(st.DisplayLowBin, 9383);
  EXPECT_EQ(st.RangeText(), "Displayed range :  789.23  -   810.77 Hz");
  const float low800 = st.DisplayLowHz;
  st.RxCenterHz = 1500.0f;
  st.SetDisplayRange();
  EXPECT_NEAR(st.DisplayLowHz - low800, 700.0f, 1e-3);
  // At Fast a centre below 128 bins puts the left edge below 0 Hz.
  SetSpeed(st, kFast);
  st.RxCenterHz = 50.0f;
  st.SetDisplayRange();
  EXPECT_LT(st.DisplayLowHz, 0.0f);
  EXPECT_EQ(st.DisplayLowBin, static_cast<int>(st.DisplayLowHz / st.BinWidthHz + 0.5));
}

// ---- oscillator ----

TEST(Nco, ZeroFrequencyHoldsThePhase) {
  auto table = std::make_shared<CosTable>();
  Nco nco(table);
  std::vector<double> i(16), q(16);
  nco.Generate(i.data(), q.data(), 16, 0.0, 11025, -1.0f, 0.0f, 1.0f);
  for (int n = 0; n < 16; ++n) {
    EXPECT_EQ(i[n], 1.0);
    EXPECT_EQ(q[n], (*table)[65536]);
  }
  EXPECT_NEAR((*table)[65536], 0.0, 1e-15);
}

TEST(Nco, IndexRoundsAndWrapsAtTheTableEnd) {
  auto table = std::make_shared<CosTable>();
  Nco nco(table);
  nco.SetPhase(262143.6);  // rounds to 262144, which wraps to 0
  double i = 0, q = 0;
  nco.Generate(&i, &q, 1, 0.0, 11025, 2.0f, 0.0f, 1.0f);
  EXPECT_EQ(i, 2.0 * (*table)[0]);
  EXPECT_EQ(q, 2.0 * (*table)[196608]);  // 270 degrees ahead
}

TEST(Nco, QuadratureSenseFollowsTheAmplitudeSign) {
  Nco nco(std::make_shared<CosTable>());
  const int n = 400;
  std::vector<double> i(n), q(n);
  const double f = 800.0;
  for (float amp : {24576.0f, -1.0f}) {
    nco.SetPhase(0);
    nco.Generate(i.data(), q.data(), n, f, 11025, amp, 0.0f, 1.0f);
    const double a = std::fabs(amp);
    for (int k = 0; k < n; ++k) {
      const double th = 2 * M_PI * f * k / 11025;
      EXPECT_NEAR(i[k], a * std::cos(th), a * 3e-5);
      EXPECT_NEAR(q[k], (amp > 0 ? 1 : -1) * a * std::sin(th), a * 3e-5);
    }
  }
  // 800 Hz advances a little over 19021 table steps per sample.
  nco.SetPhase(0);
  nco.Generate(i.data(), nullptr, 1, 800.0, 11025, 1.0f, 0.0f, 1.0f);
  EXPECT_NEAR(nco.Phase(), 262144.0 * 800 / 11025, 1e-9);
}

TEST(Nco, PhaseRunsOnAcrossCalls) {
  auto table = std::make_shared<CosTable>();
  Nco whole(table), parts(table);
  std::vector<double> a(1000), b(1000);
  whole.Generate(a.data(), nullptr, 1000, 1234.5, 11025, 1.0f, 0.0f, 1.0f);
  parts.Generate(b.data(), nullptr, 333, 1234.5, 11025, 1.0f, 0.0f, 1.0f);
  parts.Generate(b.data() + 333, nullptr, 667, 1234.5, 11025, 1.0f, 0.0f, 1.0f);
  EXPECT_EQ(a, b);
  // A negative frequency walks the phase down and keeps it in range.
  Nco down(table);
  down.Generate(a.data(), nullptr, 1000, -86.0, 11025, 1.0f, 0.0f, 1.0f);
  EXPECT_GE(down.Phase(), 0.0);
  EXPECT_LT(down.Phase(), 262144.0);
}

// ---- DSP primitives ----

TEST(FirLowpass, UnityGainAndAStopBand) {
  for (double cutoff : {0.1, 0.05}) {
    std::vector<double> h(128);
    ASSERT_EQ(FirLowpass(cutoff, h.data(), 128), 0);
    double sum = 0;
    for (int k = 0; k < 128; ++k) {
      sum += h[k];
      EXPECT_NEAR(h[k], h[127 - k], 1e-15) << "linear phase";
    }
    EXPECT_NEAR(sum, 1.0, 1e-12);
    auto gainDb = [&](double f) {
      std::complex<double> r = 0;
      for (int k = 0; k < 128; ++k) r += h[k] * std::polar(1.0, -2 * M_PI * f * k);
      return 20 * std::log10(std::abs(r));
    };
    EXPECT_NEAR(gainDb(cutoff * 0.5), 0.0, 0.01);
    EXPECT_NEAR(gainDb(cutoff), -6.0, 0.3);  // a windowed sinc is half-amplitude at its cut-off
    for (double f = cutoff + 0.04; f <= 0.5; f += 0.001) EXPECT_LT(gainDb(f), -55.0) << f;
  }
}

TEST(FirLowpass, RefusesBadArguments) {
  std::vector<double> h(128, 7.0);
  EXPECT_NE(FirLowpass(0.0, h.data(), 128), 0);
  EXPECT_NE(FirLowpass(0.5, h.data(), 128), 0);
  EXPECT_NE(FirLowpass(0.1, h.data(), 1), 0);
  EXPECT_NE(FirLowpass(0.1, nullptr, 128), 0);
  EXPECT_EQ(h[0], 7.0);
}

TEST(DecimatingFir, BlockByBlockEqualsTheDefinition) {
  std::vector<double> h(128);
  FirLowpass(0.1, h.data(), 128);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1, 1);
  const int down = 4, blocks = 9, perBlock = 32;
  std::vector<Complex> x(static_cast<size_t>(down * perBlock * blocks));
  for (auto& v : x) v = Complex(u(rng), u(rng));

  DecimatingFir fir(h, down, perBlock);
  std::vector<Complex> y(static_cast<size_t>(perBlock * blocks));
  for (int b = 0; b < blocks; ++b)
    fir.Process(x.data() + b * down * perBlock, perBlock, y.data() + b * perBlock);

  for (size_t m = 0; m < y.size(); ++m) {
    Complex ref = 0;
    for (int k = 0; k < 128; ++k) {
      const long idx = static_cast<long>(m) * down - k;
      if (idx >= 0) ref += h[k] * x[static_cast<size_t>(idx)];
    }
    EXPECT_NEAR(y[m].real(), ref.real(), 1e-12) << m;
    EXPECT_NEAR(y[m].imag(), ref.imag(), 1e-12) << m;
  }
}

TEST(FloatToInt, RoundsTiesToEvenAndClips) {
  const double in[] = {0.5, 1.5, 2.5, -0.5, -1.5, 0.49, -2.6, 40000, -40000, 32767.4, -32768.4};
  const int16_t want[] = {0, 2, 2, 0, -2, 0, -3, 32767, -32768, 32767, -32768};
  int16_t out[11];
  FloatToInt(in, out, 11);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(out[i], want[i]) << in[i];
}

TEST(Fft, ToneLandsOnItsBin) {
  Fft fft(512);
  for (int n = 0; n < 512; ++n) fft.Data()[n] = std::polar(1.0, 2 * M_PI * 37 * n / 512);
  fft.Forward();
  EXPECT_NEAR(std::abs(fft.Data()[37]), 512.0, 1e-9);  // unscaled
  EXPECT_NEAR(std::abs(fft.Data()[36]), 0.0, 1e-9);
}

// ---- tone code ----

TEST(ToneCode, CharactersToStepsAndTones) {
  struct Case {
    char c;
    int first, second;  // steps in tones
  };
  for (Case k : {Case{' ', 9, 1}, Case{'A', 13, 2}, Case{'0', 11, 1}, Case{'_', 16, 8}}) {
    const CharSteps s = StepsOf(k.c);
    EXPECT_EQ(s.high + 1, k.first) << k.c;
    EXPECT_EQ(s.low + 1, k.second) << k.c;
    EXPECT_EQ(CodeOfSteps(k.first, k.second), k.c);
  }
  auto send = [](const char* text, bool lsb) {
    std::vector<int> tones;
    int last = 8;
    for (const char* p = text; *p; ++p) {
      last = NextTone(last, StepsOf(*p).high, lsb);
      tones.push_back(last);
      last = NextTone(last, StepsOf(*p).low, lsb);
      tones.push_back(last);
    }
    return tones;
  };
  EXPECT_EQ(send("CQ", false), (std::vector<int>{4, 8, 6, 8}));
  EXPECT_EQ(send("CQ", true), (std::vector<int>{12, 8, 10, 8}));
  // What the transmitter sends from any tone, the receivers' step arithmetic
  // reads back, on either sideband.
  for (bool lsb : {false, true}) {
    for (int from = 0; from < kToneCount; ++from) {
      for (int c = kFirstCode; c <= kLastCode; ++c) {
        const int mid = NextTone(from, StepsOf(c).high, lsb);
        const int to = NextTone(mid, StepsOf(c).low, lsb);
        const int k1 = StepBetween(from, mid, lsb), k2 = StepBetween(mid, to, lsb);
        ASSERT_TRUE(IsFirstStep(k1) && IsSecondStep(k2)) << c;
        ASSERT_EQ(CodeOfSteps(k1, k2), c);
      }
    }
  }
}

TEST(ToneCode, TransmitKeyFilter) {
  const int in[] = {'a', 'z', 96, 124, 126, 127, '{', '}', 'A', ' ', 8, 13, 27, 22, 200};
  const int want[] = {'A', 'Z', 64, 92, 94, 95, '{', '}', 'A', ' ', 8, -1, -1, -1, -1};
  for (size_t i = 0; i < std::size(in); ++i) EXPECT_EQ(FilterTxKey(in[i]), want[i]) << in[i];
}

// ---- events and the window thread ----

TEST(Events, FirstSignalledInListOrderWinsAndSignalsDoNotCount) {
  AutoResetEvent stop, work;
  work.Set();
  work.Set();
  stop.Set();
  EXPECT_EQ(WaitForAny({&stop, &work}), 0);
  EXPECT_EQ(WaitForAny({&stop, &work}), 1);
  // Two sets before a wait count as one.
  const auto soon = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
  EXPECT_EQ(WaitForAny({&stop, &work}, soon), kWaitTimeout);
}

TEST(Events, AWaitWakesForASetFromAnotherThread) {
  AutoResetEvent a, b;
  for (int round = 0; round < 200; ++round) {
    std::thread t([&] { (round % 2 ? a : b).Set(); });
    EXPECT_EQ(WaitForAny({&a, &b}), round % 2 ? 0 : 1);
    t.join();
  }
}

TEST(WindowThread, SynchronizedCallsRunOnTheWindowThreadWhileItWaits) {
  WindowThread window;
  class Worker : public WorkerThread {
   public:
    Worker(WindowThread& w, std::vector<std::thread::id>& ids) : WorkerThread(w), ids_(ids) {}
    void Execute() override {
      for (int i = 0; i < 500; ++i)
        Window().Synchronize([this] { ids_.push_back(std::this_thread::get_id()); });
      Window().Post([this] { ids_.push_back(std::this_thread::get_id()); });
    }
    std::vector<std::thread::id>& ids_;
  };
  std::vector<std::thread::id> ids;
  Worker worker(window, ids);
  worker.Start();
  worker.WaitFor();  // serves all 500 calls and the posted one; never deadlocks
  ASSERT_EQ(ids.size(), 501u);
  for (auto id : ids) EXPECT_EQ(id, std::this_thread::get_id());
}

// A worker's priority is a step from the process's own nice value: started
// with nice, every thread stays low, whatever priority it asks for (the
// processing thread asks for the highest). Raising above the process is a
// privilege: without it the worker stays at the process's value. Sets the
// process's nice value to 10, and returns how many workers were wrong.
int WrongWorkerPriorities() {
  class Worker : public WorkerThread {
   public:
    using WorkerThread::WorkerThread;
    void Execute() override {
      errno = 0;
      nice = ::getpriority(PRIO_PROCESS, 0);
    }
    int nice = 99;
  };
  struct Case {
    ThreadPriority priority;
    int nice;  // the worker's; one below 10 may be refused, leaving 10
  };
  const Case cases[] = {
      {ThreadPriority::kIdle, 19},        {ThreadPriority::kLowest, 19},
      {ThreadPriority::kLower, 15},       {ThreadPriority::kNormal, 10},
      {ThreadPriority::kHigher, 8},       {ThreadPriority::kHighest, 5},
      {ThreadPriority::kTimeCritical, 0},
  };
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()), 10);
  WindowThread window;
  int wrong = 0;
  for (const Case& c : cases) {
    Worker worker(window);
    worker.SetPriority(c.priority);
    worker.Start();
    worker.WaitFor();
    if (worker.nice != c.nice && !(c.nice < 10 && worker.nice == 10)) {
      std::fprintf(stderr, "priority %d: nice %d, not %d\n", static_cast<int>(c.priority),
                   worker.nice, c.nice);
      ++wrong;
    }
  }
  return wrong;
}

// In a fresh process of its own, as it changes the process's nice value.
TEST(WorkerThread, PrioritiesAreStepsFromTheProcesssNiceValue) {
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, 0);
  if (errno == 0 && nice > 10 && ::geteuid() != 0)
    GTEST_SKIP() << "runs at nice " << nice << ": going back to 10 is a privilege";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(WrongWorkerPriorities()), ::testing::ExitedWithCode(0), "");
}

// Text from the air in a page or a JSON line: every character the mode's
// alphabet holds stays readable, none can open markup or end a string, and
// control characters cannot reach the file.
TEST(TextEscape, MarkupAndQuotesBecomeTextAndControlsGo) {
  struct Case {
    std::string in, html, json;
  };
  const Case cases[] = {
      {"<B>X</B> & \"Q\"", "&lt;B&gt;X&lt;/B&gt; &amp; &quot;Q&quot;",
       "\"\\u003cB\\u003eX\\u003c/B\\u003e \\u0026 \\\"Q\\\"\""},
      {"IT'S 73", "IT&#39;S 73", "\"IT\\u0027S 73\""},
      {"&amp; \\", "&amp;amp; \\", "\"\\u0026amp; \\\\\""},
      {"a\tb\nc\r\x01\x7f", "a\tb\nc", "\"a\\tb\\nc\\r\\u0001\\u007f\""},
      {"\xc5\x81\xc3\xb3\x64\xc5\xba", "\xc5\x81\xc3\xb3\x64\xc5\xba",
       "\"\xc5\x81\xc3\xb3\x64\xc5\xba\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HtmlEscaped(c.in), c.html) << c.in;
    EXPECT_EQ(JsonString(c.in), c.json) << c.in;
  }
  // Every code of the alphabet: no markup character is left in a page.
  std::string alphabet;
  for (int c = 32; c < 96; ++c) alphabet.push_back(static_cast<char>(c));
  EXPECT_EQ(HtmlEscaped(alphabet).find_first_of("<>\"'"), std::string::npos);
}

}  // namespace
}  // namespace zerun
