// A band of known signals of the mode, carriers and white Gaussian noise,
// from a table: what make_band writes as a WAV file, and what engine tests
// feed the band monitor without a file.
//
//   seconds 180          length of the band
//   seed 7               seed of the noise (default 1)
//   signal SPEED TURBO SIDEBAND HZ SNR START DRIFT TEXT...
//       fast|normal|slow, turbo|-, usb|lsb, centre Hz, SNR in 2500 Hz,
//       start in seconds, drift in Hz a minute, the text (to the line's end)
//   carrier HZ SNR       a steady carrier at that SNR in 2500 Hz
//
// The noise has power 1/(10^(SNR/10)) of a signal's in 2500 Hz of the
// 5512.5 Hz band, as `zerun encode --snr` defines it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/speed_params.h"
#include "tx/tone_encoder.h"

namespace zerun::test {

struct BandAudio {
  std::vector<int16_t> samples;  // 11025 Hz
  uint64_t clipped = 0;          // samples that did not fit 16 bits
  std::string error;             // "line 3: ..." when the table is wrong; samples empty then
};

inline constexpr double kBandNoiseSigma = 600.0;  // in 16-bit counts

// The amplitude (16-bit counts) of a signal of that SNR in the band's noise.
inline double BandAmplitude(double snrDb) {
  const double inBand = 2500.0 / (kSampleRate / 2.0);
  return std::sqrt(2.0 * kBandNoiseSigma * kBandNoiseSigma * inBand * std::pow(10.0, snrDb / 10.0));
}

inline BandAudio MakeBandAudio(const std::string& table) {
  BandAudio out;
  double seconds = 60;
  uint64_t seed = 1;
  struct Pending {
    AudioOptions opt;
    std::vector<int> tones;
    double start;
  };
  std::vector<Pending> signals;
  std::vector<std::pair<double, double>> carriers;
  std::istringstream lines(table);
  std::string line;
  int lineNo = 0;
  auto fail = [&](const std::string& why) {
    out.error = "line " + std::to_string(lineNo) + ": " + why;
    return out;
  };
  while (std::getline(lines, line)) {
    ++lineNo;
    std::istringstream in(line);
    std::string word;
    if (!(in >> word) || word[0] == '#') continue;
    if (word == "seconds") {
      in >> seconds;
    } else if (word == "seed") {
      in >> seed;
    } else if (word == "carrier") {
      double hz, snr;
      if (!(in >> hz >> snr)) return fail("carrier HZ SNR");
      carriers.push_back({hz, snr});
    } else if (word == "signal") {
      std::string speed, turbo, side;
      double hz, snr, start, drift;
      if (!(in >> speed >> turbo >> side >> hz >> snr >> start >> drift))
        return fail("signal SPEED TURBO SIDEBAND HZ SNR START DRIFT TEXT");
      std::string text;
      std::getline(in >> std::ws, text);
      std::string error;
      auto sendable = TransmitText(text, &error);
      if (!sendable) return fail(error);
      Pending p;
      p.opt.speedSel = speed == "fast" ? kFast : speed == "slow" ? kSlow : kNormal;
      p.opt.turbo = turbo == "turbo";
      p.opt.centerHz = static_cast<float>(hz);
      p.opt.driftHzPerMin = drift;
      p.opt.amplitude = BandAmplitude(snr) / 32768.0;
      p.tones = ToneSequence(*sendable, side == "lsb", 2);
      p.start = start;
      signals.push_back(std::move(p));
    } else {
      return fail("unknown word " + word);
    }
  }
  std::vector<double> band(static_cast<size_t>(seconds * kSampleRate), 0.0);
  for (const Pending& p : signals) {
    const AudioResult a = SynthesizeTones(p.tones, p.opt);
    const size_t at = static_cast<size_t>(p.start * kSampleRate);
    for (size_t i = 0; i < a.samples.size() && at + i < band.size(); ++i)
      band[at + i] += a.samples[i];
  }
  for (auto [hz, snr] : carriers) {
    const double amp = BandAmplitude(snr);
    for (size_t i = 0; i < band.size(); ++i)
      band[i] += amp * std::cos(2 * M_PI * hz * static_cast<double>(i) / kSampleRate);
  }
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> noise(0.0, kBandNoiseSigma);
  out.samples.resize(band.size());
  for (size_t i = 0; i < band.size(); ++i) {
    const double v = std::round(band[i] + noise(rng));
    out.clipped += v > 32767 || v < -32768;
    out.samples[i] = static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
  }
  return out;
}

}  // namespace zerun::test
