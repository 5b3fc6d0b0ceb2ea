#include "tx/audio_out.h"

#include <algorithm>

#include "core/dsp.h"
#include "core/speed_params.h"

namespace zerun {

void IqSynthesizer::Refill(int16_t* frames, int count) {
  count = std::min(count, kMaxFrames);
  // A positive amplitude puts Q a quarter period behind I: Q = sin theta.
  nco_->Generate(i_.data(), q_.data(), count, tone_hz_, kSampleRate, 24576.0f, cal_phase_,
                 cal_ampl_);
  FloatToInt(i_.data(), i16_.data(), count);
  FloatToInt(q_.data(), q16_.data(), count);
  for (int k = 0; k < count; ++k) {
    frames[2 * k] = i16_[k];
    frames[2 * k + 1] = q16_[k];
  }
}

}  // namespace zerun
