#include "rx/band_decoder.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/speed_params.h"
#include "core/station_limits.h"
#include "core/tone_code.h"
#include "rx/front_end.h"
#include "rx/receive_channel.h"
#include "rx/sequence_decoder.h"
#include "rx/squelch.h"
#include "rx/text_score.h"

namespace zerun {
namespace {

constexpr int kBlock = 2048;  // input samples per step: a whole block of every speed
// Blocks a chain behind the input reads per block taken: a new chain reads
// the three minutes kept in about 25 s.
constexpr int kCatchUpBlocks = 8;
// Input kept for a new chain, so that it reads a signal from its start
// although the finder needs a while to see it: three minutes, and twelve
// Slow symbols (19 minutes) when Slow is looked for, as its detector takes up
// to nine symbols to find a weak signal. Both are whole blocks: a block is
// written to the ring and read from it in one piece.
constexpr int64_t kHistory = (180 * kSampleRate + kBlock - 1) / kBlock * kBlock;
constexpr int64_t kSlowHistory = 12 * int64_t{512 * 2048};
static_assert(kHistory % kBlock == 0 && kSlowHistory % kBlock == 0);
// Trial length in symbols without Turbo, and how long a trial may go on
// when nothing has been taken yet. A Slow trial starts on the detector's
// word, which has weighed eight symbols already.
constexpr int kTrialSymbols = 20;
constexpr int kTrialLimit = 2 * kTrialSymbols;
constexpr int kSlowTrialSymbols = 8;
constexpr int kSlowTrialLimit = 2 * kSlowTrialSymbols;
int TrialSymbols(int speedSel) {
  return speedSel == kSlow ? kSlowTrialSymbols : kTrialSymbols;
}
int TrialLimit(int speedSel) {
  return speedSel == kSlow ? kSlowTrialLimit : kTrialLimit;
}
// A hypothesis is taken when its decoder followed a signal in this share of
// its symbols and its text holds at least kMinChars characters through the
// squelch (a Slow trial, which starts on its detector's word, two: a call
// of six characters takes 20 minutes, and the squelch may pass only its
// first word), scoring at least kMinMeanScore each on average.
constexpr double kMinLocked = 0.5;
constexpr int kMinChars = 5;
constexpr int kMinSlowChars = 2;
constexpr size_t kMinSlowRead = 4;  // characters read, junk at the start included
constexpr double kMinMeanScore = -0.4;
constexpr double kMinMargin = 6.0;  // nats over the runner-up
// Characters a trial's text may drop from its start.
constexpr size_t kJunk = 3;
// A Slow trial starts on its detector's word and reads a call of a few
// characters, whose other readings score a few nats below it at best; so
// does a short call of any speed that has ended.
constexpr double kMinShortMargin = 1.0;
// A Turbo hypothesis whose strong symbols repeat their strongest tone this
// often reads a signal of twice its symbol length (a tone never repeats
// within a character, and only idle ticks repeat between them). One without
// Turbo may read a slower speed's signal (eight times its symbol length, or
// four in Turbo), whose symbols nearly all repeat; a short call, whose idle
// ticks before and after weigh more than a long one's, repeats less.
constexpr int kPairsToJudge = 8;  // strong pairs before the repeats count
constexpr double kMaxRepeats = 0.3;
constexpr double kMaxRepeatsPlain = 0.6;
// A found signal is gone after this many symbols followed by nothing.
constexpr int kGoneSymbols = 24;
constexpr int kGoneRest = 40;  // symbols without Turbo
// A piece goes out at a space once it is this long, always at the longer
// length, and after this many symbols with no new character.
constexpr size_t kPieceAtSpace = 16;
constexpr size_t kPieceMax = 40;
constexpr int kPauseSymbols = 8;
// A held tone tells a piece's centre only when it lies within this much of
// a step of the characters' tone grid: noise may repeat a tone.
constexpr double kIdleOffGrid = 0.25;
// A second trial starts where the symbol detector's word over more symbols
// names a centre this many steps from a trial's; no more than two a place.
constexpr double kSecondTrialSteps = 1.5;
constexpr size_t kTrialsAPlace = 2;

// Half the width of a signal's tones, and a little for the window.
double HalfWidthHz(int speedSel) {
  return 8.0 * ToneStepHz(speedSel) + 2.0 * BandFinder::kBinHz;
}

}  // namespace

// The share of the last 32 symbols (or of those read) that a channel's
// decoder followed; or, given the symbols of a text's first and last
// characters, of the symbols that text was read from (a short call, whose
// last 32 symbols may be mostly the noise after it).
double FollowedShare(const ReceiveChannel& rc, int64_t first = -1, int64_t last = -1) {
  const int64_t newest = rc.Symbols() - 1;
  int from = 0, recent = static_cast<int>(std::min<int64_t>(rc.Symbols(), 32));
  if (first >= 1 && last >= first && newest - (first - 1) < 64) {
    from = static_cast<int>(newest - last);
    recent = static_cast<int>(last - first + 2);
  }
  if (recent <= 0) return 0.0;
  const uint64_t mask = (recent >= 64 ? ~uint64_t{0} : (uint64_t{1} << recent) - 1) << from;
  return __builtin_popcountll(rc.LockedBits() & mask) / static_cast<double>(recent);
}

// One hypothesis of a chain: a receive channel of the chain's speed with a
// Turbo choice and a sideband, and the characters it has settled that no
// piece has taken yet.
struct Hypothesis {
  explicit Hypothesis(const ChannelValues& v) : channel(v) {}
  ReceiveChannel channel;
  std::vector<ChannelChar> heard;
  bool Turbo() const { return channel.Values().turbo; }
  bool Lsb() const { return channel.Values().lsb; }
};

struct BandDecoder::Channel {
  Channel(int speedSel_, double hz, bool wide_, std::shared_ptr<const CosTable> table)
      : speedSel(speedSel_),
        rxHz(hz),
        wide(wide_),
        speed(Derive(speedSel_, false)),
        frontEnd(std::make_shared<Nco>(std::move(table))) {
    frontEnd.Configure(speed);
    frontEnd.SetMixHz(
        static_cast<float>(hz - (kWaterfallWidth / 2) * static_cast<double>(speed.binWidthHz)));
  }
  int speedSel;
  double rxHz;
  bool wide;
  SpeedParams speed;
  RxFrontEnd frontEnd;
  std::vector<std::unique_ptr<Hypothesis>> hyps;
  int64_t at = 0;       // the next input sample this chain reads
  int64_t born = 0;     // the first input sample it read (the history kept)
  int64_t created = 0;  // the input sample at which it was made
  bool found = false;
  int signal = 0;
  double freqHz = 0.0;
  std::string piece;
  int64_t pieceAt = 0;
  std::vector<ChannelChar> shown;  // the piece's characters that showed the centre
  int64_t quietUntil = -1;  // characters sent up to this sample went out before (a signal back)
  int64_t firstAt = 0, lastAt = 0;
  // The symbols a symbol detector weighed to name its centre (0: the band
  // finder named it).
  int symbols = 0;

  // Where it is: the signal's frequency once found, the trial's before.
  double Hz() const { return found ? freqHz : rxHz; }
  Hypothesis& Taken() { return *hyps.front(); }
  // Half the width of the signal's tones, and a little for the window.
  double HalfWidthHz() const { return zerun::HalfWidthHz(speedSel); }
  double DriftSteps() const { return hyps.front()->channel.DriftSteps(); }
  double SnrDb() const { return hyps.front()->channel.SnrDb(); }
  double Sure() const { return FollowedShare(hyps.front()->channel); }
};

namespace {

// Ends a chain's trial at input sample `now`: it is taken as having run its
// course, and its place rests.
void EndTrial(BandDecoder::Channel& ch, int64_t now) {
  ch.created = now - TrialLimit(ch.speedSel) * SymbolSamples(ch.speedSel, false) - 1;
}

// Reads one input block of the chain's speed into every hypothesis.
void Feed(BandDecoder::Channel& ch, const int16_t* block, int64_t blockStart) {
  ch.frontEnd.ProcessInputBlock(block);
  const Complex* x = ch.frontEnd.LastDecimated();
  const int n = ch.frontEnd.DecimBlockLen();
  for (auto& hp : ch.hyps) {
    hp->channel.Process(x, n);
    for (const ChannelChar& c : hp->channel.TakeSettled()) hp->heard.push_back(c);
  }
  ch.at = blockStart + ch.speed.blockLen;
}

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

void BandDecoder::CatchUp(Channel& ch, int maxBlocks) {
  // Every chain reads the kept input at its own place: a new one starts at
  // the oldest sample kept and catches up a few blocks at a time, so that a
  // block's work stays short on live input.
  ch.at = std::max(ch.at, FirstKept());  // what has left the history is not read
  for (int b = 0; b < maxBlocks && ch.at + ch.speed.blockLen <= samples_; ++b) {
    const int64_t end = std::min(samples_, ch.at + kBlock);
    while (ch.at + ch.speed.blockLen <= end) Feed(ch, Kept(ch.at), ch.at);
  }
}

void BandDecoder::TakeBlock(const int16_t* block, std::vector<BandNews>* news) {
  for (auto& chp : channels_) CatchUp(*chp, kCatchUpBlocks);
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
  for (size_t i = 0; i < channels_.size();) {
    Channel& ch = *channels_[i];
    if (!ch.found) Decide(ch, news, false);
    if (ch.found) {
      Hypothesis& h = ch.Taken();
      if (h.channel.Locked()) ch.freqHz = h.channel.SignalHz();
      TakeSettled(ch, news);
      if (h.channel.SinceChar() >= kPauseSymbols) EndPiece(ch, news);
      if (h.channel.UnlockedRun() >= kGoneSymbols) {
        EndChannel(ch, news);
        channels_.erase(channels_.begin() + static_cast<long>(i));
        continue;
      }
    } else if (samples_ - ch.created >
               TrialLimit(ch.speedSel) * SymbolSamples(ch.speedSel, false)) {
      // Nothing here: leave the place alone for a while.
      rests_.push_back(
          {ch.rxHz, ch.wide,
           samples_ + 6 * TrialLimit(ch.speedSel) * SymbolSamples(ch.speedSel, false)});
      channels_.erase(channels_.begin() + static_cast<long>(i));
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
  for (const auto& ch : channels_) {
    if (ch->found)
      masked.push_back({ch->freqHz - ch->HalfWidthHz(), ch->freqHz + ch->HalfWidthHz()});
  }
  for (const BandCandidate& c : finder_.Candidates(masked)) {
    if (static_cast<int>(channels_.size()) >= options_.maxChannels) break;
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
      if (static_cast<int>(channels_.size()) >= options_.maxChannels) break;
    }
  }
}

void BandDecoder::LookForSymbols(const SymbolFinder& finder, int speedSel) {
  for (const SymbolCandidate& c : finder.Candidates()) {
    if (static_cast<int>(channels_.size()) >= options_.maxChannels) break;
    if (c.hz < options_.fromHz || c.hz > options_.toHz) continue;
    // The detector names the centres near a signal too (their tones hold
    // part of its): one trial within 16 steps of another is enough. None is
    // started inside a faster signal found, or a Fast trial's place, whose
    // tones stand out of the detector's bins as well as its own (a strong
    // slower signal makes Normal trials of its own, which go).
    std::vector<Channel*> near;
    bool inside = false;
    for (const auto& ch : channels_) {
      if (ch->speedSel == speedSel && std::fabs(ch->rxHz - c.hz) < 16.0 * ToneStepHz(speedSel))
        near.push_back(ch.get());
      inside |= ch->speedSel > speedSel && (ch->found || ch->wide) &&
                std::fabs(ch->Hz() - c.hz) < ch->HalfWidthHz();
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
    const Channel& first = *near.front();
    if (first.found || first.symbols == 0 || c.symbols <= first.symbols ||
        std::fabs(first.rxHz - c.hz) < kSecondTrialSteps * ToneStepHz(speedSel))
      continue;
    AddTrial(speedSel, c.hz, false, std::max(first.born, FirstKept()), first.created, c.symbols);
  }
}

void BandDecoder::StartTrial(int speedSel, double hz, bool wide, int symbols) {
  // A trial's window reaches 8 steps either way; a signal being read fills
  // 8 steps either way of its centre, so a second one's centre lies at
  // least 16 steps away.
  const double reach = 8.0 * ToneStepHz(speedSel);
  bool taken = false;
  for (const auto& ch : channels_) {
    if (ch->speedSel != speedSel) continue;
    taken |= ch->found ? std::fabs(ch->freqHz - hz) < 2 * reach : std::fabs(ch->rxHz - hz) < reach;
  }
  for (const Rest& r : rests_)
    taken |= r.wide == wide && std::fabs(r.hz - hz) < std::max(reach / 2, BandFinder::kBinHz * 2);
  if (taken) return;
  // It reads the history kept from its start (CatchUp): all of it for Slow,
  // the last three minutes for the others.
  const int64_t span = speedSel == kSlow ? kSlowHistory : kHistory;
  AddTrial(speedSel, hz, wide, std::max(FirstKept(), (samples_ - span) / kBlock * kBlock), samples_,
           symbols);
}

void BandDecoder::AddTrial(int speedSel, double hz, bool wide, int64_t born, int64_t created,
                           int symbols) {
  auto ch = std::make_unique<Channel>(speedSel, hz, wide, table_);
  ch->born = ch->at = born;
  ch->created = created;
  ch->symbols = symbols;
  for (bool turbo : {false, true}) {
    for (bool lsb : {false, true}) {
      if (options_.lsb && *options_.lsb != lsb) continue;
      ch->hyps.push_back(std::make_unique<Hypothesis>(ChannelValues{speedSel, turbo, lsb, hz}));
      ch->hyps.back()->channel.Restart(ch->born);
    }
  }
  channels_.push_back(std::move(ch));
}

void BandDecoder::Decide(Channel& ch, std::vector<BandNews>* news, bool atEnd) {
  if (!atEnd && ch.at - ch.born < TrialSymbols(ch.speedSel) * SymbolSamples(ch.speedSel, false))
    return;
  Hypothesis* best = nullptr;
  double bestScore = 0.0, runnerUp = 0.0;
  int64_t bestLast = -1;       // the symbol of the best reading's last character
  int64_t bestFrom = ch.born;  // and the input sample its first was sent at
  size_t bestDrop = 0;         // the characters it drops from its start
  for (auto& hp : ch.hyps) {
    Hypothesis& h = *hp;
    // The characters through the squelch.
    std::string text;
    int64_t first = -1, last = -1, from = ch.born;
    for (const ChannelChar& c : h.heard) {
      if (!c.passed) continue;
      text.push_back(c.c);
      if (first < 0) {
        first = c.symbol;
        from = c.at;
      }
      last = c.symbol;
    }
    // A Slow character settles twelve symbols (19 minutes) after it is
    // read: its trial weighs the characters still tentative too, which a
    // signal clear enough to be found reads right.
    if (ch.speedSel == kSlow && h.channel.SquelchOpen()) text += h.channel.Tentative();
    // A trial reads noise before the call it was started on (twelve
    // symbols at Slow), and the squelch may pass a character or two of that
    // (or of the call's start, read before the decoder has its window): its
    // text is scored from where it scores best, its words counted, as a
    // call of a few characters is told from a reading on the wrong sideband
    // by a few nats; what it drops does not go out.
    const size_t read = text.size();
    const int minChars = ch.speedSel == kSlow ? kMinSlowChars : kMinChars;
    double score = TextScore(text) + WordScore(text);
    size_t drop = 0;
    for (size_t k = 1; k + static_cast<size_t>(minChars) <= text.size() && k <= kJunk; ++k) {
      const std::string_view rest = std::string_view(text).substr(k);
      const double tail = TextScore(rest) + WordScore(rest);
      if (tail > score) {
        score = tail;
        drop = k;
      }
    }
    text.erase(0, drop);
    // Followed in most of the recent symbols (the history read first may
    // hold minutes of noise before the signal) or of those its text was read
    // from, with enough text that reads as operating text.
    const ReceiveChannel& rc = h.channel;
    const bool tooFast = rc.StrongPairs() >= kPairsToJudge &&
                         rc.Repeats() > (h.Turbo() ? kMaxRepeats : kMaxRepeatsPlain) *
                                            static_cast<double>(rc.StrongPairs());
    // A Slow trial decides after a few symbols: it waits for a fourth
    // character read (readings of two or three characters, the other
    // sideband's a character behind, are told apart by chance),
    // and a Turbo reading for the strong pairs that tell whether it reads a
    // signal of twice its symbol length.
    const bool enough = ch.speedSel != kSlow ||
                        (read >= kMinSlowRead && (!h.Turbo() || rc.StrongPairs() >= kPairsToJudge));
    const bool followed = std::max(FollowedShare(rc), FollowedShare(rc, first, last)) >= kMinLocked;
    const bool passes = rc.Symbols() > 0 && followed && !tooFast &&
                        static_cast<int>(text.size()) >= minChars && enough &&
                        score >= kMinMeanScore * static_cast<double>(text.size());
    if (passes && (!best || score > bestScore)) {
      if (best) runnerUp = std::max(runnerUp, bestScore);
      best = &h;
      bestScore = score;
      bestLast = last;
      bestFrom = from;
      bestDrop = drop;
    } else if (!tooFast) {
      // A reading at twice the signal's symbol rate is no rival: its
      // repeats already tell that the signal is slower.
      runnerUp = std::max(runnerUp, score);
    }
  }
  // The other sideband of a signal reads as characters too (its steps
  // pair up one symbol later), and so may a signal read at twice its
  // symbol rate: the hypothesis taken must read clearly better than any
  // other, or be the best when the input ends. A short call, whose other
  // readings score a few nats below it at best, is taken by the smaller
  // margin once it has ended: no character has come through for a pause
  // after the settling delay, and none will.
  if (!best) return;
  const bool ended =
      best->channel.Symbols() - 1 - bestLast >= SequenceDecoder::kDecisionDelay + kPauseSymbols;
  const double margin = ch.speedSel == kSlow || ended ? kMinShortMargin : kMinMargin;
  if (!atEnd && bestScore - runnerUp < margin) return;
  const double freq = best->channel.SignalHz();
  // The same signal read by a chain found before (whose tones this one's
  // window overlaps), or the inside of a faster signal found, whose tones a
  // slower speed reads as characters: this one goes quietly. A faster
  // trial there still deciding is waited for.
  for (const auto& other : channels_) {
    if (other.get() == &ch || other->speedSel < ch.speedSel) continue;
    const bool same = other->speedSel == ch.speedSel;
    const double reach =
        !same ? other->HalfWidthHz() : (other->found ? 16.0 : 2.0) * ToneStepHz(ch.speedSel);
    if (std::fabs(other->Hz() - freq) >= reach) continue;
    if (!other->found) {
      if (same || atEnd) continue;
      return;
    }
    EndTrial(ch, samples_);
    return;
  }
  // Nor the inside of a faster signal that was there while the text was
  // read and has gone since.
  for (const Gone& g : gone_) {
    if (g.speedSel > ch.speedSel && std::fabs(g.hz - freq) < HalfWidthHz(g.speedSel) &&
        g.lastAt >= bestFrom) {
      EndTrial(ch, samples_);
      return;
    }
  }
  ch.found = true;
  ch.freqHz = freq;
  for (auto& hp : ch.hyps) {
    if (hp.get() == best) {
      std::swap(ch.hyps.front(), hp);
      break;
    }
  }
  ch.hyps.resize(1);
  ch.signal = NumberFor(ch, &ch.quietUntil);
  // What the reading dropped from its start stays back, when it has
  // settled (a Slow reading weighs its tentative characters too).
  for (const ChannelChar& c : ch.Taken().heard) {
    if (bestDrop == 0 || !c.passed) continue;
    if (--bestDrop == 0) ch.quietUntil = std::max(ch.quietUntil, c.at);
  }
  // Trials that straddle this signal's band go (they would read it in
  // part), and so do slower ones inside it (they read its tones as a
  // slower signal's, and would hold their chains for minutes).
  for (auto& other : channels_) {
    if (other.get() == &ch || other->found || other->speedSel > ch.speedSel) continue;
    const double reach =
        other->speedSel == ch.speedSel ? 16.0 * ToneStepHz(ch.speedSel) : ch.HalfWidthHz();
    if (std::fabs(other->rxHz - freq) < reach) EndTrial(*other, samples_);
  }
  ch.firstAt = ch.Taken().heard.empty() ? ch.born : ch.Taken().heard.front().at;
  news->push_back({BandNews::kFound, ch.signal, ch.firstAt / double(kSampleRate), ch.freqHz,
                   ch.SnrDb(), ch.speedSel, best->Turbo(), best->Lsb(), "", ch.DriftSteps(),
                   ch.Sure()});
}

int BandDecoder::NumberFor(const Channel& ch, int64_t* quietUntil) {
  for (auto it = gone_.begin(); it != gone_.end(); ++it) {
    if (it->speedSel == ch.speedSel && SameSignal(ch.speedSel, it->hz, ch.freqHz)) {
      const int n = it->signal;
      *quietUntil = it->lastAt;
      gone_.erase(it);
      return n;
    }
  }
  return next_signal_++;
}

void BandDecoder::TakeSettled(Channel& ch, std::vector<BandNews>* news) {
  Hypothesis& h = ch.Taken();
  for (const ChannelChar& c : h.heard) {
    if (!c.passed || c.at <= ch.quietUntil) continue;
    if (ch.piece.empty()) ch.pieceAt = c.at;
    ch.piece.push_back(c.c);
    if (c.hz != 0.0) ch.shown.push_back(c);
    ch.lastAt = c.at;
    if ((ch.piece.back() == ' ' && ch.piece.size() >= kPieceAtSpace) ||
        ch.piece.size() >= kPieceMax)
      EndPiece(ch, news);
  }
  h.heard.clear();
}

void BandDecoder::EndPiece(Channel& ch, std::vector<BandNews>* news) {
  if (ch.piece.empty()) return;
  Hypothesis& h = ch.Taken();
  // The piece's frequency, from what tells the signal's centre best: the
  // transmission's own idle tone, held, where it lies on the characters'
  // tone grid (noise may repeat a tone); else the centres the characters
  // showed, moved by whole steps into the decoder's window now. A
  // character's tones tell the grid at once, but which seventeen steps the
  // signal spans (the window) shows only as its outer tones come, over tens
  // of symbols: a call's first characters may have been read through a
  // window a step or two off. Each a median, which a symbol read at the
  // edge of the signal does not move.
  const auto median = [](std::vector<double>& v) {
    auto mid = v.begin() + static_cast<long>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
  };
  const double step = ToneStepHz(ch.speedSel);
  std::vector<double> idle = h.channel.TakeIdle();
  if (!ch.shown.empty()) {
    std::vector<double> centres = h.channel.CentresInWindowNow(ch.shown);
    const double grid = median(centres);
    std::erase_if(idle, [&](double hz) {
      const double steps = (hz - grid) / step;
      return std::fabs(steps - std::round(steps)) > kIdleOffGrid;
    });
    ch.freqHz = grid;
  }
  if (!idle.empty()) ch.freqHz = median(idle);
  ch.shown.clear();
  news->push_back({BandNews::kText, ch.signal, ch.pieceAt / double(kSampleRate), ch.freqHz,
                   ch.SnrDb(), ch.speedSel, h.Turbo(), h.Lsb(), ch.piece, ch.DriftSteps(),
                   ch.Sure()});
  ch.piece.clear();
}

void BandDecoder::EndChannel(Channel& ch, std::vector<BandNews>* news) {
  const Hypothesis& h = ch.Taken();
  EndPiece(ch, news);
  news->push_back({BandNews::kGone, ch.signal, ch.at / double(kSampleRate), ch.freqHz, ch.SnrDb(),
                   ch.speedSel, h.Turbo(), h.Lsb(), "", ch.DriftSteps(), ch.Sure()});
  gone_.push_back({ch.signal, ch.freqHz, ch.speedSel, std::max(ch.lastAt, ch.quietUntil)});
  // The finder's average remembers the signal for a while: no trial there
  // until it has forgotten it.
  rests_.push_back({ch.rxHz, ch.wide, samples_ + kGoneRest * SymbolSamples(ch.speedSel, false)});
}

void BandDecoder::Flush(std::vector<BandNews>* news) {
  // A partial block is read as far as each chain's whole blocks go.
  for (auto& chp : channels_) {
    Channel& ch = *chp;
    CatchUp(ch, std::numeric_limits<int>::max());
    for (auto& hp : ch.hyps) {
      hp->channel.Flush();
      for (const ChannelChar& c : hp->channel.TakeSettled()) hp->heard.push_back(c);
    }
  }
  // A short input: the trials decide on what there is, the faster speeds
  // first, whose signals hold back slower readings of their insides.
  for (int speed = kFast; speed >= kSlow; --speed) {
    for (auto& chp : channels_)
      if (!chp->found && chp->speedSel == speed) Decide(*chp, news, true);
  }
  // Every found signal's text goes out, then it is gone.
  for (auto& chp : channels_) {
    if (!chp->found) continue;
    TakeSettled(*chp, news);
    EndChannel(*chp, news);
  }
  channels_.clear();
}

std::vector<BandSignal> BandDecoder::Signals() const {
  std::vector<BandSignal> out;
  for (const auto& chp : channels_) {
    const Channel& ch = *chp;
    if (!ch.found) continue;
    const Hypothesis& h = *ch.hyps.front();
    out.push_back({ch.signal, ch.freqHz, ch.SnrDb(), ch.speedSel, h.Turbo(), h.Lsb(),
                   ch.firstAt / double(kSampleRate), ch.lastAt / double(kSampleRate), 0,
                   ch.DriftSteps(), ch.Sure()});
  }
  std::sort(out.begin(), out.end(),
            [](const BandSignal& a, const BandSignal& b) { return a.freqHz < b.freqHz; });
  return out;
}

int BandDecoder::Trials() const {
  return static_cast<int>(
      std::count_if(channels_.begin(), channels_.end(), [](const auto& c) { return !c->found; }));
}

}  // namespace zerun
