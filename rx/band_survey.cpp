/*
 * Streams a WAV file block by block through one band decoder and folds its news, keyed by signal
 * number, into one running record per signal. The records are filtered and ranked once the decoder
 * has been flushed.
 */
#include "rx/band_survey.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>

#include "io/wav_file.h"
#include "rx/band_decoder.h"
#include "rx/text_score.h"

namespace zerun {

std::vector<BandSignal> SurveyBandFile(const std::string& path, const BandOptions& options,
                                       std::string* error,
                                       const std::function<void(double)>& progress,
                                       const std::atomic<bool>* stop) {
  WavReader reader;
  if (reader.WavOpenRead(path, error) != 0) return {};
  error->clear();
  struct stat sb;
  // A failed stat leaves 0, which only silences progress.
  const double bytes = ::stat(path.c_str(), &sb) == 0 ? static_cast<double>(sb.st_size) : 0.0;
  const double bytesPerSample = reader.Is8Bit() ? 1.0 : 2.0;
  BandDecoder band(options);
  std::map<int, BandSignal> found;
  std::vector<BandNews> news;
  auto take = [&] {
    for (const BandNews& n : news) {
      // The first news of a number creates its record; later news overwrites frequency, level and
      // mode but adds to characters and score.
      BandSignal& s = found[n.signal];
      s.signal = n.signal;
      s.freqHz = n.freqHz;
      s.snrDb = n.snrDb;
      s.speedSel = n.speedSel;
      s.turbo = n.turbo;
      s.lsb = n.lsb;
      if (n.kind == BandNews::kFound) s.firstT = n.t;
      s.lastT = std::max(s.lastT, n.t);
      s.chars += static_cast<int>(n.text.size());
      s.score += TextScore(n.text);
    }
    // Process appends, so news left here would be counted twice.
    news.clear();
  };
  constexpr int kBlock = 2048;
  std::vector<int16_t> block(kBlock);
  int64_t samples = 0;
  while (!(stop && stop->load()) && reader.ReadBlock(block.data(), kBlock)) {
    band.Process(block.data(), kBlock, &news);
    take();
    samples += kBlock;
    // Every 131072 samples, about 12 s of input; at 16 bits that is 262144 bytes of the file's
    // size.
    if (progress && bytes > 0 && samples % (kBlock * 64) == 0)
      progress(std::min(1.0, static_cast<double>(samples) * bytesPerSample / bytes));
  }
  // Also runs after a stop, so held-back text still counts.
  band.Flush(&news);
  take();
  std::vector<BandSignal> out;
  for (const auto& [n, s] : found)
    if (s.chars > 0 && s.score > 0.0) out.push_back(s);
  // Full ties stay in signal number order, the map's order.
  std::stable_sort(out.begin(), out.end(), [](const BandSignal& a, const BandSignal& b) {
    return a.score != b.score ? a.score > b.score : a.snrDb > b.snrDb;
  });
  return out;
}

}  // namespace zerun
