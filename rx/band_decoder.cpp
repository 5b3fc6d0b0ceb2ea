#include "rx/band_decoder.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/speed_params.h"
#include "rx/sequence_decoder.h"
#include "rx/signal_trial.h"

namespace zerun {
namespace {

constexpr int kBlock = 2048;  // input samples per step: a whole block of every speed
// Blocks a trial behind the input reads per block taken: a new trial reads
// the three minutes kept in about 25 s.
constexpr int kCatchUpBlocks = 8;
// Input kept for a new trial, so that it reads a signal from its start
// although the finder needs a while to see it: three minutes, and twelve
// Slow symbols (19 minutes) when Slow is looked for, as its detector takes up
// to nine symbols to find a weak signal. Both are whole blocks: a block is
// written to the ring and read from it in one piece.
constexpr int64_t kHistory = (180 * kSampleRate + kBlock - 1) / kBlock * kBlock;
constexpr int64_t kSlowHistory = 12 * int64_t{512 * 2048};
static_assert(kHistory % kBlock == 0 && kSlowHistory % kBlock == 0);
// Distances between places of one speed, in its tone steps. A trial's
// window reaches kReachSteps either way of where it starts; a signal being
// read fills as many either way of its centre, so that the centre of
// another lies at least kApartSteps away.
constexpr double kReachSteps = SequenceDecoder::kSearchSteps;
constexpr double kApartSteps = 2 * kReachSteps;
// A trial still deciding within this many steps of another reads the same
// signal.
constexpr double kSameTrialSteps = 2.0;
// A candidate within this many steps of a place that rests (or within
// kRestBins of the band finder's bins) is that place.
constexpr double kRestSteps = kReachSteps / 2;
constexpr double kRestBins = 2.0;
// A place where a trial found nothing rests for this many trial limits.
constexpr int kNothingRest = 6;
// A found signal's place rests for this many symbols (without Turbo) after
// it has gone: the finder's average remembers the signal for a while.
constexpr int kGoneRest = 40;
// A second trial starts where the symbol detector's word over more symbols
// names a centre this many steps from a trial's; no more than two a place.
constexpr double kSecondTrialSteps = 1.5;
constexpr size_t kTrialsAPlace = 2;

}  // namespace

BandDecoder::BandDecoder(const BandOptions& options)
    : options_(options),
      finder_(options.fromHz, options.toHz),
      table_(std::make_shared<const CosTable>()) {
  if (options_.slow)
    slow_finder_ = std::make_unique<SymbolFinder>(kSlow, options.fromHz, options.toHz);
  if (options_.normal)
    normal_finder_ = std::make_unique<SymbolFinder>(kNormal, options.fromHz, options.toHz);
  // One block more than the history: the block being filled.
  kept_.assign(static_cast<size_t>((options_.slow ? kSlowHistory : kHistory) + kBlock), 0);
}

BandDecoder::~BandDecoder() = default;

const int16_t* BandDecoder::Kept(int64_t s) const {
  return kept_.data() + s % static_cast<int64_t>(kept_.size());
}

int64_t BandDecoder::FirstKept() const {
  const int64_t whole = samples_ / kBlock * kBlock;
  return std::max<int64_t>(0, whole - static_cast<int64_t>(kept_.size()) + kBlock);
}

void BandDecoder::Process(const int16_t* samples, int n, std::vector<BandNews>* news) {
  while (n > 0) {
    // Whole blocks of kBlock into the ring.
    const int64_t inBlock = samples_ % kBlock;
    const int take = static_cast<int>(std::min<int64_t>(n, kBlock - inBlock));
    // Triangular dither of one step: a clean file's rounding error is no
    // noise but spurs of its tones, which every noise estimate would take
    // for signals standing far above a noise of nearly nothing.
    int16_t* to = kept_.data() + samples_ % static_cast<int64_t>(kept_.size());
    for (int i = 0; i < take; ++i) {
      dither_ = dither_ * 6364136223846793005ULL + 1442695040888963407ULL;
      const int d = static_cast<int>((dither_ >> 62) & 1u) - static_cast<int>((dither_ >> 61) & 1u);
      to[i] = static_cast<int16_t>(std::clamp(samples[i] + d, -32768, 32767));
    }
    samples_ += take;
    samples += take;
    n -= take;
    if (samples_ % kBlock == 0) TakeBlock(Kept(samples_ - kBlock), news);
  }
}

void BandDecoder::CatchUp(SignalTrial& trial, int maxBlocks) {
  // Every trial reads the kept input at its own place: a new one starts at
  // the oldest sample kept and catches up a few blocks at a time, so that a
  // block's work stays short on live input.
  trial.SkipTo(FirstKept());  // what has left the history is not read
  for (int b = 0; b < maxBlocks && trial.At() + trial.BlockLen() <= samples_; ++b) {
    const int64_t end = std::min(samples_, trial.At() + kBlock);
    while (trial.At() + trial.BlockLen() <= end) trial.Feed(Kept(trial.At()));
  }
}

void BandDecoder::TakeBlock(const int16_t* block, std::vector<BandNews>* news) {
  for (auto& t : trials_) CatchUp(*t, kCatchUpBlocks);
  // The finder, and the SNR of the signals from its frames.
  int done = 0;
  while (done < kBlock) {
    int used = 0;
    const bool frame = finder_.Add(block + done, kBlock - done, &used);
    done += used;
    if (frame && finder_.Frames() % 4 == 0) LookForSignals();
  }
  if (slow_finder_ && slow_finder_->Add(block, kBlock)) LookForSymbols(*slow_finder_, kSlow);
  if (normal_finder_ && normal_finder_->Add(block, kBlock))
    LookForSymbols(*normal_finder_, kNormal);
  for (size_t i = 0; i < trials_.size();) {
    SignalTrial& t = *trials_[i];
    if (!t.Found()) Decide(t, news, false);
    if (t.Found()) {
      if (!t.FollowSignal(news)) {
        EndSignal(t, news);
        trials_.erase(trials_.begin() + static_cast<long>(i));
        continue;
      }
    } else if (t.Over(samples_)) {
      // Nothing here: leave the place alone for a while.
      rests_.push_back({t.TunedHz(), t.Wide(), samples_ + kNothingRest * t.LimitSamples()});
      trials_.erase(trials_.begin() + static_cast<long>(i));
      continue;
    }
    ++i;
  }
}

void BandDecoder::LookForSignals() {
  rests_.erase(std::remove_if(rests_.begin(), rests_.end(),
                              [&](const Rest& r) { return r.until <= samples_; }),
               rests_.end());
  // The bands of the signals being read are no candidates, and do not pull
  // a neighbour's box towards them.
  std::vector<std::pair<double, double>> masked;
  for (const auto& t : trials_) {
    if (t->Found())
      masked.push_back({t->SignalHz() - t->HalfWidthHz(), t->SignalHz() + t->HalfWidthHz()});
  }
  for (const BandCandidate& c : finder_.Candidates(masked)) {
    if (static_cast<int>(trials_.size()) >= options_.maxChannels) break;
    if (c.hz < options_.fromHz || c.hz > options_.toHz) continue;
    std::vector<int> speeds;
    if (c.wide) {
      if (options_.fast) speeds.push_back(kFast);
    } else {
      if (options_.normal) speeds.push_back(kNormal);
      // A Fast signal whose tones bunch (a repeated character) may look
      // narrow: with Fast alone, try it too. (Slow has a detector of its
      // own.)
      if (!options_.normal && options_.fast) speeds.push_back(kFast);
    }
    for (int speedSel : speeds) {
      StartTrial(speedSel, c.hz, c.wide);
      if (static_cast<int>(trials_.size()) >= options_.maxChannels) break;
    }
  }
}

void BandDecoder::LookForSymbols(const SymbolFinder& finder, int speedSel) {
  const double step = ToneStepHz(speedSel);
  for (const SymbolCandidate& c : finder.Candidates()) {
    if (static_cast<int>(trials_.size()) >= options_.maxChannels) break;
    if (c.hz < options_.fromHz || c.hz > options_.toHz) continue;
    // The detector names the centres near a signal too (their tones hold
    // part of its): one trial within kApartSteps of another is enough. None
    // is started inside a faster signal found, or a Fast trial's place,
    // whose tones stand out of the detector's bins as well as its own (a
    // strong slower signal makes Normal trials of its own, which go).
    std::vector<SignalTrial*> near;
    bool inside = false;
    for (const auto& t : trials_) {
      if (t->SpeedSel() == speedSel && std::fabs(t->TunedHz() - c.hz) < kApartSteps * step)
        near.push_back(t.get());
      inside |= t->SpeedSel() > speedSel && (t->Found() || t->Wide()) &&
                std::fabs(t->Hz() - c.hz) < t->HalfWidthHz();
    }
    if (inside) continue;
    if (near.empty()) {
      StartTrial(speedSel, c.hz, false, c.symbols);
      continue;
    }
    // The detector's first word on a Normal call comes from a few symbols,
    // which use a few of the tones, and its centre may be steps off: when
    // its word over more symbols names a centre steps from the trial's, a
    // second trial reads from there too, as a window reaches only so far
    // from where it starts. (At Slow, whose trials read from twelve symbols
    // back, the second trial was as often the one off centre: one trial.)
    if (near.size() >= kTrialsAPlace || speedSel == kSlow) continue;
    const SignalTrial& first = *near.front();
    if (first.Found() || first.DetectorSymbols() == 0 || c.symbols <= first.DetectorSymbols() ||
        std::fabs(first.TunedHz() - c.hz) < kSecondTrialSteps * step)
      continue;
    AddTrial(speedSel, c.hz, false, std::max(first.Born(), FirstKept()), first.Created(),
             c.symbols);
  }
}

void BandDecoder::StartTrial(int speedSel, double hz, bool wide, int symbols) {
  const double step = ToneStepHz(speedSel);
  bool taken = false;
  for (const auto& t : trials_) {
    if (t->SpeedSel() != speedSel) continue;
    taken |= t->Found() ? std::fabs(t->SignalHz() - hz) < kApartSteps * step
                        : std::fabs(t->TunedHz() - hz) < kReachSteps * step;
  }
  for (const Rest& r : rests_)
    taken |= r.wide == wide &&
             std::fabs(r.hz - hz) < std::max(kRestSteps * step, BandFinder::kBinHz * kRestBins);
  if (taken) return;
  // It reads the history kept from its start (CatchUp): all of it for Slow,
  // the last three minutes for the others.
  const int64_t span = speedSel == kSlow ? kSlowHistory : kHistory;
  AddTrial(speedSel, hz, wide, std::max(FirstKept(), (samples_ - span) / kBlock * kBlock), samples_,
           symbols);
}

void BandDecoder::AddTrial(int speedSel, double hz, bool wide, int64_t born, int64_t created,
                           int symbols) {
  trials_.push_back(std::make_unique<SignalTrial>(SignalTrial::Values{.speedSel = speedSel,
                                                                      .hz = hz,
                                                                      .wide = wide,
                                                                      .lsb = options_.lsb,
                                                                      .born = born,
                                                                      .created = created,
                                                                      .symbols = symbols},
                                                  table_));
}

void BandDecoder::Decide(SignalTrial& trial, std::vector<BandNews>* news, bool atEnd) {
  const std::optional<TrialPick> pick = trial.Decide(atEnd);
  if (!pick) return;
  switch (Judge(trial, pick->hz, pick->from, atEnd)) {
    case Verdict::kWait:
      return;
    case Verdict::kQuiet:
      trial.EndTrial(samples_);
      return;
    case Verdict::kTake:
      break;
  }
  int64_t quietUntil = -1;
  const int signal = NumberFor(trial.SpeedSel(), pick->hz, &quietUntil);
  trial.Take(*pick, signal, quietUntil, news);
  EndTrialsAround(trial, pick->hz);
}

BandDecoder::Verdict BandDecoder::Judge(const SignalTrial& trial, double hz, int64_t from,
                                        bool atEnd) const {
  // The same signal read by a trial found before (whose tones this one's
  // window overlaps), or the inside of a faster signal found, whose tones a
  // slower speed reads as characters: this one goes quietly. A faster
  // trial there still deciding is waited for.
  const int speedSel = trial.SpeedSel();
  for (const auto& other : trials_) {
    if (other.get() == &trial || other->SpeedSel() < speedSel) continue;
    const bool same = other->SpeedSel() == speedSel;
    const double reach =
        !same ? other->HalfWidthHz()
              : (other->Found() ? kApartSteps : kSameTrialSteps) * ToneStepHz(speedSel);
    if (std::fabs(other->Hz() - hz) >= reach) continue;
    if (!other->Found()) {
      if (same || atEnd) continue;
      return Verdict::kWait;
    }
    return Verdict::kQuiet;
  }
  // Nor the inside of a faster signal that was there while the text was
  // read and has gone since.
  for (const Gone& g : gone_) {
    if (g.speedSel > speedSel && std::fabs(g.hz - hz) < SignalHalfWidthHz(g.speedSel) &&
        g.lastAt >= from)
      return Verdict::kQuiet;
  }
  return Verdict::kTake;
}

void BandDecoder::EndTrialsAround(const SignalTrial& found, double hz) {
  // Trials that straddle this signal's band go (they would read it in
  // part), and so do slower ones inside it (they read its tones as a
  // slower signal's, and would hold their chains for minutes).
  const int speedSel = found.SpeedSel();
  for (auto& other : trials_) {
    if (other.get() == &found || other->Found() || other->SpeedSel() > speedSel) continue;
    const double reach =
        other->SpeedSel() == speedSel ? kApartSteps * ToneStepHz(speedSel) : found.HalfWidthHz();
    if (std::fabs(other->TunedHz() - hz) < reach) other->EndTrial(samples_);
  }
}

int BandDecoder::NumberFor(int speedSel, double hz, int64_t* quietUntil) {
  for (auto it = gone_.begin(); it != gone_.end(); ++it) {
    if (it->speedSel == speedSel && SameSignal(speedSel, it->hz, hz)) {
      const int n = it->signal;
      *quietUntil = it->lastAt;
      gone_.erase(it);
      return n;
    }
  }
  return next_signal_++;
}

void BandDecoder::EndSignal(SignalTrial& signal, std::vector<BandNews>* news) {
  signal.End(news);
  gone_.push_back({signal.Signal(), signal.SignalHz(), signal.SpeedSel(), signal.LastOut()});
  rests_.push_back(
      {signal.TunedHz(), signal.Wide(), samples_ + kGoneRest * signal.SymbolSamples()});
}

void BandDecoder::Flush(std::vector<BandNews>* news) {
  // A partial block is read as far as each trial's whole blocks go.
  for (auto& t : trials_) {
    CatchUp(*t, std::numeric_limits<int>::max());
    t->Flush();
  }
  // A short input: the trials decide on what there is, the faster speeds
  // first, whose signals hold back slower readings of their insides.
  for (int speed = kFast; speed >= kSlow; --speed) {
    for (auto& t : trials_)
      if (!t->Found() && t->SpeedSel() == speed) Decide(*t, news, true);
  }
  // Every found signal's text goes out, then it is gone.
  for (auto& t : trials_) {
    if (!t->Found()) continue;
    t->TakeSettled(news);
    EndSignal(*t, news);
  }
  trials_.clear();
}

std::vector<BandSignal> BandDecoder::Signals() const {
  std::vector<BandSignal> out;
  for (const auto& t : trials_)
    if (t->Found()) out.push_back(t->Listing());
  std::sort(out.begin(), out.end(),
            [](const BandSignal& a, const BandSignal& b) { return a.freqHz < b.freqHz; });
  return out;
}

int BandDecoder::Trials() const {
  return static_cast<int>(
      std::count_if(trials_.begin(), trials_.end(), [](const auto& t) { return !t->Found(); }));
}

}  // namespace zerun
