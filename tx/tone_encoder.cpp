#include "tx/tone_encoder.h"

#include <array>
#include <cmath>
#include <memory>
#include <random>

#include "core/dsp.h"
#include "core/nco.h"
#include "core/speed_params.h"
#include "core/tone_code.h"
#include "tx/tone_freq.h"

namespace zerun {

std::string UnsendableCharacter(const std::string& text, bool loopMarks) {
  for (size_t i = 0; i < text.size(); ++i) {
    const int c = static_cast<unsigned char>(text[i]);
    const bool sent = (c >= kFirstCode && c <= kLastCode) || (c >= 'a' && c <= 'z');
    if (sent || (loopMarks && (c == '{' || c == '}'))) continue;
    std::string why = "character " + std::to_string(i + 1) + " (";
    if (c > 32 && c < 127) {  // a printable character is shown as well as its code
      why += '"';
      why += static_cast<char>(c);
      why += "\", ";
    }
    return why + "code " + std::to_string(c) +
           ") cannot be sent: the alphabet is the codes 32 to 95 and lower-case letters";
  }
  return "";
}

std::optional<std::string> TransmitText(const std::string& text, std::string* error) {
  if (std::string why = UnsendableCharacter(text, false); !why.empty()) {
    *error = std::move(why);
    return std::nullopt;
  }
  std::string out;
  for (char c : text) out.push_back(static_cast<char>(FilterTxKey(static_cast<unsigned char>(c))));
  return out;
}

std::vector<int> ToneSequence(const std::string& sendable, bool lsb, int idleTicks) {
  std::vector<int> tones;
  int last = kCentreTone;
  tones.push_back(last);
  for (unsigned char c : sendable) {
    const CharSteps s = StepsOf(c);
    last = NextTone(last, s.high, lsb);
    tones.push_back(last);
    last = NextTone(last, s.low, lsb);
    tones.push_back(last);
  }
  for (int i = 0; i < idleTicks; ++i) tones.push_back(kCentreTone);
  return tones;
}

double AmplitudeForSnr(double snrDb, std::optional<double> carrierDb) {
  // Noise sigma per unit of amplitude: the signal's power A^2/2 against the
  // noise in 2500 Hz of the 5512.5 Hz band.
  const double inBand = 2500.0 / (kSampleRate / 2.0);
  const double sigmaPerAmplitude = std::sqrt(0.5 / (std::pow(10.0, snrDb / 10.0) * inBand));
  // The noise generator never goes beyond kMaxNoiseSigmas; signal peak plus
  // that much noise stays inside full scale, so nothing can clip.
  const double carrier = carrierDb ? std::pow(10.0, *carrierDb / 20.0) : 0.0;
  return (32767.0 / 32768.0) / (1.0 + carrier + kMaxNoiseSigmas * sigmaPerAmplitude);
}

AudioResult SynthesizeTones(const std::vector<int>& tones, const AudioOptions& opt) {
  constexpr int kBuffer = 256;  // frames per output buffer
  const SpeedParams speed = Derive(opt.speedSel, opt.turbo);
  const float binWidth = speed.binWidthHz;
  const long long intervalMs = speed.txIntervalMs;
  const long long totalMs = intervalMs * static_cast<long long>(tones.size());
  const long long buffers = (totalMs * kSampleRate / 1000 + kBuffer - 1) / kBuffer;

  AudioResult result;
  std::vector<double> wave(kBuffer);
  Nco nco(std::make_shared<CosTable>());
  const float amplitude = static_cast<float>(opt.amplitude * 32768.0);

  double sigma = 0.0;
  if (opt.snrDb) {
    const double signalPower = opt.amplitude * 32768.0 * opt.amplitude * 32768.0 / 2.0;
    const double inBand = 2500.0 / (kSampleRate / 2.0);
    sigma = std::sqrt(signalPower / (std::pow(10.0, *opt.snrDb / 10.0) * inBand));
  }
  std::mt19937_64 rng(opt.seed);
  // (k + 0.5) 2^-53 lies in (0, 1): the Box-Muller radius is at most
  // sqrt(-2 ln 2^-54) sigma, below kMaxNoiseSigmas.
  auto uniform = [&rng] { return (static_cast<double>(rng() >> 11) + 0.5) * 0x1.0p-53; };

  // A fast clock plays the transmitter's buffers faster: its own time runs
  // ahead of the file's by the factor, and its tones are that much higher.
  const double clock = 1.0 + opt.clockPpm * 1e-6;
  const long long bufferCount =
      static_cast<long long>(std::ceil(static_cast<double>(buffers) / clock));
  result.samples.resize(static_cast<size_t>(bufferCount * kBuffer));
  const double carrierAmplitude =
      opt.carrierHz ? amplitude * std::pow(10.0, opt.carrierDb / 20.0) : 0.0;
  const double carrierStep = opt.carrierHz ? 2.0 * M_PI * *opt.carrierHz / kSampleRate : 0.0;

  // Fading and crashes draw from a generator of their own, so that the noise
  // of a seed is the same with them and without.
  std::mt19937_64 rng2(opt.seed ^ 0x5a5a5a5a5a5a5a5aULL);
  std::normal_distribution<double> gauss(0.0, 1.0);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // Rayleigh fading: a complex Gaussian gain of mean power 1 whose two parts
  // follow first-order processes of the given time constant, taken per buffer.
  const double fadeRho =
      opt.fadingSeconds > 0.0 ? std::exp(-kBuffer / (opt.fadingSeconds * kSampleRate)) : 0.0;
  double fadeI = gauss(rng2) * M_SQRT1_2, fadeQ = gauss(rng2) * M_SQRT1_2;
  double fadeGain = std::hypot(fadeI, fadeQ);
  // Crashes: bursts of white noise of kCrashSamples at random times, their
  // power impulseDb above the signal's.
  constexpr int kCrashSamples = 55;  // 5 ms
  const double crashSigma = amplitude * M_SQRT1_2 * std::pow(10.0, opt.impulseDb / 20.0);
  const double crashChance = opt.impulsesPerSecond / kSampleRate;
  int crashLeft = 0;

  for (long long b = 0; b < bufferCount; ++b) {
    // The tone of the latest tick at or before the start of this buffer, in
    // the transmitter's time.
    const long long startMs =
        opt.clockPpm == 0.0 ? b * kBuffer * 1000 / kSampleRate
                            : static_cast<long long>(std::floor(static_cast<double>(b * kBuffer) *
                                                                1000.0 * clock / kSampleRate));
    size_t tick = static_cast<size_t>(startMs / intervalMs);
    if (tick >= tones.size()) tick = tones.size() - 1;
    const double hz = (ToneAudioHz(tones[tick], binWidth, opt.centerHz, opt.shiftMult) +
                       opt.offsetHz + opt.driftHzPerMin * (b * kBuffer) / (60.0 * kSampleRate)) *
                      clock;
    nco.Generate(wave.data(), nullptr, kBuffer, hz, kSampleRate, amplitude, 0.0f, 1.0f);
    if (opt.fadingSeconds > 0.0) {
      // The gain moves smoothly from the last buffer's value to this one's.
      const double from = fadeGain;
      const double spread = std::sqrt((1.0 - fadeRho * fadeRho) / 2.0);
      fadeI = fadeRho * fadeI + spread * gauss(rng2);
      fadeQ = fadeRho * fadeQ + spread * gauss(rng2);
      fadeGain = std::hypot(fadeI, fadeQ);
      for (int i = 0; i < kBuffer; ++i) wave[i] *= from + (fadeGain - from) * i / kBuffer;
    }
    if (carrierAmplitude > 0.0) {
      for (int i = 0; i < kBuffer; ++i) {
        // The phase from the sample index, so that it does not wander with rounding.
        const double n = static_cast<double>(b * kBuffer + i);
        wave[i] += carrierAmplitude * std::cos(std::fmod(carrierStep * n, 2.0 * M_PI));
      }
    }
    if (sigma > 0.0) {
      for (int i = 0; i < kBuffer; i += 2) {  // Box-Muller, two values per pair
        const double r = sigma * std::sqrt(-2.0 * std::log(uniform()));
        const double a = 2.0 * M_PI * uniform();
        wave[i] += r * std::cos(a);
        wave[i + 1] += r * std::sin(a);
      }
    }
    // A crash may reach full scale, as it does on a receiver's sound card; its
    // samples do not count as clipped.
    std::array<bool, kBuffer> crash{};
    if (crashChance > 0.0) {
      for (int i = 0; i < kBuffer; ++i) {
        if (crashLeft == 0 && unit(rng2) < crashChance) crashLeft = kCrashSamples;
        if (crashLeft > 0) {
          wave[i] += crashSigma * gauss(rng2);
          crash[i] = true;
          --crashLeft;
        }
      }
    }
    for (int i = 0; i < kBuffer; ++i)
      result.clipped += !crash[i] && (wave[i] > 32767.5 || wave[i] < -32768.5);
    FloatToInt(wave.data(), result.samples.data() + b * kBuffer, kBuffer);
  }
  return result;
}

}  // namespace zerun
