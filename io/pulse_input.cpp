#include <pulse/pulseaudio.h>

#include <algorithm>

#include "core/events.h"
#include "io/pulse_link.h"
#include "io/pulse_sound.h"

namespace zerun {

namespace {

void InputRead(pa_stream* s, size_t, void* self) {
  auto* in = static_cast<PulseInput*>(self);
  // Everything readable now; a hole (data but no samples) is silence of its
  // length, so that the blocks keep their timing.
  for (;;) {
    const void* data = nullptr;
    size_t bytes = 0;
    if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) break;
    const size_t n = bytes / sizeof(int16_t);
    if (data) {
      in->Feed(static_cast<const int16_t*>(data), n);
    } else {
      static const std::array<int16_t, 1024> silence{};
      for (size_t done = 0; done < n;) {
        const size_t k = std::min(n - done, silence.size());
        in->Feed(silence.data(), k);
        done += k;
      }
    }
    pa_stream_drop(s);
  }
}

void InputOverflow(pa_stream*, void* self) {
  static_cast<PulseInput*>(self)->CountOverflow();
}

void InputState(pa_stream* s, void* self) {
  static_cast<PulseInput*>(self)->StreamState(s);
}

}  // namespace

PulseInput::PulseInput(InputBuffers& buffers, HandOffEvents events, std::string device)
    : buffers_(buffers), events_(events), device_(std::move(device)) {}

PulseInput::~PulseInput() {
  StopSoundInput();
}

void PulseInput::ResetBlock(int blockLen) {
  block_len_ = std::clamp(blockLen, 1, kMaxBlockLen);
  fill_ = 0;
}

bool PulseInput::StartSoundInput(SoundError* error) {
  StopSoundInput();
  ResetBlock(buffers_.BlockLen());
  overruns_ = 0;
  lost_ = false;
  link_ = std::make_unique<PulseLink>();
  std::string name;
  if (!OpenAndResolve(*link_, device_, AudioDirection::kInput, &name, error)) {
    link_.reset();
    return false;
  }
  const int e = ConnectPulseStream(
      *link_, "Zerun receive", 1, [this] { Lost(PulseLostReason(link_->Context())); },
      [this, &name](pa_stream* s) {
        pa_stream_set_state_callback(s, &InputState, this);
        pa_stream_set_read_callback(s, &InputRead, this);
        pa_stream_set_overflow_callback(s, &InputOverflow, this);
        // One fragment per block: the server wakes us about once a block.
        pa_buffer_attr attr;
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
        attr.fragsize = static_cast<uint32_t>(block_len_ * sizeof(int16_t));
        // A device chosen by name is that device: if it goes, reception stops
        // rather than moving silently to another.
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY |
                                                          (name.empty() ? 0 : PA_STREAM_DONT_MOVE));
        stopping_ = false;
        return pa_stream_connect_record(s, name.empty() ? nullptr : name.c_str(), &attr, flags);
      },
      "capture", &stream_);
  if (e != PA_OK) {
    StopSoundInput();
    *error = PulseOpenError(AudioDirection::kInput, e);
    return false;
  }
  return true;
}

void PulseInput::StopSoundInput() {
  stopping_ = true;
  if (!link_) return;
  DisconnectPulseStream(*link_, stream_);
  link_.reset();
}

void PulseInput::Feed(const int16_t* samples, size_t n) {
  while (n > 0) {
    const size_t k = std::min<size_t>(n, static_cast<size_t>(block_len_ - fill_));
    std::copy_n(samples, k, block_.data() + fill_);
    fill_ += static_cast<int>(k);
    samples += k;
    n -= k;
    if (fill_ == block_len_) {
      HandOff();
      fill_ = 0;
    }
  }
}

void PulseInput::HandOff() {
  // No stopping check: the stream's callbacks end, under the loop's lock,
  // before a stop goes on, and a block handed over just before comes back
  // through the re-queue thread like any other.
  const int index = buffers_.Acquire();
  if (index < 0) {
    overruns_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  std::copy_n(block_.data(), block_len_, buffers_.Data(index));
  buffers_.Complete(index);
  events_.inDone.Set();
  events_.blockReady.Set();
}

void PulseInput::StreamState(pa_stream* s) {
  link_->Signal();
  if (PulseGone(pa_stream_get_state(s))) Lost(PulseLostReason(pa_stream_get_context(s)));
}

void PulseInput::Lost(const std::string& what) {
  if (stopping_.load() || lost_.exchange(true)) return;
  if (lost_handler_) lost_handler_("Reception has stopped: " + what + ".");
}

}  // namespace zerun
