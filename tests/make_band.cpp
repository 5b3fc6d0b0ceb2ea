// make_band: writes a WAV file of a band with several signals of the mode, a
// carrier or two and white Gaussian noise, from a table on standard input.
// The tests and the band benchmark use it to make bands whose every signal,
// frequency, speed and SNR is known.
//
//   seconds 180          length of the file
//   seed 7               seed of the noise (default 1)
//   signal SPEED TURBO SIDEBAND HZ SNR START DRIFT TEXT...
//       fast|normal|slow, turbo|-, usb|lsb, centre Hz, SNR in 2500 Hz,
//       start in seconds, drift in Hz a minute, the text (to the line's end)
//   carrier HZ SNR       a steady carrier at that SNR in 2500 Hz
//
// The noise has power 1/(10^(SNR/10)) of a signal's in 2500 Hz of the
// 5512.5 Hz band, as `zerun encode --snr` defines it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/speed_params.h"
#include "io/wav_file.h"
#include "tx/tone_encoder.h"

using namespace zerun;

namespace {

constexpr double kSigma = 600.0;  // noise, in 16-bit counts

double AmplitudeFor(double snrDb) {
  const double inBand = 2500.0 / (kSampleRate / 2.0);
  return std::sqrt(2.0 * kSigma * kSigma * inBand * std::pow(10.0, snrDb / 10.0));
}

int Fail(const std::string& why) {
  std::fprintf(stderr, "make_band: %s\n", why.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return Fail("usage: make_band OUT.wav < table");
  double seconds = 60;
  uint64_t seed = 1;
  std::vector<double> band;
  struct Pending {
    AudioOptions opt;
    std::vector<int> tones;
    double start;
  };
  std::vector<Pending> signals;
  std::vector<std::pair<double, double>> carriers;
  std::string line;
  int lineNo = 0;
  while (std::getline(std::cin, line)) {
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
      if (!(in >> hz >> snr)) return Fail("line " + std::to_string(lineNo) + ": carrier HZ SNR");
      carriers.push_back({hz, snr});
    } else if (word == "signal") {
      std::string speed, turbo, side;
      double hz, snr, start, drift;
      if (!(in >> speed >> turbo >> side >> hz >> snr >> start >> drift))
        return Fail("line " + std::to_string(lineNo) +
                    ": signal SPEED TURBO SIDEBAND HZ SNR START DRIFT TEXT");
      std::string text;
      std::getline(in >> std::ws, text);
      std::string error;
      auto sendable = TransmitText(text, &error);
      if (!sendable) return Fail("line " + std::to_string(lineNo) + ": " + error);
      Pending p;
      p.opt.speedSel = speed == "fast" ? kFast : speed == "slow" ? kSlow : kNormal;
      p.opt.turbo = turbo == "turbo";
      p.opt.centerHz = static_cast<float>(hz);
      p.opt.driftHzPerMin = drift;
      p.opt.amplitude = AmplitudeFor(snr) / 32768.0;
      p.tones = ToneSequence(*sendable, side == "lsb", 2);
      p.start = start;
      signals.push_back(std::move(p));
    } else {
      return Fail("line " + std::to_string(lineNo) + ": unknown word " + word);
    }
  }
  band.assign(static_cast<size_t>(seconds * kSampleRate), 0.0);
  for (const Pending& p : signals) {
    const AudioResult a = SynthesizeTones(p.tones, p.opt);
    const size_t at = static_cast<size_t>(p.start * kSampleRate);
    for (size_t i = 0; i < a.samples.size() && at + i < band.size(); ++i)
      band[at + i] += a.samples[i];
  }
  for (auto [hz, snr] : carriers) {
    const double amp = AmplitudeFor(snr);
    for (size_t i = 0; i < band.size(); ++i)
      band[i] += amp * std::cos(2 * M_PI * hz * static_cast<double>(i) / kSampleRate);
  }
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> noise(0.0, kSigma);
  std::vector<int16_t> out(band.size());
  uint64_t clipped = 0;
  for (size_t i = 0; i < band.size(); ++i) {
    const double v = std::round(band[i] + noise(rng));
    clipped += v > 32767 || v < -32768;
    out[i] = static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
  }
  WavWriter w;
  w.SetFileName(argv[1]);
  if (!w.WavOpenWrite() || !w.WavWriteBlock(out.data(), static_cast<int>(out.size() * 2)) ||
      !w.WavClose())
    return Fail(std::string("cannot write ") + argv[1]);
  if (clipped)
    std::fprintf(stderr, "make_band: %llu samples clipped\n",
                 static_cast<unsigned long long>(clipped));
  return 0;
}
