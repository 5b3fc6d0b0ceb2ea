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
      ++strong;
    }
    if (strong > 0) c.hz /= strong;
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
    now = {strong && r.locked ? gridHz + r.windowSteps * step : 0.0, r.windowSteps, toneHz, strong};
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

std::vector<double> ReceiveChannel::CentresInWindowNow(
    const std::vector<ChannelChar>& chars) const {
  std::vector<double> out;
  for (const ChannelChar& c : chars) out.push_back(c.hz);
  const int64_t read = decoder_.SymbolsRead();
  int64_t s = read - 1;
  while (s >= 0 && read - s <= kReadsKept &&
         reads_kept_[static_cast<size_t>(s % kReadsKept)].hz == 0.0)
    --s;
  if (s < 0 || read - s > kReadsKept) return out;
  // From the newest strong symbol back, each character moves to where the
  // (up to) three after it put the signal, drifted back to its time: the
  // chain follows a drift, which the decoder may have told wrong while it
  // had seen little of the signal, over two symbols at a time only, and one
  // tone read at its edge does not break it.
  const double step = values_.StepHz();
  const double drift = DriftSteps() * step;  // Hz a symbol
  // The newest strong symbol's centre, through the window the decoder holds
  // now when that is on the signal's frame (the idle tones that end a call
  // may move it there without standing out).
  const ReadCentre& newest = reads_kept_[static_cast<size_t>(s % kReadsKept)];
  const int moved = decoder_.OnFrame() ? decoder_.WindowSteps() - newest.windowSteps : 0;
  std::vector<double> after = {newest.hz + moved * step};
  std::vector<int64_t> afterAt = {s};
  for (size_t i = chars.size(); i-- > 0;) {
    std::array<double, 3> refs{};
    const size_t n = std::min<size_t>(3, after.size());
    for (size_t k = 0; k < n; ++k)
      refs[k] = after[after.size() - 1 - k] +
                drift * static_cast<double>(chars[i].symbol - afterAt[after.size() - 1 - k]);
    std::sort(refs.begin(), refs.begin() + static_cast<long>(n));
    const double ref = refs[(n - 1) / 2];
    out[i] += step * std::round((ref - out[i]) / step);
    after.push_back(out[i]);
    afterAt.push_back(chars[i].symbol);
  }
  return out;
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
