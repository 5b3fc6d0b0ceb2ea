// The band monitor's engine on generated audio, block by block as the
// processing thread feeds it: two stations found and read with their
// speeds and sidebands, news in order, the same text whatever the block
// size, and nothing from noise.
#include "rx/band_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <regex>

#include "band_audio.h"
#include "core/speed_params.h"
#include "rx/signal_survey.h"
#include "rx/text_score.h"
#include "tx/tone_encoder.h"

namespace zerun {
namespace {

// Two stations at -12 dB SNR in 2500 Hz: Fast at 700 Hz on the upper
// sideband, Fast Turbo at 1500 Hz on the lower.
std::vector<int16_t> TwoStations() {
  return test::MakeBandAudio(
             "seconds 80\nseed 7\n"
             "signal fast - usb 700 -12 1 0 CQ DE ZR1ABC K\n"
             "signal fast turbo lsb 1500 -12 1 0 QRL? DE ZS6XYZ ZS6XYZ\n")
      .samples;
}

struct Read {
  std::string text;
  double freq = 0;  // of its last piece of text
  bool turbo = false, lsb = false;
  std::string kinds;  // f(ound), t(ext), g(one) in the order told
};

std::map<int, Read> Decode(const std::vector<int16_t>& audio, int block) {
  BandDecoder band{BandOptions{}};
  std::vector<BandNews> news;
  for (size_t i = 0; i < audio.size(); i += static_cast<size_t>(block))
    band.Process(audio.data() + i, static_cast<int>(std::min<size_t>(block, audio.size() - i)),
                 &news);
  band.Flush(&news);
  std::map<int, Read> read;
  for (const BandNews& n : news) {
    Read& r = read[n.signal];
    r.text += n.text;
    if (n.kind == BandNews::kText) r.freq = n.freqHz;
    r.turbo = n.turbo;
    r.lsb = n.lsb;
    r.kinds += "ftg"[n.kind];
  }
  return read;
}

TEST(BandDecoder, FindsAndReadsTwoStationsWhateverTheBlockSize) {
  const std::vector<int16_t> audio = TwoStations();
  const std::map<int, Read> whole = Decode(audio, 2048);
  ASSERT_EQ(whole.size(), 2u);
  for (const auto& [n, r] : whole) {
    EXPECT_TRUE(std::regex_match(r.kinds, std::regex("ft+g"))) << r.kinds;
    if (std::fabs(r.freq - 700) < 2.5) {
      EXPECT_NE(r.text.find("CQ DE ZR1ABC K"), std::string::npos) << r.text;
      EXPECT_FALSE(r.turbo);
      EXPECT_FALSE(r.lsb);
    } else {
      EXPECT_NEAR(r.freq, 1500, 2.5);
      EXPECT_NE(r.text.find("QRL? DE ZS6XYZ ZS6XYZ"), std::string::npos) << r.text;
      EXPECT_TRUE(r.turbo);
      EXPECT_TRUE(r.lsb);
    }
  }
  // The processing thread hands over blocks of its speed: the monitor reads
  // the same whatever they are.
  for (int block : {512, 1000}) {
    const std::map<int, Read> other = Decode(audio, block);
    ASSERT_EQ(other.size(), whole.size()) << block;
    for (const auto& [n, r] : whole) EXPECT_EQ(other.at(n).text, r.text) << block;
  }
}

// Live input starts wherever the sound card's first block falls against
// the monitor's steps of 2048 samples, its finder's frames (a hop of 0.74 s)
// and the symbol detectors' transforms: the band of the live test, after
// silence of 0 to 2 s, fed in the station's blocks as they arrive, gives
// every station whole, at its frequency, at each start.
TEST(BandDecoder, FindsEveryStationWhereverLiveInputStarts) {
  const std::vector<int16_t> band =
      test::MakeBandAudio(
          "seconds 75\nseed 3\n"
          "signal fast turbo usb 800 -12 2 0 CQ CQ DE ZR1ABC ZR1ABC K\n"
          "signal fast turbo usb 1500 -14 4 0 QRL? DE ZS6XYZ ZS6XYZ\n"
          "signal fast - usb 2200 -12 0 0 TEST DE ZR2LIVE\n")
          .samples;
  const std::map<double, std::string> want = {{800, "CQ CQ DE ZR1ABC ZR1ABC K"},
                                              {1500, "QRL? DE ZS6XYZ ZS6XYZ"},
                                              {2200, "TEST DE ZR2LIVE"}};
  const int block = Derive(kNormal, false).blockLen;  // listen's station at its default speed
  for (int ms = 0; ms <= 2000; ms += 50) {
    std::vector<int16_t> live(static_cast<size_t>(ms) * kSampleRate / 1000, 0);
    live.insert(live.end(), band.begin(), band.end());
    const std::map<int, Read> read = Decode(live, block);
    for (const auto& [hz, text] : want) {
      const auto heard = std::find_if(read.begin(), read.end(), [&](const auto& r) {
        return std::fabs(r.second.freq - hz) < 2.5;
      });
      if (heard == read.end()) {
        ADD_FAILURE() << hz << " Hz not found after " << ms << " ms of silence";
        continue;
      }
      EXPECT_NE(heard->second.text.find(text), std::string::npos)
          << "after " << ms << " ms: " << heard->second.text;
    }
    EXPECT_EQ(std::count_if(read.begin(), read.end(),
                            [](const auto& r) { return !r.second.text.empty(); }),
              static_cast<std::ptrdiff_t>(want.size()))
        << "after " << ms << " ms";
  }
}

TEST(BandDecoder, NoiseGivesNoNews) {
  std::vector<int16_t> audio(static_cast<size_t>(120 * kSampleRate));
  std::mt19937_64 rng(8);
  std::normal_distribution<double> noise(0.0, 600.0);
  for (int16_t& s : audio) s = static_cast<int16_t>(std::round(noise(rng)));
  EXPECT_TRUE(Decode(audio, 2048).empty());
}

// What a spectrum survey tells of a Fast signal: its SNR in 2500 Hz and its
// width from one estimate, whether its tones stand clear of the noise or
// barely rise above it, and whether the file has noise at all.
TEST(SignalSurvey, SnrAndWidthComeFromOneEstimate) {
  struct Case {
    std::optional<double> snrDb;
    double wantSnr, snrTolerance;
  };
  for (const Case& c : {Case{-20.0, -20.0, 2.0}, Case{-5.0, -5.0, 1.5}, Case{{}, 80.0, 25.0}}) {
    SCOPED_TRACE(c.snrDb ? *c.snrDb : 99.0);
    AudioOptions opt;
    opt.speedSel = kFast;
    opt.centerHz = 1000.0f;
    opt.snrDb = c.snrDb;
    const auto audio =
        SynthesizeTones(ToneSequence("CQ CQ DE ZR1ABC ZR1ABC K", false, 2), opt).samples;
    SignalSurvey survey;
    survey.Add(audio.data(), static_cast<int>(audio.size()));
    const SurveyResult r = survey.Result();
    EXPECT_NEAR(r.snr2500Db, c.wantSnr, c.snrTolerance);
    EXPECT_NEAR(r.peakHz, 1000.0, 3.0);
    // Sixteen tone steps of 2.02 Hz, and the tones' own width.
    EXPECT_GE(r.widthHz, c.snrDb && *c.snrDb < -10 ? 10.0 : 28.0);
    EXPECT_LE(r.widthHz, 45.0);  // the keying spreads each tone a little
    EXPECT_NEAR(survey.SnrAround(1000.0, 20.0), r.snr2500Db, 1.0);
  }
}

// Operating text is told from what noise decodes to, however short the
// text or long the noise around it.
TEST(TextScore, HoldsTextTellsTextFromNoise) {
  std::mt19937_64 rng(3);
  std::uniform_int_distribution<int> code(32, 95);
  auto noise = [&](int n) {
    std::string t;
    for (int i = 0; i < n; ++i) t.push_back(static_cast<char>(code(rng)));
    return t;
  };
  EXPECT_TRUE(HoldsText("CQ K"));
  EXPECT_TRUE(HoldsText(noise(400) + "CQ CQ DE ZR1ABC ZR1ABC K" + noise(400)));
  EXPECT_FALSE(HoldsText("W"));
  EXPECT_FALSE(HoldsText("   "));
  int passed = 0;
  for (int i = 0; i < 200; ++i) passed += HoldsText(noise(i % 2 ? 20 : 800));
  EXPECT_LE(passed, 6);  // about one in a hundred
}

// A short call scores above the reading of it on the wrong sideband (as
// the decoder read them), whose letters alone may score higher; noise
// seldom spells a word.
TEST(TextScore, WordsTellAShortCallFromItsMirror) {
  struct Case {
    const char* call;
    const char* mirror;
  };
  for (const Case& c : {Case{"QRZ ZR2", "AQHOXIM"}, Case{"TEST K", "I;1A?ZC"}}) {
    EXPECT_GT(TextScore(c.call) + WordScore(c.call), TextScore(c.mirror) + WordScore(c.mirror) + 2)
        << c.call;
  }
  EXPECT_EQ(WordScore("K DE"), WordScore("DE"));  // a word of one letter adds nothing
  EXPECT_EQ(WordScore("CQDE QRZX"), 0.0);         // nor do words run together
  std::mt19937_64 rng(5);
  std::uniform_int_distribution<int> code(32, 95);
  std::string noise;
  for (int i = 0; i < 20000; ++i) noise.push_back(static_cast<char>(code(rng)));
  EXPECT_LT(WordScore(noise), 0.01 * static_cast<double>(noise.size()));
}

}  // namespace
}  // namespace zerun
