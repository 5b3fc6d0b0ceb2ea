// The waterfall picture's cost: drawing and PNG-encoding the pictures that
// listen's grabs and decode's whole runs make, on noise like a real band's
// (which PNG compresses least), with a label every few seconds. Figures only.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstdlib>
#include <random>

#include "ui/picture_file.h"
#include "ui/waterfall_picture.h"

namespace zerun {
namespace {

constexpr double kFastBin = 11025.0 / 512 / 32, kFastRow = 512.0 / 11025;

// Rows of noise (Rayleigh levels, as a real band's) with a signal's tones
// and labels every 3 seconds of text.
struct Run {
  std::vector<WaterfallRow> rows;
  WaterfallPicture picture;
  explicit Run(int n) : rows(static_cast<size_t>(n)) {
    std::mt19937 rng(1);
    std::exponential_distribution<double> power(1.0);
    for (int i = 0; i < n; ++i) {
      for (int x = 0; x < WaterfallBitmap::kWidth; ++x)
        rows[i][x] = static_cast<uint8_t>(std::min(255.0, 40 * std::sqrt(power(rng))) + 1);
      rows[i][128 + 3 * ((i / 32) % 17 - 8)] = 255;
    }
    picture.rows = rows;
    picture.firstColumnHz = 800 - 128 * kFastBin;
    picture.hzPerColumn = kFastBin;
    picture.secondsPerRow = kFastRow;
    picture.utc = true;
    picture.startSeconds = 1765861200;
    picture.speed = "Fast";
    picture.centreHz = 800;
    picture.station = "G4XYZ near Bath";
    for (double t = 0; t < n * kFastRow; t += 3 * 12)
      picture.labels.push_back({picture.startSeconds + t, 800, "CQ CQ DE G4X"});
  }
};

// Rows: 10 minutes of Fast (a grab), 1 hour (a long decode).
void BM_DrawPicture(benchmark::State& state) {
  Run run(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(DrawWaterfallPicture(run.picture));
}
BENCHMARK(BM_DrawPicture)->Arg(12920)->Arg(77520)->Unit(benchmark::kMillisecond);

void BM_EncodePng(benchmark::State& state) {
  Run run(static_cast<int>(state.range(0)));
  const QImage image = DrawWaterfallPicture(run.picture);
  QByteArray png;
  std::string error;
  for (auto _ : state) EncodePng(image, {"title", "description", "comment", 1}, &png, &error);
  state.counters["png_kB"] = png.size() / 1000.0;
  state.counters["pixels"] = image.width() * image.height();
}
BENCHMARK(BM_EncodePng)->Arg(12920)->Arg(77520)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zerun

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int one = 1;
  QGuiApplication app(one, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
