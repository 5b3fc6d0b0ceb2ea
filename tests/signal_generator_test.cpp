// The signal generator behind `zerun encode`: the impairments a real band
// adds, each checked on the audio it writes.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "core/speed_params.h"
#include "tx/tone_encoder.h"

namespace zerun {
namespace {

// |sum x[n] e^{-j 2 pi f n / rate}| / N: half the amplitude of a tone at f.
double Magnitude(const std::vector<int16_t>& x, double hz) {
  std::complex<double> sum;
  const std::complex<double> step = std::polar(1.0, -2.0 * M_PI * hz / kSampleRate);
  std::complex<double> w = 1.0;
  for (int16_t v : x) {
    sum += static_cast<double>(v) * w;
    w *= step;
  }
  return std::abs(sum) / static_cast<double>(x.size());
}

// The strongest frequency within +-1 Hz of hz, to a hundredth of a Hz.
double PeakNear(const std::vector<int16_t>& x, double hz) {
  double best = hz, top = -1.0;
  for (double f = hz - 1.0; f <= hz + 1.0; f += 0.01) {
    const double m = Magnitude(x, f);
    if (m > top) {
      top = m;
      best = f;
    }
  }
  return best;
}

AudioOptions Idle() {
  AudioOptions opt;
  opt.speedSel = kFast;
  return opt;
}

TEST(SignalGenerator, AFastClockRaisesTheTonesAndShortensTheSymbols) {
  // The start tone and two idle ticks: the centre tone alone.
  const std::vector<int> tones = ToneSequence("", false, 2);
  const AudioResult plain = SynthesizeTones(tones, Idle());
  for (double ppm : {500.0, -500.0}) {
    AudioOptions opt = Idle();
    opt.clockPpm = ppm;
    const AudioResult fast = SynthesizeTones(tones, opt);
    const double ratio = static_cast<double>(fast.samples.size()) / plain.samples.size();
    EXPECT_NEAR(ratio, 1.0 / (1.0 + ppm * 1e-6), 256.0 / plain.samples.size()) << ppm;
    EXPECT_NEAR(PeakNear(fast.samples, 800.0), 800.0 * (1.0 + ppm * 1e-6), 0.02) << ppm;
  }
  EXPECT_NEAR(PeakNear(plain.samples, 800.0), 800.0, 0.02);
}

TEST(SignalGenerator, CarrierFadingAndCrashes) {
  const std::vector<int> tones = ToneSequence("", false, 2);
  AudioOptions opt = Idle();
  opt.carrierHz = 805.0;
  opt.carrierDb = 10.0;
  opt.amplitude = AmplitudeForSnr(100.0, opt.carrierDb);
  const AudioResult carrier = SynthesizeTones(tones, opt);
  EXPECT_EQ(carrier.clipped, 0u);
  EXPECT_NEAR(
      20.0 * std::log10(Magnitude(carrier.samples, 805.0) / Magnitude(carrier.samples, 800.0)),
      10.0, 0.2);

  // Crashes reach full scale but are not a level mistake of the user's; the
  // noise of a seed stays the same with them.
  AudioOptions noisy = Idle();
  noisy.snrDb = -10.0;
  noisy.amplitude = AmplitudeForSnr(-10.0);
  AudioOptions crashing = noisy;
  crashing.impulsesPerSecond = 5.0;
  crashing.impulseDb = 40.0;
  const AudioResult calm = SynthesizeTones(tones, noisy);
  const AudioResult crashed = SynthesizeTones(tones, crashing);
  EXPECT_EQ(crashed.clipped, 0u);
  int full = 0, same = 0;
  for (size_t i = 0; i < calm.samples.size(); ++i) {
    full += std::abs(crashed.samples[i]) >= 32767;
    same += crashed.samples[i] == calm.samples[i];
  }
  EXPECT_GT(full, 0);
  // About 25 ms of crashes a second.
  EXPECT_GT(same, static_cast<int>(0.9 * calm.samples.size()));

  // Fading: the signal's power over a long stretch stays near its mean, and
  // moves well away from it over a short one.
  AudioOptions fading = Idle();
  fading.fadingSeconds = 0.5;
  const AudioResult faded = SynthesizeTones(ToneSequence("", false, 40), fading);
  const AudioResult steady = SynthesizeTones(ToneSequence("", false, 40), Idle());
  double sumFaded = 0.0, sumSteady = 0.0, lowest = 1e300, highest = 0.0;
  const size_t second = kSampleRate;
  for (size_t at = 0; at + second <= faded.samples.size(); at += second) {
    double p = 0.0;
    for (size_t i = at; i < at + second; ++i) p += double(faded.samples[i]) * faded.samples[i];
    lowest = std::min(lowest, p);
    highest = std::max(highest, p);
  }
  for (int16_t v : faded.samples) sumFaded += double(v) * v;
  for (int16_t v : steady.samples) sumSteady += double(v) * v;
  EXPECT_NEAR(sumFaded / sumSteady, 1.0, 0.5);
  EXPECT_GT(highest / lowest, 10.0);
}

}  // namespace
}  // namespace zerun
