#include "rx/sequence_decoder.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/tone_code.h"
#include "rx/carrier_notch.h"

namespace zerun {
namespace {

int Mod17(int v) {
  v %= kToneCount;
  return v < 0 ? v + kToneCount : v;
}

// Transition log-probabilities: a character starts (8 first steps) or the
// station idles on the centre tone; after a first step, 8 second steps.
const double kLogFirst = std::log(0.95 / 8.0);
const double kLogIdle = std::log(0.05);
const double kLogSecond = std::log(1.0 / 8.0);
// The metric of a state that no longer takes part; far below any real one
// and still finite after many additions.
constexpr double kPruned = -1e200;

}  // namespace

SequenceDecoder::SequenceDecoder(bool turbo)
    : fft_(kFftLen), hops_(kHopRing), level_(kFftLen, 1.0f), back_(kTrace), energies_(kTrace) {
  scratch_.resize(kNoiseBand);
  values_.reserve(kHopRing);
  Reset(turbo);
}

void SequenceDecoder::Reset(bool turbo) {
  symbol_len_ = turbo ? 256 : 512;
  hop_len_ = symbol_len_ / kHopsPerSymbol;
  history_.assign(static_cast<size_t>(symbol_len_), Complex(0.0, 0.0));
  history_pos_ = 0;
  samples_ = 0;
  since_hop_ = 0;
  newest_hop_ = -1;
  for (Hop& h : hops_) h = Hop{};
  centre_ = 0;
  track_ = 0.0;
  rate_ = 0.0;
  track_hop_ = 0;
  drift_count_ = 0;
  window_ = kTuned;
  window_score_.fill(0.0);
  window_hop_ = -1;
  frame_votes_.fill(0.0);
  frame_previous_ = -1;
  frame_hop_ = -1;
  frame_weak_run_ = 0;
  frame_position_ = 0;
  frame_bonus_ = 0.0;
  std::fill(level_.begin(), level_.end(), 1.0f);
  carrier_points_ = 0;
  carriers_.clear();
  had_carrier_ = false;
  locked_ = false;
  last_peak_ = 0.0;
  last_read_hop_ = -1;
  symbols_ = 0;
  snr_ = 4.0;
  metric_.fill(0.0);
  for (auto& b : back_) b.fill(0);
  settled_to_ = 1;
  tentative_.clear();
  tentative_reads_.clear();
  reads_.clear();
}

bool SequenceDecoder::Process(const Complex* in, int n, bool lsb, SequenceOutput* out) {
  Clear(out);
  bool changed = false;
  for (int i = 0; i < n; ++i) {
    history_[static_cast<size_t>(history_pos_)] = in[i];
    if (++history_pos_ == symbol_len_) history_pos_ = 0;
    ++samples_;
    if (++since_hop_ < hop_len_) continue;
    since_hop_ = 0;
    if (samples_ < symbol_len_) continue;
    TakeHop();
    // The sideband may change during reception; it applies from the next
    // symbol read.
    lsb_ = lsb;
    while (ReadReady(kLagSymbols)) Trace(out, &changed);
  }
  if (changed) {
    out->tentative = tentative_;
    out->tentativeReads = tentative_reads_;
  }
  return changed;
}

bool SequenceDecoder::Flush(SequenceOutput* out) {
  Clear(out);
  bool changed = false;
  while (ReadReady(0)) Trace(out, &changed);
  if (changed) {
    out->tentative = tentative_;
    out->tentativeReads = tentative_reads_;
  }
  return changed;
}

void SequenceDecoder::Clear(SequenceOutput* out) {
  out->settled.clear();
  out->tentative.clear();
  out->settledReads.clear();
  out->tentativeReads.clear();
  reads_.clear();
}

void SequenceDecoder::TakeHop() {
  ++newest_hop_;
  Complex* x = fft_.Data();
  // Oldest sample first: the window is one symbol, the rest zeros.
  for (int i = 0; i < symbol_len_; ++i)
    x[i] = history_[static_cast<size_t>((history_pos_ + i) % symbol_len_)];
  std::fill(x + symbol_len_, x + kFftLen, Complex(0.0, 0.0));
  fft_.Forward();

  Hop& hop = HopAt(newest_hop_);
  hop.centre = centre_;
  hop.base = kFftCentre + centre_ - kBand / 2;
  for (int i = 0; i < kBand; ++i) {
    const Complex v = x[(hop.base + i) & (kFftLen - 1)];
    hop.raw[static_cast<size_t>(i)] =
        std::complex<float>(static_cast<float>(v.real()), static_cast<float>(v.imag()));
  }
  SetBand(hop, newest_hop_);

  hop.bestNear = BestNear(hop);
}

void SequenceDecoder::SetBand(Hop& hop, int64_t h) {
  if (carriers_.empty()) {
    for (int i = 0; i < kBand; ++i)
      hop.band[static_cast<size_t>(i)] = std::norm(hop.raw[static_cast<size_t>(i)]);
  } else {
    std::array<std::complex<float>, kMaxCarriers> at{};
    for (size_t c = 0; c < carriers_.size(); ++c) {
      const Carrier& car = carriers_[c];
      at[c] = std::complex<float>(car.amp *
                                  std::polar(1.0, car.turn * static_cast<double>(h - car.ref)));
    }
    for (int i = 0; i < kBand; ++i) {
      std::complex<float> v = hop.raw[static_cast<size_t>(i)];
      const size_t k = static_cast<size_t>((hop.base + i) & (kFftLen - 1));
      for (size_t c = 0; c < carriers_.size(); ++c) v -= at[c] * carriers_[c].response[k];
      hop.band[static_cast<size_t>(i)] = std::norm(v);
    }
  }
  // The median of noise-only energies is ln 2 times their mean; the few
  // points a tone occupies hardly move it.
  const auto middle = hop.band.begin() + (kBand - kNoiseBand) / 2;
  std::copy(middle, middle + kNoiseBand, scratch_.begin());
  auto mid = scratch_.begin() + kNoiseBand / 2;
  std::nth_element(scratch_.begin(), mid, scratch_.end());
  const float noise = std::max(*mid / static_cast<float>(M_LN2), 1e-30f);
  for (float& e : hop.band) e /= noise;
  hop.noise = noise;
}

float SequenceDecoder::Level(const Hop& hop, int i) const {
  if (i < 0 || i >= kBand) return 1.0f;
  return level_[static_cast<size_t>((hop.base + i) & (kFftLen - 1))];
}

float SequenceDecoder::Norm(const Hop& hop, int i) const {
  if (i < 0 || i >= kBand) return 1.0f;
  return hop.band[static_cast<size_t>(i)] / Level(hop, i);
}

double SequenceDecoder::FinePeak(const Hop& hop, int i) const {
  // The strongest point within half a step, then the vertex of the
  // parabola through its amplitude and its neighbours'.
  constexpr int kNear = kFinePerStep / 2 - 1;
  int j = std::clamp(i, 1, kBand - 2);
  for (int k = std::max(1, i - kNear); k <= std::min(kBand - 2, i + kNear); ++k)
    if (hop.band[static_cast<size_t>(k)] > hop.band[static_cast<size_t>(j)]) j = k;
  const double a = std::sqrt(hop.band[static_cast<size_t>(j - 1)]);
  const double b = std::sqrt(hop.band[static_cast<size_t>(j)]);
  const double c = std::sqrt(hop.band[static_cast<size_t>(j + 1)]);
  const double curve = a - 2.0 * b + c;
  const double vertex = curve < 0.0 ? std::clamp(0.5 * (a - c) / curve, -0.5, 0.5) : 0.0;
  return j + vertex - i;
}

double SequenceDecoder::EsN0(const Hop& hop, int peak, double energy) {
  // The hop's noise is the median of its band, which a strong tone's
  // leakage through the symbol's plain window raises (its sidelobes fall
  // only as the square of the distance: 0.2 % of its energy 30 points
  // away, more than the noise): through a Blackman-Harris window instead,
  // made on the transform (one bin is kFftLen / symbol_len_ points), the
  // points away from the tone hold noise alone.
  constexpr std::array<double, 4> kA{0.35875, 0.48829, 0.14128, 0.01168};
  // The windowed noise per point over the plain window's: the mean square
  // of the window.
  constexpr double kPower = kA[0] * kA[0] + 0.5 * (kA[1] * kA[1] + kA[2] * kA[2] + kA[3] * kA[3]);
  const int bin = kFftLen / symbol_len_;
  const int lo = (kBand - kNoiseBand) / 2, hi = lo + kNoiseBand;
  const int clear = 6 * bin;  // the window's main lobe is 4 bins either side
  noise_scratch_.clear();
  for (int i = lo; i < hi; ++i) {
    if (std::abs(i - peak) <= clear) continue;
    std::complex<float> w = static_cast<float>(kA[0]) * hop.raw[static_cast<size_t>(i)];
    for (int k = 1; k < 4; ++k) {
      const std::complex<float> pair =
          hop.raw[static_cast<size_t>(std::clamp(i - k * bin, 0, kBand - 1))] +
          hop.raw[static_cast<size_t>(std::clamp(i + k * bin, 0, kBand - 1))];
      w += static_cast<float>((k % 2 ? -0.5 : 0.5) * kA[static_cast<size_t>(k)]) * pair;
    }
    noise_scratch_.push_back(std::norm(w));
  }
  if (noise_scratch_.empty()) return energy - 1.0;
  auto mid = noise_scratch_.begin() + static_cast<long>(noise_scratch_.size() / 2);
  std::nth_element(noise_scratch_.begin(), mid, noise_scratch_.end());
  const double noise = std::max(*mid / M_LN2 / kPower, 1e-30);
  return energy * hop.noise / noise - 1.0;
}

float SequenceDecoder::BestNear(const Hop& hop) const {
  float m = 0.0f;
  for (int g = kFitLo; g <= -kFitLo; ++g) m = std::max(m, WindowMax(hop, g));
  return m;
}

float SequenceDecoder::WindowMax(const Hop& hop, int g) const {
  // Position p of alignment centre+g lies at band index kBand/2 + g + 12 p.
  const int off = kBand / 2 + g + window_ * kFinePerStep;
  float m = 0.0f;
  for (int t = 0; t < kToneCount; ++t) m = std::max(m, Norm(hop, off + t * kFinePerStep));
  return m;
}

double SequenceDecoder::Llr(double energy, double level) const {
  // A steady carrier of energy level - 1 at the point: without a tone the
  // energy is Rician about it; with one, about the sum of carrier and tone.
  return CarrierNotch::ToneLlr(energy, level > 1.0 ? level - 1.0 : 0.0, snr_);
}

double SequenceDecoder::Metric(double energy, double level) const {
  if (level == 1.0) return LogI0(2.0 * std::sqrt(snr_ * energy));
  return Llr(energy, level) + snr_;
}

void SequenceDecoder::RefreshTiming() {
  for (int64_t h = std::max<int64_t>(0, newest_hop_ - kHopRing + 1); h <= newest_hop_; ++h) {
    Hop& hop = HopAt(h);
    hop.bestNear = BestNear(hop);
  }
}

int SequenceDecoder::ChoosePhase() const {
  std::array<double, kHopsPerSymbol> sum{};
  const int64_t oldest = std::max<int64_t>(0, newest_hop_ - kHopsPerSymbol * kSpanSymbols + 1);
  for (int64_t h = oldest; h <= newest_hop_; ++h) sum[h % kHopsPerSymbol] += HopAt(h).bestNear;
  // Neighbouring phases see most of the same symbol: smooth over them.
  int best = 0;
  double bestScore = -1.0;
  for (int p = 0; p < kHopsPerSymbol; ++p) {
    const double s = sum[(p + kHopsPerSymbol - 1) % kHopsPerSymbol] + 2.0 * sum[p] +
                     sum[(p + 1) % kHopsPerSymbol];
    if (s > bestScore) {
      bestScore = s;
      best = p;
    }
  }
  return best;
}

bool SequenceDecoder::ReadReady(int lag) {
  // Before the first read, a few symbols for the timing and the grid; a
  // shorter input is read from what there is at the flush.
  if (newest_hop_ < (lag > 0 ? kHopsPerSymbol * kAcquireSymbols - 1 : 0)) return false;
  const int phase = ChoosePhase();
  int64_t next;
  if (last_read_hop_ < 0) {
    next = phase;
  } else {
    // The hop of the chosen phase nearest one symbol after the last read.
    const int64_t due = last_read_hop_ + kHopsPerSymbol;
    int d = static_cast<int>(((phase - due) % kHopsPerSymbol + kHopsPerSymbol) % kHopsPerSymbol);
    if (d >= kHopsPerSymbol / 2) d -= kHopsPerSymbol;
    next = due + d;
  }
  if (next + kHopsPerSymbol * lag > newest_hop_) return false;
  // A hop that has left the ring (a long stall cannot happen with whole
  // blocks, but stay safe): read the oldest kept one instead.
  next = std::max<int64_t>(next, newest_hop_ - kHopRing + 1);
  ReadSymbol(next);
  last_read_hop_ = next;
  return true;
}

void SequenceDecoder::ReadSymbol(int64_t at) {
  // The span: this phase's hops of the last kSpanSymbols symbols and those
  // read ahead.
  std::vector<int64_t> span;
  for (int64_t h = at;
       h >= 0 && h > newest_hop_ - kHopRing && at - h < kHopsPerSymbol * kSpanSymbols;
       h -= kHopsPerSymbol)
    span.push_back(h);
  for (int64_t h = at + kHopsPerSymbol; h <= newest_hop_; h += kHopsPerSymbol) span.push_back(h);
  // The spectra without the steady carriers; the grid line through the
  // span, the signal's window on it; the symbol's tones into the trellis;
  // then the track and its drift follow the line.
  TakeOutCarriers();
  const GridLine line = FitGridLine(at, span);
  CountWindows(at, span, line);
  ChooseWindow();
  SymbolRead read = ReadTones(at, line.a);
  FollowLine(at, line, span.size());
  read.locked = locked_;
  read.windowSteps = WindowSteps();
  reads_.push_back(read);
  KeepTrackInBand();
}

int SequenceDecoder::LineAt(int64_t h, int64_t at, int a, double b) const {
  return static_cast<int>(std::lround(a + b * static_cast<double>(h - at) / kHopsPerSymbol)) -
         HopAt(h).centre;
}

float SequenceDecoder::SpanWindowMax(const std::vector<int64_t>& span, size_t j, int g) {
  if (g < -kAlignReach || g > kAlignReach) return 0.0f;
  float& v = align_scratch_[j * kAligns + static_cast<size_t>(g + kAlignReach)];
  if (v < 0.0f) v = WindowMax(HopAt(span[j]), g);
  return v;
}

SequenceDecoder::GridLine SequenceDecoder::SearchLines(const std::vector<int64_t>& span, int64_t at,
                                                       int a0, double b0, int from, int to) {
  GridLine l;
  l.a = a0;
  l.b = b0;
  for (int s = from; s <= to; ++s) {
    const double b = b0 + 0.1 * s;
    for (int a = a0 + kFitLo; a <= a0 + kFitHi; ++a) {
      double score = 0.0;
      for (size_t j = 0; j < span.size(); ++j)
        score += SpanWindowMax(span, j, LineAt(span[j], at, a, b));
      if (score > l.score) l = {score, a, b};
    }
  }
  return l;
}

SequenceDecoder::GridLine SequenceDecoder::FitGridLine(int64_t at,
                                                       const std::vector<int64_t>& span) {
  // Grid line g(h) = a + b (h - at) / 16 through the span's hops of this
  // phase: the alignment that collects the most tone energy in the window.
  // The line is sought near the track (its position at the symbol read and
  // the drift rate followed); a line of any slope up to kMaxSlope wins over
  // it only by a clear margin, so that a signal drifting faster than the
  // rate followed is taken up at once, and a weak signal's noisy symbols do
  // not tilt the line.
  const double behind = static_cast<double>(newest_hop_ - at) / kHopsPerSymbol;
  const int a0 = static_cast<int>(std::lround(track_ - rate_ * behind));
  const bool fit = span.size() >= kMinFitHops;
  // The window's best energy at each alignment of each span hop, taken once.
  align_scratch_.assign(span.size() * kAligns, -1.0f);
  // Near the rate followed: +-0.6 points a symbol in steps of 0.1; while
  // the best lies at the edge of what was searched, the search goes on
  // beyond it, so that a rate still being learnt is followed up the slope.
  GridLine line = SearchLines(span, at, a0, rate_, fit ? -6 : 0, fit ? 6 : 0);
  for (double lo = rate_ - 0.6, hi = rate_ + 0.6; fit;) {
    GridLine more;
    if (line.b <= lo + 0.05 && lo > -0.1 * kMaxSlope) {
      more = SearchLines(span, at, a0, lo, -6, -1);
      lo -= 0.6;
    } else if (line.b >= hi - 0.05 && hi < 0.1 * kMaxSlope) {
      more = SearchLines(span, at, a0, hi, 1, 6);
      hi += 0.6;
    } else {
      break;
    }
    if (more.score <= line.score) break;
    line = more;
  }
  if (fit) {
    const GridLine any = SearchLines(span, at, a0, 0.0, -kMaxSlope, kMaxSlope);
    if (any.score >
        line.score * (1.0 + kSlopeShare) + kSlopeMargin * static_cast<double>(span.size()))
      line = any;
  }
  return line;
}

void SequenceDecoder::CountWindows(int64_t at, std::vector<int64_t> span, const GridLine& line) {
  // The signal's window: the 17 consecutive positions whose tone likelihood,
  // summed over the symbols read with a memory of some sixty symbols, is
  // highest. Each hop of this phase counts once, when it first enters the
  // span (up to kLagSymbols ahead of the symbol read). A signal keeps its
  // window however it drifts (the grid follows the drift), so the long memory
  // keeps noise at an edge position from pulling the window away while the
  // signal shows no tone at that edge.
  std::sort(span.begin(), span.end());
  for (int64_t h : span) {
    if (h <= window_hop_) continue;
    window_hop_ = h;
    const Hop& hop = HopAt(h);
    const int off = kBand / 2 + LineAt(h, at, line.a, line.b);
    std::array<double, kPositions> llr{};
    std::array<float, kPositions> norm{};
    for (int p = 0; p < kPositions; ++p) {
      const int i = off + (p - kSearchSteps - kCentreTone) * kFinePerStep;
      norm[p] = Norm(hop, i);
      llr[p] = Llr(norm[p] * Level(hop, i), Level(hop, i));
    }
    // A hop that straddles two symbols shows the same tone as its
    // neighbour too: a frame vote needs one tone that stands clear of
    // every other but its own skirts.
    const int top = static_cast<int>(std::max_element(norm.begin(), norm.end()) - norm.begin());
    float other = 0.0f;
    for (int p = 0; p < kPositions; ++p)
      if (std::abs(p - top) > 1) other = std::max(other, norm[p]);
    NoteFrame(h, top, norm[top] > kFrameStrong && norm[top] > kFrameClear * other);
    for (int w = 0; w < kWindows; ++w) {
      const double top = *std::max_element(llr.begin() + w, llr.begin() + w + kToneCount);
      double sum = 0.0;
      for (int p = w; p < w + kToneCount; ++p) sum += std::exp(llr[p] - top);
      window_score_[w] = kWindowMemory * window_score_[w] + top + std::log(sum);
    }
  }
}

void SequenceDecoder::ChooseWindow() {
  // The best window remembered; a move costs a little, so that the window
  // stays put while any window holding the tones seen would do.
  int best = window_;
  double bestWindow = -1e300;
  for (int w = 0; w < kWindows; ++w) {
    const int start = w - kSearchSteps + kTuned;
    // The transmission's own frame: the window centred on the tone held
    // where the station idles, or started from.
    const double frame = start + kCentreTone == frame_position_ ? frame_bonus_ : 0.0;
    const double score = window_score_[w] - kMoveCost * std::abs(start - window_) + frame;
    if (score > bestWindow) {
      bestWindow = score;
      best = start;
    }
  }
  // The timing sees the window as found now, in the hops kept too.
  if (best != window_) {
    window_ = best;
    RefreshTiming();
  }
}

SymbolRead SequenceDecoder::ReadTones(int64_t at, int a) {
  const Hop& hop = HopAt(at);
  // Band index of window position t (0..16, frequency order) at the chosen
  // alignment; its tone number is the position modulo 17.
  const int off = kBand / 2 + (a - hop.centre) + window_ * kFinePerStep;
  std::array<double, 17> y{}, level{};
  double ymax = 0.0;
  for (int t = 0; t < kToneCount; ++t) {
    const int i = off + t * kFinePerStep;
    level[t] = Level(hop, i);
    y[t] = Norm(hop, i) * level[t];
    if (y[t] / level[t] > ymax) {
      ymax = y[t] / level[t];
      last_peak_position_ = t;
    }
  }
  snr_ = 0.9 * snr_ + 0.1 * std::clamp(ymax - 1.0, 1.0, 1000.0);
  last_peak_ = ymax;
  const int peakIndex = off + last_peak_position_ * kFinePerStep;
  SymbolRead read;
  read.peak = last_peak_;
  read.esN0 = EsN0(hop, peakIndex, ymax);
  read.position = last_peak_position_;
  // The grid as this symbol's tone shows it, between the grid's points.
  read.gridSteps = (a + FinePeak(hop, peakIndex)) / double(kFinePerStep);
  TrellisStep(at, y, level);
  return read;
}

void SequenceDecoder::TrellisStep(int64_t at, const std::array<double, 17>& y,
                                  const std::array<double, 17>& level) {
  std::array<double, 17> metric{};
  std::array<float, 17>& energy = energies_[static_cast<size_t>(symbols_ % kTrace)];
  for (int t = 0; t < kToneCount; ++t) {
    const int c = Mod17(window_ + t + kCentreTone);  // the tone of this position
    const int u = lsb_ ? kToneCount - 1 - c : c;     // tone index in step order
    metric[u] = Metric(y[t], level[t]);
    energy[static_cast<size_t>(u)] = static_cast<float>(y[t] / level[t]);
  }
  const int idleTone = Mod17(window_ + 2 * kCentreTone);
  const int idle = lsb_ ? kToneCount - 1 - idleTone : idleTone;
  idles_[static_cast<size_t>(symbols_ % kTrace)] = static_cast<uint8_t>(idle);
  // Hop `at`'s window ends one symbol after the input's start, `at` hops on.
  read_ends_[static_cast<size_t>(symbols_ % kTrace)] =
      symbol_len_ + static_cast<int64_t>(hop_len_) * at;
  // And the centre tone that the frame votes name, which a window still off
  // the signal's centre does not hold at its middle (the same tone
  // otherwise, or none).
  const int frameTone = Mod17(frame_position_ + kCentreTone);
  frame_tones_[static_cast<size_t>(symbols_ % kTrace)] = static_cast<uint8_t>(
      frame_bonus_ > 0.0 ? (lsb_ ? kToneCount - 1 - frameTone : frameTone) : idle);
  ViterbiStep(metric, idle);
  ++symbols_;
}

void SequenceDecoder::FollowLine(int64_t at, const GridLine& line, size_t spanHops) {
  // Follow the signal: the track moves with the drift rate, and towards
  // the line at the newest hop by at most a point a symbol, only while a
  // signal stands out (the best of 17 noise energies is about 3.4 on
  // average); the rate moves towards the line's slope, or takes it at once
  // when it lies beyond the search near the rate. With nothing followed the
  // track goes on at a rate that fades, for a signal that fades out for a
  // while.
  const bool fit = spanHops >= kMinFitHops;
  const double perSymbol = line.score / static_cast<double>(spanHops);
  const bool wasLocked = locked_;
  locked_ = perSymbol > 6.0;
  if (locked_) {
    const double target = line.a + line.b * static_cast<double>(newest_hop_ - at) / kHopsPerSymbol;
    const double ahead =
        track_ + rate_ * static_cast<double>(newest_hop_ - track_hop_) / kHopsPerSymbol;
    // A signal just taken up, or found drifting faster than the rate
    // followed, puts the track on its line at once.
    const bool jump = fit && std::fabs(line.b - rate_) > 0.65;
    track_ = !wasLocked || jump ? target : ahead + std::clamp(target - ahead, -1.0, 1.0);
    if (jump) {
      rate_ = line.b;
    } else if (fit) {
      rate_ += kRateGain * (line.b - rate_);
    }
    NoteDrift(symbols_, line.a);
  } else {
    track_ += rate_ * static_cast<double>(newest_hop_ - track_hop_) / kHopsPerSymbol;
    rate_ *= kRateFade;
  }
  track_hop_ = newest_hop_;
}

void SequenceDecoder::KeepTrackInBand() {
  // The signal's centre, not the grid, stays within the chain's passband:
  // a signal off tune keeps its window off the grid centre however far both
  // drift.
  const double limit = kFftCentre - kBand / 2;
  const double offset = (window_ - kTuned) * kFinePerStep;
  track_ = std::clamp(track_, -limit - offset, limit - offset);
  centre_ = static_cast<int>(std::lround(track_));
}

void SequenceDecoder::NoteFrame(int64_t h, int top, bool strong) {
  // A tone never repeats within a character nor from one to the next: the
  // same strong tone in two symbols running is the station idling on its
  // centre tone (the last symbols of every transmission). The first strong
  // tone after a pause is its start tone, also the centre tone, but noise
  // may give one too: it counts half.
  for (double& v : frame_votes_) v *= kFrameMemory;
  // Only a hop a whole symbol after the last one compares with it (the
  // timing phase may have moved in between).
  if (std::abs(h - frame_hop_ - kHopsPerSymbol) > 1) frame_previous_ = -1;
  frame_hop_ = h;
  if (strong && top == frame_previous_) {
    frame_votes_[static_cast<size_t>(top)] += 1.0;
  } else if (strong && frame_weak_run_ >= 2) {
    frame_votes_[static_cast<size_t>(top)] += 0.5;
  }
  frame_previous_ = strong ? top : -1;
  frame_weak_run_ = strong ? 0 : frame_weak_run_ + 1;
  const auto best = std::max_element(frame_votes_.begin(), frame_votes_.end());
  frame_position_ = static_cast<int>(best - frame_votes_.begin()) - kSearchSteps - kCentreTone;
  frame_bonus_ = kFrameNats * std::min(*best, kFrameVotesMax);
  if (*best < 0.25) frame_bonus_ = 0.0;  // a start vote, faded for a few symbols
}

void SequenceDecoder::NoteDrift(int64_t symbol, double points) {
  drift_points_[static_cast<size_t>(drift_count_ % kDriftPoints)] = {static_cast<double>(symbol),
                                                                     points};
  ++drift_count_;
}

std::optional<double> SequenceDecoder::DriftStepsPerSymbol() const {
  // The least-squares slope of the line's position over the symbols it was
  // followed in: its positions are whole points, its slope far finer.
  const int64_t n = std::min<int64_t>(drift_count_, kDriftPoints);
  if (n < kMinDriftPoints) return std::nullopt;
  double st = 0.0, sp = 0.0;
  for (int64_t i = 0; i < n; ++i) {
    st += drift_points_[static_cast<size_t>(i)][0];
    sp += drift_points_[static_cast<size_t>(i)][1];
  }
  st /= static_cast<double>(n);
  sp /= static_cast<double>(n);
  double stt = 0.0, stp = 0.0;
  for (int64_t i = 0; i < n; ++i) {
    const double dt = drift_points_[static_cast<size_t>(i)][0] - st;
    stt += dt * dt;
    stp += dt * (drift_points_[static_cast<size_t>(i)][1] - sp);
  }
  if (stt < 1.0) return std::nullopt;
  return stp / stt / kFinePerStep;
}

void SequenceDecoder::ViterbiStep(const std::array<double, 17>& w, int idle) {
  std::array<double, kStates> next{};
  std::array<uint8_t, kStates>& back = back_[static_cast<size_t>(symbols_ % kTrace)];
  // Idle: any state between characters moves to the signal's centre tone.
  int idleFrom = 0;
  for (int u = 1; u < kToneCount; ++u)
    if (metric_[u] > metric_[idleFrom]) idleFrom = u;
  for (int v = 0; v < kToneCount; ++v) {
    // Between characters at v: a second step of 1..8 from a first-step state.
    double best = -1e300;
    int from = 0;
    for (int k = 1; k <= 8; ++k) {
      const int s = kToneCount + Mod17(v - k);
      if (metric_[s] > best) {
        best = metric_[s];
        from = s;
      }
    }
    best += kLogSecond;
    if (v == idle && metric_[idleFrom] + kLogIdle > best) {
      best = metric_[idleFrom] + kLogIdle;
      from = idleFrom;
    }
    next[v] = best + w[v];
    back[v] = static_cast<uint8_t>(from);
    // After a first step of 9..16 to v.
    best = -1e300;
    from = 0;
    for (int k = 9; k <= 16; ++k) {
      const int s = Mod17(v - k);
      if (metric_[s] > best) {
        best = metric_[s];
        from = s;
      }
    }
    next[kToneCount + v] = best + kLogFirst + w[v];
    back[kToneCount + v] = static_cast<uint8_t>(from);
  }
  const double top = *std::max_element(next.begin(), next.end());
  for (int s = 0; s < kStates; ++s) metric_[s] = next[s] - top;

  // The decision: the best path's state kDecisionDelay symbols back. Every
  // survivor that does not pass through it goes, so that later paths agree
  // with what has been settled and no character is settled twice or never.
  const int64_t k = symbols_;
  if (k < kDecisionDelay) return;
  std::array<int, kStates> ancestor{};
  for (int s = 0; s < kStates; ++s) {
    int a = s;
    for (int64_t t = k; t > k - kDecisionDelay; --t) a = back_[static_cast<size_t>(t % kTrace)][a];
    ancestor[s] = a;
  }
  const int best =
      static_cast<int>(std::max_element(metric_.begin(), metric_.end()) - metric_.begin());
  for (int s = 0; s < kStates; ++s) {
    if (ancestor[s] != ancestor[best]) metric_[s] = kPruned;
  }
}

void SequenceDecoder::Trace(SequenceOutput* out, bool* changed) {
  const int64_t k = symbols_ - 1;  // the symbol just read
  const int64_t from = std::max<int64_t>({settled_to_ - 2, k - kTrace + 1, 0});
  std::vector<int> path(static_cast<size_t>(k - from + 1));
  int s = static_cast<int>(std::max_element(metric_.begin(), metric_.end()) - metric_.begin());
  for (int64_t t = k; t >= from; --t) {
    path[static_cast<size_t>(t - from)] = s;
    s = back_[static_cast<size_t>(t % kTrace)][s];
  }
  auto tone = [&](int64_t t) { return path[static_cast<size_t>(t - from)] % kToneCount; };
  auto afterFirst = [&](int64_t t) { return path[static_cast<size_t>(t - from)] >= kToneCount; };
  auto energy = [&](int64_t t) {
    return energies_[static_cast<size_t>(t % kTrace)][static_cast<size_t>(tone(t))];
  };

  const int64_t settleTo = k - kDecisionDelay;
  std::string tentative;
  std::vector<CharRead> tentativeReads;
  for (int64_t t = std::max(from + 2, settled_to_ + 1); t <= k; ++t) {
    if (afterFirst(t) || !afterFirst(t - 1)) continue;
    const int k1 = Mod17(tone(t - 1) - tone(t - 2));
    const int k2 = Mod17(tone(t) - tone(t - 1));
    if (k1 < 9 || k2 < 1 || k2 > 8) continue;  // the path is made of legal moves only
    const char c = static_cast<char>(CodeOfSteps(k1, k2));
    CharRead read;
    read.symbol = t;
    read.end = read_ends_[static_cast<size_t>(t % kTrace)];
    read.own = std::min(energy(t - 1), energy(t));
    std::array<float, 6> six{};
    size_t n = 0;
    for (int64_t u = std::max(from, t - 3); u <= std::min(k, t + 2); ++u) six[n++] = energy(u);
    read.around = std::accumulate(six.begin(), six.begin() + static_cast<long>(n), 0.0f) /
                  static_cast<float>(n);
    std::sort(six.begin(), six.begin() + static_cast<long>(n));
    read.middle = n % 2 ? six[n / 2] : 0.5f * (six[n / 2 - 1] + six[n / 2]);
    read.onIdle = tone(t) == idles_[static_cast<size_t>(t % kTrace)] ||
                  tone(t) == frame_tones_[static_cast<size_t>(t % kTrace)];
    if (t <= settleTo) {
      out->settled.push_back(c);
      out->settledReads.push_back(read);
    } else {
      tentative.push_back(c);
      tentativeReads.push_back(read);
    }
  }
  if (settleTo > settled_to_) settled_to_ = settleTo;
  if (!out->settled.empty() || tentative != tentative_) *changed = true;
  tentative_ = std::move(tentative);
  tentative_reads_ = std::move(tentativeReads);
}

}  // namespace zerun
