#include "rx/signal_trial.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "core/station_limits.h"
#include "core/tone_code.h"
#include "rx/band_finder.h"
#include "rx/sequence_decoder.h"
#include "rx/text_score.h"

namespace zerun {
namespace {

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
// A reading is taken when its decoder followed a signal in this share of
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
// A Turbo reading whose strong symbols repeat their strongest tone this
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
// A piece goes out at a space once it is this long, always at the longer
// length, and after this many symbols with no new character.
constexpr size_t kPieceAtSpace = 16;
constexpr size_t kPieceMax = 40;
constexpr int kPauseSymbols = 8;
// A held tone tells a piece's centre only when it lies within this much of
// a step of the characters' tone grid: noise may repeat a tone.
constexpr double kIdleOffGrid = 0.25;
// A signal's tones reach this many steps either way of its centre; its
// band is taken this many of the band finder's bins wider for the window.
constexpr double kHalfWidthSteps = kCentreTone;
constexpr double kWindowBins = 2.0;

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

}  // namespace

// One reading of a trial: a receive channel of the trial's speed with a
// Turbo choice and a sideband, and the characters it has settled that no
// piece has taken yet.
struct TrialReading {
  explicit TrialReading(const ChannelValues& v) : channel(v) {}
  ReceiveChannel channel;
  std::vector<ChannelChar> heard;
  bool Turbo() const { return channel.Values().turbo; }
  bool Lsb() const { return channel.Values().lsb; }
  double DriftSteps() const { return channel.DriftSteps(); }
  double SnrDb() const { return channel.SnrDb(); }
  double Sure() const { return FollowedShare(channel); }
  void TakeSettled() {
    for (const ChannelChar& c : channel.TakeSettled()) heard.push_back(c);
  }
};

namespace {

// How a reading stands when its trial decides.
struct Judgement {
  bool passes = false;
  bool tooFast = false;  // it reads a signal of twice its symbol length
  double score = 0.0;    // of its text, from where it scores best
  int64_t last = -1;     // the symbol of its last character through the squelch
  int64_t from = 0;      // the input sample its first was sent at
  size_t drop = 0;       // the characters it drops from its start
};

// A text scored from where it scores best, its words counted, dropping up
// to kJunk characters from its start while minChars are left.
struct Scored {
  double score;
  size_t drop;
};
Scored BestTail(const std::string& text, int minChars) {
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
  return {score, drop};
}

// Judges a reading of a trial of speedSel whose chain was born at input
// sample born.
Judgement Judge(const TrialReading& r, int speedSel, int64_t born) {
  Judgement j;
  // The characters through the squelch.
  std::string text;
  int64_t first = -1;
  j.from = born;
  for (const ChannelChar& c : r.heard) {
    if (!c.passed) continue;
    text.push_back(c.c);
    if (first < 0) {
      first = c.symbol;
      j.from = c.at;
    }
    j.last = c.symbol;
  }
  // A Slow character settles twelve symbols (19 minutes) after it is
  // read: its trial weighs the characters still tentative too, which a
  // signal clear enough to be found reads right.
  if (speedSel == kSlow && r.channel.SquelchOpen()) text += r.channel.Tentative();
  // A trial reads noise before the call it was started on (twelve
  // symbols at Slow), and the squelch may pass a character or two of that
  // (or of the call's start, read before the decoder has its window): its
  // text is scored from where it scores best, its words counted, as a
  // call of a few characters is told from a reading on the wrong sideband
  // by a few nats; what it drops does not go out.
  const size_t read = text.size();
  const int minChars = speedSel == kSlow ? kMinSlowChars : kMinChars;
  const Scored scored = BestTail(text, minChars);
  j.score = scored.score;
  j.drop = scored.drop;
  const size_t kept = text.size() - scored.drop;
  // Followed in most of the recent symbols (the history read first may
  // hold minutes of noise before the signal) or of those its text was read
  // from, with enough text that reads as operating text.
  const ReceiveChannel& rc = r.channel;
  j.tooFast = rc.StrongPairs() >= kPairsToJudge &&
              rc.Repeats() > (r.Turbo() ? kMaxRepeats : kMaxRepeatsPlain) *
                                 static_cast<double>(rc.StrongPairs());
  // A Slow trial decides after a few symbols: it waits for a fourth
  // character read (readings of two or three characters, the other
  // sideband's a character behind, are told apart by chance),
  // and a Turbo reading for the strong pairs that tell whether it reads a
  // signal of twice its symbol length.
  const bool enough = speedSel != kSlow ||
                      (read >= kMinSlowRead && (!r.Turbo() || rc.StrongPairs() >= kPairsToJudge));
  const bool followed = std::max(FollowedShare(rc), FollowedShare(rc, first, j.last)) >= kMinLocked;
  j.passes = rc.Symbols() > 0 && followed && !j.tooFast && static_cast<int>(kept) >= minChars &&
             enough && j.score >= kMinMeanScore * static_cast<double>(kept);
  return j;
}

}  // namespace

double SignalHalfWidthHz(int speedSel) {
  return kHalfWidthSteps * ToneStepHz(speedSel) + kWindowBins * BandFinder::kBinHz;
}

SignalTrial::SignalTrial(const Values& v, std::shared_ptr<const CosTable> table)
    : speed_sel_(v.speedSel),
      tuned_hz_(v.hz),
      wide_(v.wide),
      speed_(Derive(v.speedSel, false)),
      chain_(std::make_shared<Nco>(std::move(table))),
      at_(v.born),
      born_(v.born),
      created_(v.created),
      symbols_(v.symbols) {
  chain_.Configure(speed_);
  chain_.SetMixHz(
      static_cast<float>(v.hz - (kWaterfallWidth / 2) * static_cast<double>(speed_.binWidthHz)));
  for (bool turbo : {false, true}) {
    for (bool lsb : {false, true}) {
      if (v.lsb && *v.lsb != lsb) continue;
      readings_.push_back(
          std::make_unique<TrialReading>(ChannelValues{v.speedSel, turbo, lsb, v.hz}));
      readings_.back()->channel.Restart(born_);
    }
  }
}

SignalTrial::~SignalTrial() = default;

int64_t SignalTrial::SymbolSamples() const {
  return zerun::SymbolSamples(speed_sel_, false);
}

int64_t SignalTrial::LimitSamples() const {
  return TrialLimit(speed_sel_) * SymbolSamples();
}

void SignalTrial::SkipTo(int64_t s) {
  at_ = std::max(at_, s);
}

void SignalTrial::Feed(const int16_t* block) {
  chain_.ProcessInputBlock(block);
  const Complex* x = chain_.LastDecimated();
  const int n = chain_.DecimBlockLen();
  for (auto& r : readings_) {
    r->channel.Process(x, n);
    r->TakeSettled();
  }
  at_ += speed_.blockLen;
}

void SignalTrial::Flush() {
  for (auto& r : readings_) {
    r->channel.Flush();
    r->TakeSettled();
  }
}

void SignalTrial::EndTrial(int64_t now) {
  created_ = now - LimitSamples() - 1;
}

std::optional<TrialPick> SignalTrial::Decide(bool atEnd) const {
  if (!atEnd && at_ - born_ < TrialSymbols(speed_sel_) * SymbolSamples()) return std::nullopt;
  const TrialReading* best = nullptr;
  TrialPick pick;
  double bestScore = 0.0, runnerUp = 0.0;
  int64_t bestLast = -1;  // the symbol of the best reading's last character
  for (size_t i = 0; i < readings_.size(); ++i) {
    const Judgement j = Judge(*readings_[i], speed_sel_, born_);
    if (j.passes && (!best || j.score > bestScore)) {
      if (best) runnerUp = std::max(runnerUp, bestScore);
      best = readings_[i].get();
      bestScore = j.score;
      bestLast = j.last;
      pick = {i, 0.0, j.from, j.drop};
    } else if (!j.tooFast) {
      // A reading at twice the signal's symbol rate is no rival: its
      // repeats already tell that the signal is slower.
      runnerUp = std::max(runnerUp, j.score);
    }
  }
  // The other sideband of a signal reads as characters too (its steps
  // pair up one symbol later), and so may a signal read at twice its
  // symbol rate: the reading taken must read clearly better than any
  // other, or be the best when the input ends. A short call, whose other
  // readings score a few nats below it at best, is taken by the smaller
  // margin once it has ended: no character has come through for a pause
  // after the settling delay, and none will.
  if (!best) return std::nullopt;
  const bool ended =
      best->channel.Symbols() - 1 - bestLast >= SequenceDecoder::kDecisionDelay + kPauseSymbols;
  const double margin = speed_sel_ == kSlow || ended ? kMinShortMargin : kMinMargin;
  if (!atEnd && bestScore - runnerUp < margin) return std::nullopt;
  pick.hz = best->channel.SignalHz();
  return pick;
}

void SignalTrial::Take(const TrialPick& pick, int signal, int64_t quietUntil,
                       std::vector<BandNews>* news) {
  found_ = true;
  signal_hz_ = pick.hz;
  std::swap(readings_.front(), readings_[pick.reading]);
  readings_.resize(1);
  signal_ = signal;
  quiet_until_ = quietUntil;
  // What the reading dropped from its start stays back, when it has
  // settled (a Slow reading weighs its tentative characters too).
  size_t drop = pick.drop;
  for (const ChannelChar& c : Taken().heard) {
    if (drop == 0 || !c.passed) continue;
    if (--drop == 0) quiet_until_ = std::max(quiet_until_, c.at);
  }
  first_at_ = Taken().heard.empty() ? born_ : Taken().heard.front().at;
  news->push_back(News(BandNews::kFound, first_at_ / double(kSampleRate), ""));
}

bool SignalTrial::FollowSignal(std::vector<BandNews>* news) {
  const ReceiveChannel& rc = Taken().channel;
  if (rc.Locked()) signal_hz_ = rc.SignalHz();
  TakeSettled(news);
  if (rc.SinceChar() >= kPauseSymbols) EndPiece(news);
  return rc.UnlockedRun() < kGoneSymbols;
}

void SignalTrial::TakeSettled(std::vector<BandNews>* news) {
  TrialReading& r = Taken();
  for (const ChannelChar& c : r.heard) {
    if (!c.passed || c.at <= quiet_until_) continue;
    if (piece_.empty()) piece_at_ = c.at;
    piece_.push_back(c.c);
    if (c.hz != 0.0) shown_.push_back(c);
    last_at_ = c.at;
    if ((piece_.back() == ' ' && piece_.size() >= kPieceAtSpace) || piece_.size() >= kPieceMax)
      EndPiece(news);
  }
  r.heard.clear();
}

void SignalTrial::EndPiece(std::vector<BandNews>* news) {
  if (piece_.empty()) return;
  TrialReading& r = Taken();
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
  const double step = ToneStepHz(speed_sel_);
  std::vector<double> idle = r.channel.TakeIdle();
  if (!shown_.empty()) {
    std::vector<double> centres = r.channel.CentresInWindowNow(shown_);
    const double grid = median(centres);
    std::erase_if(idle, [&](double hz) {
      const double steps = (hz - grid) / step;
      return std::fabs(steps - std::round(steps)) > kIdleOffGrid;
    });
    signal_hz_ = grid;
  }
  if (!idle.empty()) signal_hz_ = median(idle);
  shown_.clear();
  news->push_back(News(BandNews::kText, piece_at_ / double(kSampleRate), piece_));
  piece_.clear();
}

void SignalTrial::End(std::vector<BandNews>* news) {
  EndPiece(news);
  news->push_back(News(BandNews::kGone, at_ / double(kSampleRate), ""));
}

BandNews SignalTrial::News(BandNews::Kind kind, double t, const std::string& text) const {
  const TrialReading& r = Taken();
  return {.kind = kind,
          .signal = signal_,
          .t = t,
          .freqHz = signal_hz_,
          .snrDb = r.SnrDb(),
          .speedSel = speed_sel_,
          .turbo = r.Turbo(),
          .lsb = r.Lsb(),
          .text = text,
          .driftSteps = r.DriftSteps(),
          .sure = r.Sure()};
}

BandSignal SignalTrial::Listing() const {
  const TrialReading& r = Taken();
  return {.signal = signal_,
          .freqHz = signal_hz_,
          .snrDb = r.SnrDb(),
          .speedSel = speed_sel_,
          .turbo = r.Turbo(),
          .lsb = r.Lsb(),
          .firstT = first_at_ / double(kSampleRate),
          .lastT = last_at_ / double(kSampleRate),
          .driftSteps = r.DriftSteps(),
          .sure = r.Sure()};
}

}  // namespace zerun
