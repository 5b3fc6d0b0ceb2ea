// The sequence decoder on real signals through the real front end, and its
// output path through the decoded-text screen and the capture log.
#include "rx/sequence_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "core/nco.h"
#include "core/station_state.h"
#include "rx/front_end.h"
#include "rx/out_screen.h"
#include "test_support.h"
#include "tx/tone_encoder.h"

namespace zerun {
namespace {

using test::RecorderView;
using test::ScratchDir;

struct Signal {
  int speed = kFast;
  bool turbo = false;
  bool lsb = false;
  double offsetSteps = 0.0;  // transmitter offset in tone steps
  std::optional<double> snrDb;
  uint64_t seed = 1;
  double clockPpm = 0.0;               // the transmitter's sample clock
  std::optional<double> carrierSteps;  // a steady carrier, steps from the receive centre
  double carrierDb = 0.0;              // its power against the signal's
  double driftStepsPerSymbol = 0.0;    // the transmitter drifting, in tone steps a symbol
};

Signal Clean(int speed, bool turbo = false, bool lsb = false, double offsetSteps = 0.0) {
  Signal s;
  s.speed = speed;
  s.turbo = turbo;
  s.lsb = lsb;
  s.offsetSteps = offsetSteps;
  return s;
}

// Sends text as the transmitter does and receives it: front end block by
// block, the decoder on each block's decimated samples. With a screen, every
// output goes through ReplaceTail, and the screen must show the settled text
// and the tentative tail at every step. Returns the final text.
struct Receiver {
  explicit Receiver(const Signal& sig) : signal(sig) {
    st.SpeedSel = sig.speed;
    st.TurboDiv = sig.turbo ? 2 : 1;
    st.SetSpeedParameters();
    fe = std::make_unique<RxFrontEnd>(std::make_shared<Nco>(std::make_shared<CosTable>()));
    fe->Configure(Derive(sig.speed, sig.turbo));
    fe->SetMixHz(st.DisplayLowHz);
    decoder.Reset(sig.turbo);
  }

  std::string Run(const std::string& text, TOutScreen* screen = nullptr,
                  RecorderView* view = nullptr) {
    return Feed(Audio(text), screen, view);
  }

  // The signal of a text as the transmitter sends it.
  std::vector<int16_t> Audio(const std::string& text) const {
    AudioOptions opt;
    opt.speedSel = signal.speed;
    opt.turbo = signal.turbo;
    opt.offsetHz = signal.offsetSteps * 3.0 * st.BinWidthHz;
    opt.snrDb = signal.snrDb;
    if (signal.snrDb) opt.amplitude = AmplitudeForSnr(*signal.snrDb);
    opt.seed = signal.seed;
    opt.clockPpm = signal.clockPpm;
    // Steps a symbol as Hz a minute: a step is 3 bins, a symbol 1 / bin
    // width (half that in Turbo).
    opt.driftHzPerMin = signal.driftStepsPerSymbol * 3.0 * st.BinWidthHz * st.BinWidthHz * 60.0 *
                        (signal.turbo ? 2.0 : 1.0);
    if (signal.carrierSteps) {
      opt.carrierHz = 800.0 + *signal.carrierSteps * 3.0 * st.BinWidthHz;
      opt.carrierDb = signal.carrierDb;
      opt.amplitude = signal.snrDb ? AmplitudeForSnr(*signal.snrDb, signal.carrierDb)
                                   : 0.8 / (1.0 + std::pow(10.0, signal.carrierDb / 20.0));
    }
    return SynthesizeTones(ToneSequence(text, signal.lsb, 2), opt).samples;
  }

  // The band without the signal for that long: the noise of its SNR, or
  // silence for a clean signal.
  std::vector<int16_t> Quiet(double seconds, uint64_t seed) const {
    std::vector<int16_t> q(static_cast<size_t>(seconds * kSampleRate), 0);
    if (!signal.snrDb) return q;
    const double inBand = 2500.0 / (kSampleRate / 2.0);
    const double sigma = 32768.0 * AmplitudeForSnr(*signal.snrDb) /
                         std::sqrt(2.0 * std::pow(10.0, *signal.snrDb / 10.0) * inBand);
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    for (int16_t& v : q) v = static_cast<int16_t>(std::lround(noise(rng)));
    return q;
  }

  // Receives audio to its end (the last block filled with silence).
  std::string Feed(std::vector<int16_t> audio, TOutScreen* screen = nullptr,
                   RecorderView* view = nullptr) {
    audio.resize((audio.size() / st.BlockLen + 1) * st.BlockLen, 0);
    SequenceOutput out;
    for (size_t at = 0; at < audio.size(); at += st.BlockLen) {
      fe->ProcessInputBlock(audio.data() + at);
      if (decoder.Process(fe->LastDecimated(), fe->DecimBlockLen(), signal.lsb, &out))
        Take(out, screen, view);
      // The rate is told once a dozen symbols have been followed, never before.
      for (const SymbolRead& r : decoder.Reads()) followed += r.locked;
      rateMistold += decoder.DriftStepsPerSymbol().has_value() != (followed >= 12);
    }
    if (decoder.Flush(&out)) Take(out, screen, view);
    if (screen) screen->SettleTail();
    return settled + tentative;
  }

  void Take(const SequenceOutput& out, TOutScreen* screen, RecorderView* view) {
    // A rewrite: a character already shown as tentative is replaced.
    const std::string before = tentative.substr(std::min(out.settled.size(), tentative.size()));
    if (before.compare(0, std::min(before.size(), out.tentative.size()),
                       out.tentative.substr(0, std::min(before.size(), out.tentative.size()))) != 0)
      ++rewrites;
    settled += out.settled;
    tentative = out.tentative;
    if (screen) {
      screen->ReplaceTail(out.settled, out.tentative);
      ASSERT_EQ(view->Text(), settled + tentative);
    }
  }

  Signal signal;
  StationState st;
  std::unique_ptr<RxFrontEnd> fe;
  SequenceDecoder decoder;
  std::string settled, tentative;
  int rewrites = 0;
  int64_t followed = 0;  // symbols read with the signal followed
  int rateMistold = 0;   // blocks after which the rate's telling went against that count
};

TEST(SequenceDecoder, ACleanSignalDecodesExactly) {
  // Every step of both halves, the wrap of the tone set, idle on the centre.
  const std::string text = "CQ_@ 09?";
  struct Case {
    const char* name;
    Signal signal;
  };
  const Case cases[] = {
      {"fast", Clean(kFast)},
      {"normal", Clean(kNormal)},
      {"slow", Clean(kSlow)},
      {"fast turbo", Clean(kFast, true)},
      {"normal turbo", Clean(kNormal, true)},
      {"fast lsb", Clean(kFast, false, true)},
      {"normal turbo lsb", Clean(kNormal, true, true)},
      {"fast +0.4 step", Clean(kFast, false, false, 0.4)},
      {"fast -0.4 step lsb", Clean(kFast, false, true, -0.4)},
      {"normal +0.4 step", Clean(kNormal, false, false, 0.4)},
      {"fast turbo -0.4 step", Clean(kFast, true, false, -0.4)},
  };
  for (const Case& c : cases) {
    Receiver rx(c.signal);
    EXPECT_EQ(rx.Run(text), text) << c.name;
    // The start tone and every character's two; the last idle symbol may end
    // with the input.
    const int symbols = 2 * static_cast<int>(text.size()) + 3;
    EXPECT_GE(rx.decoder.SymbolsRead(), symbols - 1) << c.name;
    EXPECT_LE(rx.decoder.SymbolsRead(), symbols) << c.name;
  }
}

TEST(SequenceDecoder, FindsASignalAnywhereWithinEightStepsOfTheCentre) {
  // Whole steps (the window of positions), fractions (the grid fit), both
  // together at the edge of the search, on both sidebands and in Turbo. The
  // text begins with a character whose tones lie at both ends of the tone
  // set, so that a window a step off would lose its first symbols.
  const std::string text = "/CQ_@ 09?";
  struct Case {
    double steps;
    int speed;
    bool turbo, lsb;
  };
  const Case cases[] = {
      {1, kFast, false, false},    {-1, kFast, false, false},    {2, kFast, false, true},
      {-3.5, kFast, false, false}, {4, kFast, true, false},      {-4.3, kFast, true, true},
      {5.5, kFast, false, false},  {-6.7, kFast, false, true},   {8, kFast, false, false},
      {-8, kFast, false, false},   {7.6, kFast, true, false},    {-7.5, kFast, false, true},
      {1, kNormal, false, false},  {-2.5, kNormal, false, true}, {8, kNormal, true, false},
      {-6, kSlow, false, false},
  };
  for (const Case& c : cases) {
    Receiver rx(Clean(c.speed, c.turbo, c.lsb, c.steps));
    const std::string name = "speed " + std::to_string(c.speed) + (c.turbo ? " turbo" : "") +
                             (c.lsb ? " lsb " : " ") + std::to_string(c.steps) + " steps";
    EXPECT_EQ(rx.Run(text), text) << name;
    EXPECT_TRUE(rx.decoder.Locked()) << name;
    EXPECT_NEAR(rx.decoder.SignalCentreSteps(), c.steps, 0.1) << name;
  }
}

TEST(SequenceDecoder, ReadsPastASteadyCarrierInsideTheSignal) {
  // A carrier ten times the signal's power on a tone, between two tones
  // (where the symbol window's sidelobes put some of it on every tone), on
  // the centre tone and just beside the tone set, with the signal off tune;
  // in noise, and clean.
  const std::string text = "THE QUICK BROWN FOX 0123456789 CQ_@";
  struct Case {
    double signalSteps, carrierSteps;
    std::optional<double> snrDb;
  };
  const Case cases[] = {{0, 3, -10.0}, {0, -2.5, -10.0},        {0, 2.5, std::nullopt},
                        {0, 0, -10.0}, {2.3, 2.3 - 8.6, -10.0}, {-3, 1, -10.0}};
  for (const Case& c : cases) {
    Signal sig = Clean(kFast, false, false, c.signalSteps);
    sig.snrDb = c.snrDb;
    sig.carrierSteps = c.carrierSteps;
    sig.carrierDb = 10.0;
    Receiver rx(sig);
    const std::string name = "signal at " + std::to_string(c.signalSteps) + ", carrier at " +
                             std::to_string(c.carrierSteps) + (c.snrDb ? " in noise" : " clean");
    EXPECT_EQ(rx.Run(text), text) << name;
    EXPECT_EQ(rx.decoder.Carriers(), 1) << name;
    EXPECT_NEAR(rx.decoder.SignalCentreSteps(), c.signalSteps, 0.1) << name;
  }
}

TEST(SequenceDecoder, FollowsASoundCardClockOffBy500Ppm) {
  // Long enough for the symbols to slip by two hops of timing against the
  // receiver's, and off tune by a few steps as well.
  std::string text;
  for (int i = 0; text.size() < 120; ++i) text += "CQ DE ZERUN " + std::to_string(i) + " ";
  for (double ppm : {500.0, -500.0}) {
    Signal sig = Clean(kFast, false, false, 3.3);
    sig.clockPpm = ppm;
    Receiver rx(sig);
    EXPECT_EQ(rx.Run(text), text) << ppm << " ppm";
  }
  Signal sig = Clean(kNormal, false, true, -1.2);
  sig.clockPpm = 500.0;
  Receiver rx(sig);
  EXPECT_EQ(rx.Run(text.substr(0, 40)), text.substr(0, 40)) << "normal";
}

TEST(SequenceDecoder, FollowsADriftingTransmitterAndTellsItsRate) {
  // Drift in tone steps a symbol, the same figure at every speed (0.1 is
  // 8 Hz a minute at Fast, 0.125 Hz a minute at Normal, 0.002 at Slow), up
  // and down, in Turbo and on the lower sideband, starting off tune. The
  // rate told is within a tenth of the drift.
  const std::string text = "CQ DE ZR7DF ZR7DF K";
  struct Case {
    int speed;
    bool turbo, lsb;
    double offsetSteps, drift;
  };
  const Case cases[] = {
      {kFast, false, false, 0, 0.1},     {kFast, false, false, 2, -0.1},
      {kFast, false, true, -3, 0.25},    {kFast, false, false, 4, -0.25},
      {kFast, true, false, -2, 0.125},   {kFast, false, false, 0, 0.025},
      {kNormal, false, false, 1, 0.1},   {kNormal, true, true, 0, -0.1},
      {kNormal, false, false, -4, 0.25}, {kSlow, false, false, 0, -0.1},
  };
  for (const Case& c : cases) {
    Signal sig = Clean(c.speed, c.turbo, c.lsb, c.offsetSteps);
    sig.driftStepsPerSymbol = c.drift;
    Receiver rx(sig);
    const std::string name = "speed " + std::to_string(c.speed) + (c.turbo ? " turbo" : "") +
                             (c.lsb ? " lsb " : " ") + std::to_string(c.drift) + " steps a symbol";
    EXPECT_EQ(rx.Run(c.speed == kSlow ? text.substr(0, 8) : text),
              c.speed == kSlow ? text.substr(0, 8) : text)
        << name;
    const std::optional<double> drift = rx.decoder.DriftStepsPerSymbol();
    ASSERT_TRUE(drift.has_value()) << name;
    EXPECT_NEAR(*drift, c.drift, 0.1 * std::fabs(c.drift)) << name;
  }
  // A long call that starts 8 steps below the centre and drifts 16 Hz a
  // minute to 17 steps above it: its window stays off the grid centre the
  // whole way, and the grid goes further than the signal.
  const std::string longText = "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789 CQ DE";
  Signal far = Clean(kFast, false, false, -8);
  far.driftStepsPerSymbol = 0.2;
  Receiver farRx(far);
  EXPECT_EQ(farRx.Run(longText), longText);
  // A steady transmitter is told as steady.
  Receiver rx(Clean(kFast, false, false, 1.5));
  ASSERT_EQ(rx.Run(text), text);
  ASSERT_TRUE(rx.decoder.DriftStepsPerSymbol().has_value());
  EXPECT_NEAR(*rx.decoder.DriftStepsPerSymbol(), 0.0, 0.003);
}

TEST(SequenceDecoder, ReadsThroughNoiseTheNativeDecoderLosesCharactersIn) {
  // Fast at -21 dB in 2500 Hz: about 1 % character errors for the native
  // decoder; this decoder reads it whole.
  const std::string text = "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789 CQ DE ZERUN";
  Signal sig;
  sig.snrDb = -21.0;
  sig.seed = 11;
  Receiver rx(sig);
  EXPECT_EQ(rx.Run(text), text);
}

TEST(SequenceDecoder, ResetForgetsTheLastReception) {
  // The first reception leads the track 16 steps up, with a steep rate and
  // drift points. The second, after a reset, is a steady call 3 steps down
  // after a minute of noise: out of reach of a track kept or moved on at a
  // rate kept, told drifting on points kept.
  Signal drifting = Clean(kFast, false, false, 4);
  drifting.driftStepsPerSymbol = 0.3;
  drifting.snrDb = -10.0;
  Receiver rx(drifting);
  const std::string first = "CQ DE ZR7DF ZR7DF K";
  ASSERT_EQ(rx.Run(first), first);
  ASSERT_TRUE(rx.decoder.DriftStepsPerSymbol().has_value());
  rx.decoder.Reset(false);
  rx.settled.clear();
  rx.tentative.clear();
  rx.followed = 0;
  rx.rateMistold = 0;
  rx.signal = Clean(kFast, false, false, -3);
  rx.signal.snrDb = -10.0;
  rx.signal.seed = 2;
  const std::string second = "/QRL? DE ZS6XYZ";  // tones at both ends of the set first
  std::vector<int16_t> audio = rx.Quiet(60, 4);
  const std::vector<int16_t> call = rx.Audio(second);
  audio.insert(audio.end(), call.begin(), call.end());
  const std::string got = rx.Feed(audio);
  EXPECT_NE(got.find(second), std::string::npos) << got;
  EXPECT_NEAR(rx.decoder.SignalCentreSteps(), -3.0, 0.1);
  EXPECT_EQ(rx.rateMistold, 0);
  ASSERT_TRUE(rx.decoder.DriftStepsPerSymbol().has_value());
  EXPECT_NEAR(*rx.decoder.DriftStepsPerSymbol(), 0.0, 0.003);
}

// The rate is told once the signal has been followed for a dozen symbols,
// never before; in noise; at the steepest slope the decoder seeks, either
// way, and beyond it upwards, where the track is moved onto the line at
// once.
TEST(SequenceDecoder, TellsADriftOnceFollowedInNoiseAndUpToItsReach) {
  const std::string text = "CQ DE ZR7DF ZR7DF K";
  struct Case {
    bool turbo;
    std::optional<double> snrDb;
    double offsetSteps, drift;
  };
  const Case cases[] = {
      {false, -18.0, 1, 0.1},        {false, -18.0, 1, -0.2},        {true, -15.0, -2, 0.15},
      {false, std::nullopt, 0, 0.3}, {false, std::nullopt, 3, -0.3}, {false, std::nullopt, 1, 0.4},
  };
  for (const Case& c : cases) {
    Signal sig = Clean(kFast, c.turbo, false, c.offsetSteps);
    sig.snrDb = c.snrDb;
    sig.seed = 3;
    sig.driftStepsPerSymbol = c.drift;
    Receiver rx(sig);
    const std::string name = std::to_string(c.drift) + " steps a symbol" +
                             (c.turbo ? " turbo" : "") + (c.snrDb ? " in noise" : "");
    EXPECT_EQ(rx.Run(text), text) << name;
    EXPECT_EQ(rx.rateMistold, 0) << name;
    ASSERT_TRUE(rx.decoder.DriftStepsPerSymbol().has_value()) << name;
    EXPECT_NEAR(*rx.decoder.DriftStepsPerSymbol(), c.drift, 0.1 * std::fabs(c.drift)) << name;
  }
}

// A steady call after a drifting one on the same channel, with no reset in
// between (a channel pinned at the tuned centre receives whoever calls
// next): today the grid keeps the drifting call's window and frame, so a
// call where the last one ended is read a step off, its first characters
// wrong, and one back near the centre, 16 steps from where the grid was
// led, is not read at all.
TEST(SequenceDecoder, DISABLED_ASteadyCallAfterADriftingOneIsReadAsIfAlone) {
  const std::string first = "CQ DE ZR7DF ZR7DF K";
  const std::string second = "QRL? DE ZS6XYZ ZS6XYZ";
  const double firstEnd = 0.2 * static_cast<double>(2 * first.size() + 3);
  for (const double at : {firstEnd, -3.0}) {
    Signal drifting = Clean(kFast, false, false, 0);
    drifting.driftStepsPerSymbol = 0.2;
    drifting.snrDb = -12.0;
    Receiver rx(drifting);
    std::vector<int16_t> audio = rx.Audio(first);
    const std::vector<int16_t> pause = rx.Quiet(40, 9);
    audio.insert(audio.end(), pause.begin(), pause.end());
    rx.signal = Clean(kFast, false, false, at);
    rx.signal.snrDb = -12.0;
    rx.signal.seed = 5;
    const std::vector<int16_t> call = rx.Audio(second);
    audio.insert(audio.end(), call.begin(), call.end());
    const std::string got = rx.Feed(audio);
    EXPECT_NE(got.find(second), std::string::npos) << at << " steps: " << got;
    EXPECT_NEAR(rx.decoder.SignalCentreSteps(), at, 0.1);
  }
}

TEST(SequenceDecoder, RewritesNeverLoseOrRepeatACharacterOnScreenOrInTheLog) {
  // A weak signal, so that later symbols change tentative characters; long
  // enough to wrap rows and scroll the screen. The screen must show the
  // settled text and the tentative tail after every output (checked in
  // Take), and the log must hold exactly the settled text after the trigger.
  ScratchDir dir;
  RecorderView view;
  const std::string log = dir / "Zerun.log";
  TOutScreen screen(view, log);
  screen.SetTriggerText("DE ZERUN");

  std::string text = "CQ DE ZERUN ";
  for (int i = 0; text.size() < 560; ++i) text += "PSE K 73 <" + std::to_string(i) + "> ";
  Signal sig;
  sig.snrDb = -24.5;
  sig.seed = 4;
  Receiver rx(sig);
  const std::string got = rx.Run(text, &screen, &view);
  screen.CloseLog();

  EXPECT_GT(rx.rewrites, 0) << "the signal is too clean to exercise the rewrite";
  EXPECT_GE(view.scrolled.size(), 1u);
  EXPECT_EQ(view.Text(), got);
  EXPECT_TRUE(screen.Tail().empty());
  // Near the goal of the decoder, a few errors at most.
  EXPECT_GT(got.size(), text.size() - 10);

  const size_t trigger = got.find("DE ZERUN");
  ASSERT_NE(trigger, std::string::npos) << got;
  std::string logged = test::ReadFile(log);
  const size_t body = logged.find("by DE ZERUN\n\n");
  ASSERT_NE(body, std::string::npos) << logged;
  logged = logged.substr(body + 13);
  std::erase(logged, '\n');  // the screen's line breaks
  EXPECT_EQ(logged, got.substr(trigger));
}

TEST(OutScreen, TentativeTextIsShownButNeverLoggedOrMatched) {
  ScratchDir dir;
  RecorderView view;
  const std::string log = dir / "Zerun.log";
  TOutScreen screen(view, log);
  screen.SetTriggerText("AB");

  screen.ReplaceTail("", "AB");  // tentative: no capture yet
  EXPECT_FALSE(screen.Capturing());
  EXPECT_EQ(view.rows[0], "AB");
  screen.ReplaceTail("", "AC");  // rewritten before it settled
  EXPECT_EQ(view.rows[0], "AC");
  screen.ReplaceTail("AB", "X");  // settled differently after all
  EXPECT_TRUE(screen.Capturing());
  EXPECT_EQ(view.rows[0], "ABX");
  // Another decoder's character makes the tail plain text.
  screen.PutChar('Y');
  screen.ReplaceTail("Z", "");
  EXPECT_EQ(view.rows[0], "ABXYZ");
  screen.CloseLog();
  const std::string logged = test::ReadFile(log);
  EXPECT_EQ(logged.substr(logged.size() - 4), "ABYZ");
}

}  // namespace
}  // namespace zerun
