// The carrier notch on its own, on spectra made to order, and in front of the
// native decoder's peak search on a real signal through the real front end.
#include "rx/carrier_notch.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/nco.h"
#include "core/station_state.h"
#include "rx/front_end.h"
#include "rx/native_decoder.h"
#include "rx/spectrum.h"
#include "tx/tone_encoder.h"

namespace zerun {
namespace {

TEST(CarrierNotch, TakesOutASteadyBinAndKeepsAToneOnTopOfIt) {
  // Noise of mean 2 per bin, a carrier at bin 100 of 40 times the noise, a
  // tone of 30 times the noise that moves every symbol over bins 94..142
  // (three bins a step) and lands on the carrier every 17th symbol.
  constexpr int kBins = 257, kPerSymbol = 4;
  CarrierNotch notch(kBins, kPerSymbol);
  std::mt19937 rng(7);
  std::exponential_distribution<float> noise(0.5f);
  std::vector<float> power(kBins);
  int toneOnCarrier = 0;
  for (int symbol = 0; symbol < 60; ++symbol) {
    const int tone = 94 + 3 * ((symbol * 7) % 17);  // 100 when symbol * 7 % 17 == 2
    for (int b = 0; b < kPerSymbol; ++b) {
      for (float& p : power) p = noise(rng);
      // Carrier and tone add with a phase that changes from symbol to symbol.
      const double phase = 2.0 * M_PI * ((symbol * 0.37) - std::floor(symbol * 0.37));
      const std::complex<double> carrier = std::sqrt(80.0),
                                 toneAmp = std::polar(std::sqrt(60.0), phase);
      power[100] += static_cast<float>(std::norm(carrier + (tone == 100 ? toneAmp : 0.0)));
      if (tone != 100) power[tone] += 60.0f;
      const std::vector<float> before = power;
      notch.ApplyToPowers(power.data(), kBins);
      if (!notch.IsCarrier(100)) {
        // Only until enough symbols have been seen, and nothing changed.
        ASSERT_LT(symbol, CarrierNotch::kMinSnapshots) << symbol;
        EXPECT_EQ(power, before);
        continue;
      }
      EXPECT_EQ(notch.CarrierBins(), 1) << symbol;
      // Every other bin as it was; the tone's peak where it is.
      float othersMax = 0.0f;
      for (int k = 0; k < kBins; ++k) {
        if (k == 100) continue;
        ASSERT_EQ(power[k], before[k]) << k;
        othersMax = std::max(othersMax, before[k]);
      }
      if (tone == 100) {
        // The tone on the carrier changes its power by far more than noise
        // could: it still stands out.
        ++toneOnCarrier;
        EXPECT_GT(power[100], 10.0f) << symbol;
      } else {
        // The carrier alone sinks below the tone elsewhere.
        EXPECT_LT(power[100], othersMax) << symbol;
      }
    }
  }
  EXPECT_GT(toneOnCarrier, 0);
  notch.Reset();
  EXPECT_FALSE(notch.IsCarrier(100));
}

TEST(CarrierNotch, NoiseAndAStrongMovingSignalAreNoCarrier) {
  constexpr int kBins = 257;
  CarrierNotch notch(kBins, 1);
  std::mt19937 rng(3);
  std::exponential_distribution<float> noise(1.0f);
  std::vector<float> power(kBins);
  for (int symbol = 0; symbol < 400; ++symbol) {
    // A tone 1000 times the noise with sidelobes far above it on every bin
    // near, moving every symbol as the signal does.
    const int tone = 104 + 3 * ((symbol * 5) % 17);
    for (int k = 0; k < kBins; ++k) {
      const double d = std::abs(k - tone) + 0.5;
      power[k] = noise(rng) + static_cast<float>(1000.0 / (d * d * 10.0));
    }
    notch.ApplyToPowers(power.data(), kBins);
    ASSERT_EQ(notch.CarrierBins(), 0) << symbol;
  }
}

// The native decoder's chain as the station runs it: front end, spectrum and
// peak search (through the notch when it is on), native decoder.
std::string NativeThrough(const std::vector<int16_t>& audio, bool notchOn) {
  StationState st;
  st.SpeedSel = kFast;
  st.SetSpeedParameters();
  const SpeedParams speed = Derive(kFast, false);
  RxFrontEnd fe(std::make_shared<Nco>(std::make_shared<CosTable>()));
  fe.Configure(speed);
  fe.SetMixHz(st.DisplayLowHz);
  Spectrum spectrum(fe);
  NativeDecoder native;
  native.Configure(speed);
  native.Restart();
  CarrierNotch notch(kWaterfallWidth, speed.peakHistLen);
  std::string text;
  uint8_t row[kWaterfallWidth];
  for (size_t at = 0; at + st.BlockLen <= audio.size(); at += st.BlockLen) {
    fe.ProcessInputBlock(audio.data() + at);
    const int p = spectrum.DrawWaterfallLine(row, notchOn ? &notch : nullptr);
    const int c = native.DecodeNative(p, false);
    if (c >= 0) text.push_back(static_cast<char>(c));
  }
  return text;
}

TEST(CarrierNotch, TheNativeDecoderReadsPastACarrierWithIt) {
  const std::string text = "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789";
  const double step = 3 * 11025.0 / 512 / 32;
  // Carriers off the bin grid spread over the bins beside them (between tones
  // onto the tones either side); one on a tone hides the tone's power.
  const struct {
    double steps;  // above the centre
    double db;     // over the signal
  } carriers[] = {{1.5, 0.0}, {2.5, 10.0}, {3.0, 10.0}};
  for (const auto& c : carriers) {
    SCOPED_TRACE(testing::Message() << c.steps << " steps, " << c.db << " dB");
    AudioOptions opt;
    opt.speedSel = kFast;
    opt.snrDb = -12.0;
    opt.carrierHz = 800.0 + c.steps * step;
    opt.carrierDb = c.db;
    opt.amplitude = AmplitudeForSnr(*opt.snrDb, opt.carrierDb);
    const auto audio = SynthesizeTones(ToneSequence(text, false, 2), opt).samples;
    // The first characters go by before the carrier is known (four symbols).
    const std::string with = NativeThrough(audio, true);
    const size_t tail = text.size() - 4;
    ASSERT_GE(with.size(), tail) << with;
    EXPECT_EQ(with.substr(with.size() - tail), text.substr(4));
    EXPECT_EQ(NativeThrough(audio, false).find("LAZY DOG"), std::string::npos)
        << "the carrier should hurt without the notch";
  }
  // Off (no carrier), the notch changes nothing.
  AudioOptions opt;
  opt.speedSel = kFast;
  opt.snrDb = -12.0;
  opt.amplitude = AmplitudeForSnr(*opt.snrDb, 0.0);
  const auto clean = SynthesizeTones(ToneSequence(text, false, 2), opt).samples;
  EXPECT_EQ(NativeThrough(clean, true), NativeThrough(clean, false));
}

}  // namespace
}  // namespace zerun
