// The symbol detectors of the band monitor on bands long enough for them to
// decide: at Slow a transform every 24 s of the last 95 s, the statistic
// over four and over eight of its symbols (eight take 12.7 minutes), so a
// band of noise and carriers must run for minutes before it can give a
// false alarm at all.
#include "rx/symbol_finder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "band_audio.h"
#include "core/speed_params.h"
#include "core/tone_code.h"
#include "tx/tone_encoder.h"

namespace zerun {
namespace {

struct Detection {
  int64_t transforms = 0;
  double loudest4 = 0, loudest8 = 0;  // the largest statistics over their thresholds
  struct Named {
    double at;                                // s
    std::vector<SymbolCandidate> candidates;  // surest first
  };
  std::vector<Named> named;  // the transforms that named any
};

// Feeds a band in blocks of the monitor's step and looks at every transform.
Detection Detect(int speedSel, const std::vector<int16_t>& band) {
  SymbolFinder finder(speedSel, 200, 3000);
  Detection run;
  constexpr size_t kBlock = 2048;
  for (size_t at = 0; at + kBlock <= band.size(); at += kBlock) {
    if (!finder.Add(band.data() + at, kBlock)) continue;
    run.loudest4 = std::max(run.loudest4, finder.Loudest(4));
    run.loudest8 = std::max(run.loudest8, finder.Loudest(8));
    std::vector<SymbolCandidate> c = finder.Candidates();
    if (!c.empty())
      run.named.push_back({static_cast<double>(at + kBlock) / kSampleRate, std::move(c)});
  }
  run.transforms = finder.Transforms();
  return run;
}

// Fourteen minutes of noise with a strong carrier and a weak one (between
// tone steps, and on a bin): neither detector names anything, at Slow long
// enough for the statistic over eight symbols to be taken several times.
TEST(SymbolFinder, NoiseAndCarriersAreNeverNamed) {
  const std::vector<int16_t> band =
      test::MakeBandAudio("seconds 840\nseed 11\ncarrier 1000.3 10\ncarrier 1520 -10\n").samples;
  for (const int speed : {kSlow, kNormal}) {
    SCOPED_TRACE(SpeedName(speed));
    const Detection run = Detect(speed, band);
    EXPECT_GE(run.transforms, speed == kSlow ? 32 : 270);
    EXPECT_GT(run.loudest8, 0.0) << "the statistic over eight symbols was never taken";
    EXPECT_LT(run.loudest4, 1.0);
    EXPECT_LT(run.loudest8, 1.0);
    for (const Detection::Named& n : run.named)
      ADD_FAILURE() << n.candidates[0].hz << " Hz named at " << n.at << " s";
  }
}

// A weak Slow call in the same band: named within nine of its symbols; a
// trial at the surest centre named (its window 8 steps either way of it)
// holds every tone the call sent in the symbols the statistic took, one at
// any other centre named holds some of them; the carriers are never named.
TEST(SymbolFinder, AWeakSlowCallIsNamedWhereATrialHoldsItsTones) {
  const std::string text = "TEST DE ZR1";
  const double centre = 1200.2, start = 20.0;
  const std::vector<int16_t> band =
      test::MakeBandAudio(
          "seconds 840\nseed 11\ncarrier 1000.3 10\ncarrier 1520 -10\n"
          "signal slow - usb 1200.2 -32 20 0 " +
          text + "\n")
          .samples;
  const Detection run = Detect(kSlow, band);
  const double step = ToneStepHz(Derive(kSlow, false));
  const double symbol = static_cast<double>(ChannelValues{kSlow}.SymbolSamples()) / kSampleRate;
  std::string error;
  const std::vector<int> tones = ToneSequence(*TransmitText(text, &error), false, 2);
  ASSERT_FALSE(run.named.empty());
  EXPECT_LE(run.named.front().at, start + 9 * symbol);
  for (const Detection::Named& n : run.named) {
    for (size_t k = 0; k < n.candidates.size(); ++k) {
      const SymbolCandidate& c = n.candidates[k];
      // The call's symbols (at least half of each) within those the
      // statistic took.
      const double from = n.at - c.symbols * symbol;
      int held = 0, sent = 0;
      for (size_t i = 0; i < tones.size(); ++i) {
        const double middle = start + (static_cast<double>(i) + 0.5) * symbol;
        if (middle < from || middle > n.at) continue;
        ++sent;
        held += std::fabs(centre + (tones[i] - kCentreTone) * step - c.hz) <= 8.5 * step;
      }
      if (k == 0) {
        EXPECT_EQ(held, sent) << c.hz << " Hz at " << n.at << " s";
      } else {
        EXPECT_GT(held, 0) << c.hz << " Hz at " << n.at << " s";
      }
    }
  }
}

}  // namespace
}  // namespace zerun
