/*
 * Turns every sixteenth block into one spectrum and stores the strongest and second strongest bin
 * of each alignment in a ring of 16 tone slots by 8 phases. Their ratio, summed over the slots,
 * scores a phase; three phases after a peak, the tones stored at that phase become characters. The
 * block counter is the only clock, so every block has to be passed in, even those that return at
 * once.
 */
#include "rx/alternate_decoder.h"

#include <algorithm>

#include "core/tone_code.h"

namespace zerun {

AlternateDecoder::AlternateDecoder(RxFrontEnd& frontEnd) : front_end_(frontEnd), fft_(1024) {
  ResetAlternate();
}

bool AlternateDecoder::Decode(const DecodeBlock& block, ScreenEdit* edit) {
  auto text = DecodeAlternate(block.lsb, notch_on_ ? &notch_ : nullptr);
  if (!text) return false;
  edit->Clear();
  edit->erase = 3;
  edit->put = std::move(*text);
  return true;
}

void AlternateDecoder::ClearHistory() {
  for (auto& slot : hist_)
    for (auto& phase : slot)
      for (auto& rec : phase) rec = Record{};
}

void AlternateDecoder::ResetAlternate() {
  ClearHistory();
  ratio_.fill(0.0f);
  best_group_.fill(0);
  block_count_ = 0;
}

std::optional<std::string> AlternateDecoder::DecodeAlternate(bool lsb, CarrierNotch* notch) {
  const int b = block_count_++;
  if (b == 0) ClearHistory();
  if (b % 16 != 0) return std::nullopt;
  // Block 400, for example, is phase 25 % 8 = 1 of slot 3.
  const int d = (b / 16) % 8;    // phase within the tone
  const int e = (b / 128) % 16;  // tone slot

  // Only this thread writes the ring; the copy takes the ring lock all the
  // same, which costs nothing here.
  Complex* x = fft_.Data();
  front_end_.CopyRing(x);
  std::fill(x + kRingLen, x + 1024, Complex(0.0, 0.0));
  fft_.Forward();
  for (int k = 0; k < 512; ++k)
    power_[k] = static_cast<float>(x[k].real() * x[k].real() + x[k].imag() * x[k].imag());
  if (notch) notch->ApplyToPowers(power_.data(), 512);

  for (int g = 0; g < 6; ++g) {
    float best = -1.0f, second = -1.0f;
    int bin = 181 + g;
    for (int k = 181 + g; k < 331; k += 6) {
      const float power = power_[k];
      if (power > second) {
        if (power > best) {
          second = best;
          best = power;
          bin = k;
        } else {
          second = power;
        }
      }
    }
    // Alignment 5 starts at bin 186, so its tones count from 31 and the others' from 30; tones are
    // compared only within one alignment.
    hist_[e][d][g] = Record{best, second, bin / 6};
  }

  float bestRatio = -1.0f;
  int bestGroup = 0;
  for (int g = 0; g < 6; ++g) {
    float sb = 0.0f, ss = 0.0f;
    for (int slot = 0; slot < 16; ++slot) {
      sb += hist_[slot][d][g].best;
      ss += hist_[slot][d][g].second;
    }
    const float r = sb / ss;
    if (r > bestRatio) {  // 0/0 never wins
      bestRatio = r;
      bestGroup = g;
    }
  }
  ratio_[d] = bestRatio;
  best_group_[d] = bestGroup;

  float m = 0.0f;
  for (float r : ratio_) {
    if (r > m) m = r;
  }
  const int s = (d + 5) % 8;   // (d - 3) mod 8
  const int s2 = (d + 4) % 8;  // (d - 4) mod 8
  // With d = 1, phase 6 must hold the maximum and phase 5 must not, so a plateau gives one
  // reading, at its first phase.
  if (!(ratio_[s] == m && ratio_[s2] != m)) return std::nullopt;

  const int g = best_group_[s];
  auto tone = [&](int j) { return hist_[(e + j) % 16][s][g].tone; };
  int reversed = 0;
  // Seven characters of two steps each span fifteen tones, j = 2 to 16, neighbours sharing a tone.
  for (int i = 0; i < 7; ++i) {
    const int u = StepBetween(tone(2 * i + 2), tone(2 * i + 3), lsb);
    const int v = StepBetween(tone(2 * i + 3), tone(2 * i + 4), lsb);
    if (IsSecondStep(u) && IsFirstStep(v)) ++reversed;
    if (IsFirstStep(u) && IsSecondStep(v)) {
      out_[i] = static_cast<char>(CodeOfSteps(u, v));
    } else {
      out_[i] = 'x';
    }
  }
  out_[7] = 0;
  // Mostly reversed steps mean the pairs straddle two characters; one tone later they line up.
  if (reversed >= 4 || out_[3] == 'x') return std::nullopt;
  return std::string(out_.data() + 3, 4);
}

}  // namespace zerun
