// Per-block kernels of the receive chain: the front end, the spectrum with
// the waterfall line, and each decoder, one block at a time at each speed.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "core/nco.h"
#include "core/station_state.h"
#include "core/window_thread.h"
#include "io/zer_file.h"
#include "rx/alternate_decoder.h"
#include "rx/front_end.h"
#include "rx/native_decoder.h"
#include "rx/sequence_decoder.h"
#include "rx/spectrum.h"

namespace zerun {
namespace {

struct Chain {
  explicit Chain(int speed) {
    st.SpeedSel = speed;
    st.SetSpeedParameters();
    fe = std::make_unique<RxFrontEnd>(std::make_shared<Nco>(std::make_shared<CosTable>()));
    fe->Configure(Derive(st.SpeedSel, false));
    fe->SetMixHz(st.DisplayLowHz);
    spectrum = std::make_unique<Spectrum>(*fe);
    // A tone near the centre with a little noise.
    std::mt19937 rng(1);
    std::normal_distribution<double> noise(0.0, 300.0);
    block.resize(st.BlockLen);
    for (int i = 0; i < st.BlockLen; ++i)
      block[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 800.3 * i / 11025.0) + noise(rng));
  }
  StationState st;
  std::unique_ptr<RxFrontEnd> fe;
  std::unique_ptr<Spectrum> spectrum;
  std::vector<int16_t> block;
};

void BM_FrontEnd(benchmark::State& state) {
  Chain c(static_cast<int>(state.range(0)));
  for (auto _ : state) c.fe->ProcessInputBlock(c.block.data());
  state.SetItemsProcessed(state.iterations() * c.st.BlockLen);
}
BENCHMARK(BM_FrontEnd)->Arg(kSlow)->Arg(kNormal)->Arg(kFast);

void BM_SpectrumAndWaterfallLine(benchmark::State& state) {
  Chain c(kNormal);
  for (int i = 0; i < 200; ++i) c.fe->ProcessInputBlock(c.block.data());
  uint8_t row[kWaterfallWidth];
  for (auto _ : state) benchmark::DoNotOptimize(c.spectrum->DrawWaterfallLine(row));
}
BENCHMARK(BM_SpectrumAndWaterfallLine);

void BM_NativeDecoder(benchmark::State& state) {
  Chain c(kNormal);
  NativeDecoder dec;
  dec.Configure(Derive(kNormal, false));
  int p = 120;
  for (auto _ : state) {
    benchmark::DoNotOptimize(dec.DecodeNative(p, false));
    p = p == 120 ? 121 : 120;
  }
}
BENCHMARK(BM_NativeDecoder);

// One call per block: fifteen of sixteen return at once, the sixteenth does
// the 1024-point analysis; the figure is the average per block.
void BM_AlternateDecoder(benchmark::State& state) {
  Chain c(kNormal);
  for (int i = 0; i < 200; ++i) c.fe->ProcessInputBlock(c.block.data());
  AlternateDecoder dec(*c.fe);
  for (auto _ : state) benchmark::DoNotOptimize(dec.DecodeAlternate(false));
}
BENCHMARK(BM_AlternateDecoder);

// One call per block of decimated samples, at Fast (16 a block) and Fast
// Turbo: a signal of random tones in noise, so that every part runs (the
// transform every hop, the grid fit and the Viterbi step every symbol). The
// figure is the average per block; live Fast gives a block 46 ms.
void BM_SequenceDecoder(benchmark::State& state) {
  const bool turbo = state.range(0) != 0;
  const int symbol = turbo ? 256 : 512;
  constexpr int kBlock = 16;
  std::mt19937 rng(3);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::uniform_int_distribution<int> tone(0, 16);
  std::vector<Complex> signal(static_cast<size_t>(symbol) * 64);
  for (size_t s = 0; s < 64; ++s) {
    const double f = (128 + 3 * (tone(rng) - 8)) / 512.0;
    for (int i = 0; i < symbol; ++i) {
      const size_t n = s * symbol + i;
      signal[n] =
          std::polar(0.5, 2 * M_PI * f * static_cast<double>(n)) + Complex(noise(rng), noise(rng));
    }
  }
  SequenceDecoder dec(turbo);
  SequenceOutput out;
  size_t at = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(dec.Process(signal.data() + at, kBlock, false, &out));
    at = (at + kBlock) % signal.size();
  }
}
BENCHMARK(BM_SequenceDecoder)->Arg(0)->Arg(1);

// The cost of one synchronised call from a worker onto a waiting window thread.
void BM_SynchronizeRoundTrip(benchmark::State& state) {
  WindowThread* window = nullptr;
  std::atomic<bool> stop{false};
  std::atomic<bool> ready{false};
  std::thread owner([&] {
    WindowThread wt;
    window = &wt;
    ready = true;
    wt.RunUntil([&] { return stop.load(); });
  });
  while (!ready) std::this_thread::yield();
  int n = 0;
  for (auto _ : state) window->Synchronize([&] { ++n; });
  stop = true;
  window->Wake();
  owner.join();
}
BENCHMARK(BM_SynchronizeRoundTrip)->UseRealTime();

}  // namespace
}  // namespace zerun

namespace zerun {
namespace {
void BM_DecimatorStage1(benchmark::State& state) {
  std::vector<double> taps(128);
  FirLowpass(0.1, taps.data(), 128);
  DecimatingFir fir(taps, 4, 512);
  std::vector<Complex> in(1024, Complex(1, 2)), out(256);
  for (auto _ : state) fir.Process(in.data(), 256, out.data());
}
BENCHMARK(BM_DecimatorStage1);
void BM_Nco(benchmark::State& state) {
  Nco nco(std::make_shared<CosTable>());
  std::vector<double> i(1024), q(1024);
  for (auto _ : state) nco.Generate(i.data(), q.data(), 1024, 789.2, 11025, -1, 0, 1);
}
BENCHMARK(BM_Nco);
}  // namespace
}  // namespace zerun
BENCHMARK_MAIN();
