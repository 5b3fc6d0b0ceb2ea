// One receive channel on bands of known signals, fed block by block through
// a mixer and decimator centred on it as the band monitor feeds its chains:
// each character stamped with the input sample it was sent at, the centre,
// idle tone and SNR it tells, and the tail that only the end of the input
// settles.
#include "rx/receive_channel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "band_audio.h"
#include "core/nco.h"
#include "core/station_limits.h"
#include "rx/front_end.h"

namespace zerun {
namespace {

// A channel with the front end of its speed mixed to its centre.
struct ChannelRig {
  ChannelRig(const ChannelValues& values, int64_t born)
      : channel(values),
        frontEnd(std::make_shared<Nco>(std::make_shared<CosTable>())),
        speed(Derive(values.speedSel, false)) {
    frontEnd.Configure(speed);
    frontEnd.SetMixHz(static_cast<float>(
        values.centreHz - (kWaterfallWidth / 2) * static_cast<double>(speed.binWidthHz)));
    channel.Restart(born);
  }

  // Feeds the whole blocks of audio from sample `from` up to `to`; what
  // settles is kept in chars.
  void Feed(const std::vector<int16_t>& audio, size_t from = 0, size_t to = SIZE_MAX) {
    to = std::min(to, audio.size());
    for (size_t at = from; at + static_cast<size_t>(speed.blockLen) <= to;
         at += static_cast<size_t>(speed.blockLen)) {
      frontEnd.ProcessInputBlock(audio.data() + at);
      channel.Process(frontEnd.LastDecimated(), frontEnd.DecimBlockLen());
      for (const ChannelChar& c : channel.TakeSettled()) chars.push_back(c);
    }
  }
  std::string Text() const {
    std::string t;
    for (const ChannelChar& c : chars) t += c.c;
    return t;
  }

  ReceiveChannel channel;
  RxFrontEnd frontEnd;
  SpeedParams speed;
  std::vector<ChannelChar> chars;
};

struct Call {
  const char* name;
  int speedSel;
  bool turbo, lsb;
  double offsetSteps;  // the call's centre from the channel's
  double snrDb;
};

// The band of one call: its centre, its start (s) and its text.
std::vector<int16_t> CallBand(const Call& c, double centreHz, double start, const std::string& text,
                              double seconds) {
  static const char* const kSpeeds[] = {"slow", "normal", "fast"};
  char line[160];
  std::snprintf(line, sizeof line, "seconds %.1f\nseed 4\nsignal %s %s %s %.3f %.1f %.1f 0 %s\n",
                seconds, kSpeeds[c.speedSel], c.turbo ? "turbo" : "-", c.lsb ? "lsb" : "usb",
                centreHz, c.snrDb, start, text.c_str());
  return test::MakeBandAudio(line).samples;
}

// A call after a stretch of noise: read whole, each character at the input
// sample its first tone was sent at (the channel's times counted from the
// sample its reception began at), through the squelch; its centre, its
// idle tone and its SNR as sent.
TEST(ReceiveChannel, ACallIsReadAtItsTimesCentreAndSnr) {
  const std::string text = "CQ DE ZR1ABC";
  const Call calls[] = {
      {"fast", kFast, false, false, 2.3, -10},
      {"fast turbo lsb", kFast, true, true, -1.6, -8},
      {"normal", kNormal, false, false, 0.4, -18},
  };
  for (const Call& c : calls) {
    SCOPED_TRACE(c.name);
    const ChannelValues values{c.speedSel, c.turbo, c.lsb, 1000.0};
    const double centreHz = values.centreHz + c.offsetSteps * values.StepHz();
    const int64_t symbol = values.SymbolSamples();
    const double start = 7.5 * static_cast<double>(symbol) / kSampleRate;
    const double seconds =
        (static_cast<double>((2 * text.size() + 3 + 20) * symbol)) / kSampleRate + start;
    const int64_t born = 5'000'000;  // the reception began there in the input
    ChannelRig rig(values, born);
    const std::vector<int16_t> band = CallBand(c, centreHz, start, text, seconds);
    // Up to a few symbols after the call's end, while it is followed.
    const size_t end = static_cast<size_t>(std::llround(start * kSampleRate) +
                                           static_cast<int64_t>(2 * text.size() + 6) * symbol);
    rig.Feed(band, 0, end);
    EXPECT_TRUE(rig.channel.Locked());
    const double step = values.StepHz();
    EXPECT_NEAR(rig.channel.SignalHz(), centreHz, 0.1 * step);
    rig.Feed(band, end / static_cast<size_t>(rig.speed.blockLen) * rig.speed.blockLen);
    rig.channel.Flush();
    for (const ChannelChar& ch : rig.channel.TakeSettled()) rig.chars.push_back(ch);

    // Noise before and after the call may read as a character or two; the
    // call's own are found by their times.
    const int64_t first = born + static_cast<int64_t>(std::llround(start * kSampleRate)) + symbol;
    std::string read;
    for (const ChannelChar& ch : rig.chars) {
      const double k = static_cast<double>(ch.at - first) / static_cast<double>(2 * symbol);
      if (k < -0.5 || k > static_cast<double>(text.size()) - 0.5) continue;
      const size_t i = static_cast<size_t>(std::lround(k));
      EXPECT_NEAR(ch.at, first + static_cast<int64_t>(2 * i) * symbol, symbol / 8)
          << "character " << i << " '" << ch.c << "'";
      EXPECT_TRUE(ch.passed) << "character " << i << " '" << ch.c << "'";
      read += ch.c;
    }
    EXPECT_EQ(read, text) << rig.Text();

    std::vector<ChannelChar> call;
    for (const ChannelChar& ch : rig.chars)
      if (ch.at >= first - symbol && ch.at < first + static_cast<int64_t>(2 * text.size()) * symbol)
        call.push_back(ch);
    for (double hz : rig.channel.CentresInWindowNow(call)) EXPECT_NEAR(hz, centreHz, 0.1 * step);
    const std::vector<double> idle = rig.channel.TakeIdle();
    ASSERT_FALSE(idle.empty());
    EXPECT_NEAR(idle.back(), centreHz, 0.1 * step);
    EXPECT_NEAR(rig.channel.SnrDb(), c.snrDb, 1.5);
    EXPECT_NEAR(rig.channel.DriftSteps(), 0.0, 0.01);
  }
}

// Input that ends with a call: its last characters are tentative, or not
// yet read (a symbol is read two symbols late), until the end is told; the
// flush settles them at their times, and nothing is left to settle after
// it. A restart forgets the reception.
TEST(ReceiveChannel, TheEndOfTheInputSettlesTheTail) {
  const std::string text = "TEST DE ZR2LIVE";
  const Call c{"fast", kFast, false, false, -0.7, -6};
  const ChannelValues values{kFast, false, false, 1500.0};
  const int64_t symbol = values.SymbolSamples();
  const double start = 2.0;
  // The band ends with the call's last idle tone.
  const double seconds = start + static_cast<double>((2 * text.size() + 3) * symbol) / kSampleRate;
  ChannelRig rig(values, 0);
  rig.Feed(CallBand(c, values.centreHz + c.offsetSteps * values.StepHz(), start, text, seconds));
  const std::string settled = rig.Text();
  const std::string tail = rig.channel.Tentative();
  ASSERT_FALSE(tail.empty());
  ASSERT_LT(settled.size() + tail.size(), text.size());
  EXPECT_EQ(settled + tail, text.substr(0, settled.size() + tail.size()));
  EXPECT_TRUE(rig.channel.Flush());
  EXPECT_EQ(rig.channel.Tentative(), "");
  const std::vector<ChannelChar> flushed = rig.channel.TakeSettled();
  ASSERT_EQ(flushed.size(), text.size() - settled.size());
  const int64_t first = static_cast<int64_t>(start * kSampleRate) + symbol;
  for (size_t i = 0; i < flushed.size(); ++i) {
    const size_t k = settled.size() + i;
    EXPECT_EQ(flushed[i].c, text[k]);
    EXPECT_NEAR(flushed[i].at, first + static_cast<int64_t>(2 * k) * symbol, symbol / 8) << k;
  }
  EXPECT_FALSE(rig.channel.Flush());
  EXPECT_TRUE(rig.channel.TakeSettled().empty());

  rig.channel.Restart(123);
  EXPECT_EQ(rig.channel.Symbols(), 0);
  EXPECT_FALSE(rig.channel.Locked());
  EXPECT_EQ(rig.channel.LockedBits(), 0u);
  EXPECT_TRUE(rig.channel.TakeIdle().empty());
  EXPECT_EQ(rig.channel.SnrDb(), -99.0);
}

}  // namespace
}  // namespace zerun
