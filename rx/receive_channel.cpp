#include "rx/receive_channel.h"

#include <algorithm>
#include <cmath>

#include "core/tone_code.h"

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
  tentative_reads_.clear();
  born_ = at;
  locked_ = 0;
  unlocked_run_ = 0;
  since_char_ = 0;
  pairs_ = repeats_ = 0;
  last_position_ = -1;
  energy_sum_ = 0.0;
  energy_count_ = 0;
  reads_kept_.fill({});
  idle_.clear();
}

bool ReceiveChannel::Process(const Complex* in, int n) {
  const bool changed = decoder_.Process(in, n, values_.lsb, &out_);
  CountSymbols();
  if (!changed) return false;
  Settle(out_.settled, out_.settledReads);
  tentative_ = out_.tentative;
  tentative_reads_ = out_.tentativeReads;
  return true;
}

bool ReceiveChannel::Flush() {
  const bool changed = decoder_.Flush(&out_);
  CountSymbols();
  if (changed) {
    Settle(out_.settled, out_.settledReads);
    tentative_ = out_.tentative;
    tentative_reads_ = out_.tentativeReads;
  }
  // The tentative text is all there will be.
  const bool any = !tentative_.empty();
  Settle(tentative_, tentative_reads_);
  tentative_.clear();
  tentative_reads_.clear();
  return changed || any;
}

void ReceiveChannel::Settle(const std::string& chars, const std::vector<CharRead>& reads) {
  const int64_t decim = symbol_samples_ / decoder_.SymbolLength();
  for (size_t i = 0; i < chars.size(); ++i) {
    const CharRead& r = reads[i];
    ChannelChar c;
    c.c = chars[i];
    c.symbol = r.symbol;
    // Its first tone began two symbols before its second one ended.
    c.at = born_ + std::max<int64_t>(0, r.end - 2 * decoder_.SymbolLength()) * decim;
    c.passed = squelch_.Pass(c.c, r);
    // Its two tones' centres, when still kept.
    const auto kept = [&](int64_t s) -> const ReadCentre* {
      if (s < 0 || decoder_.SymbolsRead() - s > kReadsKept) return nullptr;
      return &reads_kept_[static_cast<size_t>(s % kReadsKept)];
    };
    int strong = 0;
    for (int64_t s = r.symbol - 1; s <= r.symbol; ++s) {
      const ReadCentre* rc = kept(s);
      if (!rc || rc->hz == 0.0) continue;
      c.hz += rc->hz;
      c.gridHz += rc->gridHz;
      c.framed = strong == 0 ? rc->framed : c.framed && rc->framed;
      ++strong;
    }
    if (strong > 0) {
      c.hz /= strong;
      c.gridHz /= strong;
    }
    settled_.push_back(c);
  }
  if (!chars.empty()) since_char_ = 0;
}

std::vector<ChannelChar> ReceiveChannel::TakeSettled() {
  std::vector<ChannelChar> out;
  out.swap(settled_);
  return out;
}

void ReceiveChannel::CountSymbols() {
  int64_t symbol = decoder_.SymbolsRead() - static_cast<int64_t>(decoder_.Reads().size());
  for (const SymbolRead& r : decoder_.Reads()) {
    locked_ = (locked_ << 1) | (r.locked ? 1u : 0u);
    squelch_.Symbol(r.peak);
    const bool strong = r.peak > Squelch::kStrongPeak;
    // Window positions count in frequency order on either sideband, the
    // window's centre at kCentreTone.
    const double step = values_.StepHz();
    const double gridHz = values_.centreHz + r.gridSteps * step;
    const double toneHz = gridHz + (r.windowSteps - kCentreTone + r.position) * step;
    ReadCentre& now = reads_kept_[static_cast<size_t>(symbol % kReadsKept)];
    now = {strong && r.locked ? gridHz + r.windowSteps * step : 0.0, r.onFrame, gridHz, toneHz,
           strong};
    const ReadCentre& last =
        reads_kept_[static_cast<size_t>((symbol + kReadsKept - 1) % kReadsKept)];
    if (symbol > 0 && strong && last.strong && std::fabs(last.toneHz - toneHz) < 0.5 * step) {
      if (idle_.size() >= kReadsKept) idle_.erase(idle_.begin());
      idle_.push_back(0.5 * (last.toneHz + toneHz));
    }
    ++symbol;
    const int position = strong ? r.position : -1;
    if (position >= 0 && last_position_ >= 0) {
      ++pairs_;
      repeats_ += position == last_position_;
    }
    last_position_ = position;
    if (strong) {
      energy_sum_ += r.esN0;
      ++energy_count_;
    }
    unlocked_run_ = r.locked ? 0 : unlocked_run_ + 1;
    ++since_char_;
  }
}

double ReceiveChannel::SignalHz() const {
  return values_.centreHz + decoder_.SignalCentreSteps() * values_.StepHz();
}

double ReceiveChannel::CentreOfGrid(double gridHz) const {
  return gridHz + decoder_.WindowSteps() * values_.StepHz();
}

std::vector<double> ReceiveChannel::TakeIdle() {
  std::vector<double> out;
  out.swap(idle_);
  return out;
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
