// symbol_finder_stat: what the Slow or Normal detector makes of a WAV file. Per
// transform, the largest statistic over its threshold anywhere in the band
// and the candidates that pass; at the end, the largest of all. Run on noise
// (and carriers) it gives the false-alarm margin the thresholds keep; on
// weak Slow signals, how soon and how surely they are found.
//
//   symbol_finder_stat slow|normal FILE.wav [FROM_HZ TO_HZ]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/speed_params.h"
#include "io/wav_file.h"
#include "rx/symbol_finder.h"

int main(int argc, char** argv) {
  const std::string speed = argc > 1 ? argv[1] : "";
  if ((argc != 3 && argc != 5) || (speed != "slow" && speed != "normal")) {
    std::fprintf(stderr, "usage: symbol_finder_stat slow|normal FILE.wav [FROM_HZ TO_HZ]\n");
    return 2;
  }
  const double from = argc == 5 ? std::atof(argv[3]) : 200.0;
  const double to = argc == 5 ? std::atof(argv[4]) : 3000.0;
  zerun::WavReader wav;
  std::string message;
  if (wav.WavOpenRead(argv[2], &message) != 0) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
  }
  zerun::SymbolFinder finder(speed == "slow" ? zerun::kSlow : zerun::kNormal, from, to);
  std::vector<int16_t> block(2048);
  int64_t samples = 0;
  double loudest4 = 0.0, loudest8 = 0.0;
  while (wav.ReadBlock(block.data(), static_cast<int>(block.size()))) {
    samples += static_cast<int64_t>(block.size());
    if (!finder.Add(block.data(), static_cast<int>(block.size()))) continue;
    const double l4 = finder.Loudest(4), l8 = finder.Loudest(8);
    loudest4 = std::max(loudest4, l4);
    loudest8 = std::max(loudest8, l8);
    std::printf("%8.1f s  loudest %.3f (4 symbols) %.3f (8)",
                static_cast<double>(samples) / 11025.0, l4, l8);
    const auto found = finder.Candidates();
    for (size_t i = 0; i < found.size() && i < 6; ++i)
      std::printf("  [%.3f Hz%s %.2f over %d]", found[i].hz, found[i].framed ? " framed" : "",
                  found[i].sure, found[i].symbols);
    if (found.size() > 6) std::printf("  and %zu more", found.size() - 6);
    std::printf("\n");
  }
  std::printf("largest statistic over its threshold: %.3f (4 symbols) %.3f (8 symbols)\n", loudest4,
              loudest8);
  return 0;
}
