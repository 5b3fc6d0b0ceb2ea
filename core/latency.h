// A histogram of latencies in tenths of a millisecond, up to two seconds,
// for the time from a block's capture to the end of its processing. Written
// by one thread; read once that thread has ended.
#pragma once

#include <array>
#include <cstdint>

namespace zerun {

class LatencyHistogram {
 public:
  static constexpr int kBins = 20000;  // 0.1 ms each
  void Add(int64_t nanoseconds) {
    int64_t bin = nanoseconds / 100000;
    if (bin < 0) bin = 0;
    if (bin >= kBins) bin = kBins - 1;
    ++bins_[static_cast<size_t>(bin)];
    ++count_;
  }
  uint64_t Count() const { return count_; }
  // The latency in milliseconds below which a fraction q (0..1) of blocks lie.
  double Percentile(double q) const {
    if (count_ == 0) return 0.0;
    const uint64_t want = static_cast<uint64_t>(q * static_cast<double>(count_ - 1)) + 1;
    uint64_t seen = 0;
    for (int i = 0; i < kBins; ++i) {
      seen += bins_[static_cast<size_t>(i)];
      if (seen >= want) return (i + 0.5) * 0.1;
    }
    return kBins * 0.1;
  }
  void Clear() {
    bins_.fill(0);
    count_ = 0;
  }

 private:
  std::array<uint32_t, kBins> bins_{};
  uint64_t count_ = 0;
};

}  // namespace zerun
