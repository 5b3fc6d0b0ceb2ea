#include "rx/receive_channel.h"

#include <algorithm>
#include <cmath>

namespace zerun {

ReceiveChannel::ReceiveChannel(const ChannelValues& values)
    : values_(values), symbol_samples_(values.SymbolSamples()), decoder_(values.turbo) {}

void ReceiveChannel::Restart(int64_t at) {
  symbol_samples_ = values_.SymbolSamples();
  decoder_.Reset(values_.turbo);
  squelch_.Reset();
  out_ = SequenceOutput{};
  settled_.clear();
  tentative_.clear();
  born_ = end_ = at;
  locked_ = 0;
  unlocked_run_ = 0;
  since_char_ = 0;
  pairs_ = repeats_ = 0;
  last_position_ = -1;
  energy_sum_ = 0.0;
  energy_count_ = 0;
}

bool ReceiveChannel::Process(const Complex* in, int n, int64_t end) {
  const int64_t before = decoder_.SymbolsRead();
  const bool changed = decoder_.Process(in, n, values_.lsb, &out_);
  end_ = end;
  CountSymbols(before);
  if (!changed) return false;
  // A character settles the decision delay after its second symbol, which
  // the read lag puts that many symbols before the input's end.
  Settle(out_.settled, SequenceDecoder::kDecisionDelay,
         end - SequenceDecoder::kLagSymbols * symbol_samples_);
  tentative_ = out_.tentative;
  return true;
}

bool ReceiveChannel::Flush() {
  const int64_t before = decoder_.SymbolsRead();
  const bool changed = decoder_.Flush(&out_);
  CountSymbols(before);
  if (changed) {
    Settle(out_.settled, SequenceDecoder::kDecisionDelay, end_);
    tentative_ = out_.tentative;
  }
  // The tentative text is all there will be: its last character ends at
  // the last symbol.
  const bool any = !tentative_.empty();
  Settle(tentative_, 0, end_);
  tentative_.clear();
  return changed || any;
}

void ReceiveChannel::Settle(const std::string& chars, int newestBit, int64_t lastEnd) {
  const int m = static_cast<int>(chars.size());
  for (int i = 0; i < m; ++i) {
    const int bit = newestBit + 2 * (m - 1 - i);
    ChannelChar c;
    c.c = chars[static_cast<size_t>(i)];
    // Its first tone began two symbols before its second one ended.
    c.at = std::max(born_, lastEnd - symbol_samples_ * (bit + 2));
    c.passed = squelch_.Pass(c.c, bit);
    settled_.push_back(c);
  }
  if (m > 0) since_char_ = 0;
}

std::vector<ChannelChar> ReceiveChannel::TakeSettled() {
  std::vector<ChannelChar> out;
  out.swap(settled_);
  return out;
}

void ReceiveChannel::CountSymbols(int64_t before) {
  for (int64_t s = before; s < decoder_.SymbolsRead(); ++s) {
    const bool on = decoder_.Locked();
    const double peak = decoder_.LastPeak();
    locked_ = (locked_ << 1) | (on ? 1u : 0u);
    squelch_.Symbol(peak);
    const bool strong = peak > Squelch::kStrongPeak;
    const int position = strong ? decoder_.LastPeakPosition() : -1;
    if (position >= 0 && last_position_ >= 0) {
      ++pairs_;
      repeats_ += position == last_position_;
    }
    last_position_ = position;
    if (strong) {
      energy_sum_ += peak - 1.0;
      ++energy_count_;
    }
    unlocked_run_ = on ? 0 : unlocked_run_ + 1;
    ++since_char_;
  }
}

double ReceiveChannel::SignalHz() const {
  return values_.centreHz + decoder_.SignalCentreSteps() * values_.StepHz();
}

double ReceiveChannel::SnrDb() const {
  if (energy_count_ == 0) return -99.0;
  // The symbol energy over the noise density, over the symbol time times
  // 2500 Hz.
  const double symbolSeconds = static_cast<double>(symbol_samples_) / kSampleRate;
  const double esN0 = energy_sum_ / static_cast<double>(energy_count_);
  return 10.0 * std::log10(std::max(esN0, 1e-3) / (2500.0 * symbolSeconds));
}

}  // namespace zerun
