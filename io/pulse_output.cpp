/*
 * Plays the station's transmit audio through a sound server stream that pulls its data. Starting
 * opens a fresh link, connects a paused stream and then registers with the re-queue buffer;
 * resuming unpauses it. From then on the server's callbacks, on the link's own thread, fetch
 * buffers from buffers_ and report state changes. Stopping undoes all of this and also serves as
 * the clean-up after a failed start or resume.
 */
#include <pulse/pulseaudio.h>

#include <cstdio>
#include <cstdlib>

#include "io/pulse_link.h"
#include "io/pulse_sound.h"

namespace zerun {

namespace {

// An operation on a stream has its answer: wake the waiter.
void StreamDone(pa_stream*, int, void* link) {
  static_cast<PulseLink*>(link)->Signal();
}

void OutputWrite(pa_stream* s, size_t, void* self) {
  static_cast<PulseOutput*>(self)->Write(s);
}

void OutputUnderflow(pa_stream*, void* self) {
  static_cast<PulseOutput*>(self)->CountUnderflow();
}

void OutputState(pa_stream* s, void* self) {
  static_cast<PulseOutput*>(self)->StreamState(s);
}

}  // namespace

PulseOutput::PulseOutput(AutoResetEvent& outDone, TReQueBuffer& requeue, OutputRefill refill,
                         std::string device)
    : requeue_(requeue), device_(std::move(device)), buffers_(outDone, std::move(refill)) {}

PulseOutput::~PulseOutput() {
  StopSoundOutput();
}

bool PulseOutput::StartSoundOutput(SoundError* error) {
  StopSoundOutput();
  lost_ = false;
  server_underruns_ = 0;
  link_ = std::make_unique<PulseLink>();
  std::string name;
  if (!OpenAndResolve(*link_, device_, AudioDirection::kOutput, &name, error)) {
    link_.reset();
    return false;
  }
  // Has to come before connecting, because the write callback can ask for buffers as soon as the
  // stream is up.
  buffers_.Reset();
  const int e = ConnectPulseStream(
      *link_, "Zerun transmit", 2, [this] { Lost(PulseLostReason(link_->Context())); },
      [this, &name](pa_stream* s) {
        pa_stream_set_state_callback(s, &OutputState, this);
        pa_stream_set_write_callback(s, &OutputWrite, this);
        pa_stream_set_underflow_callback(s, &OutputUnderflow, this);
        // About four buffers at the server, asked for one at a time; playing
        // starts once they are there and the stream is resumed.
        constexpr uint32_t kBufferBytes = kFrames * 2 * sizeof(int16_t);
        pa_buffer_attr attr;
        attr.maxlength = static_cast<uint32_t>(-1);
        // With 256 frames of 4 bytes a buffer is 1024 bytes, so this asks for 4096 bytes, or 1024
        // frames.
        attr.tlength = 4 * kBufferBytes;
        attr.prebuf = static_cast<uint32_t>(-1);
        attr.minreq = kBufferBytes;
        attr.fragsize = static_cast<uint32_t>(-1);
        // Corked, the stream fills but stays silent until ResumeSoundOutput. A device chosen by
        // name also pins the stream, so the server cannot move it to another one.
        const auto flags =
            static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY |
                                           (name.empty() ? 0 : PA_STREAM_DONT_MOVE));
        return pa_stream_connect_playback(s, name.empty() ? nullptr : name.c_str(), &attr, flags,
                                          nullptr, nullptr);
      },
      "playback", &stream_);
  if (e != PA_OK) {
    // The stream may exist even though connecting failed, so the full stop releases it along with
    // the link.
    StopSoundOutput();
    *error = PulseOpenError(AudioDirection::kOutput, e);
    return false;
  }
  requeue_.SetOutput(this);
  return true;
}

bool PulseOutput::ResumeSoundOutput(SoundError* error) {
  if (!stream_) return false;
  link_->Lock();
  const bool ok =
      link_->Finish(pa_stream_cork(stream_, 0, &StreamDone, link_.get()), kPulseOpenSeconds);
  // Read under the lock and before the stop below, which destroys the link.
  const int e = link_->Errno();
  link_->Unlock();
  if (!ok) {
    *error = SoundError{"Audio output error", pa_strerror(e)};
    StopSoundOutput();
  }
  return ok;
}

void PulseOutput::StopSoundOutput() {
  buffers_.Stop();
  if (!link_) return;
  if (std::getenv("ZERUN_AUDIO_DEBUG"))
    std::fprintf(stderr, "playback: %llu buffers late at the device, %llu at the server\n",
                 static_cast<unsigned long long>(buffers_.Underruns()),
                 static_cast<unsigned long long>(server_underruns_.load()));
  // The stream goes first, since releasing it takes the lock of the loop that the link owns.
  DisconnectPulseStream(*link_, stream_);
  link_.reset();
  requeue_.SetOutput(nullptr);
  buffers_.Stop();  // again: the re-queue thread may have been on its way in
}

void PulseOutput::Write(pa_stream* s) {
  constexpr size_t kBufferBytes = sizeof scratch_;
  // Whole buffers only: the server asks for one at a time (minreq).
  for (;;) {
    const size_t room = pa_stream_writable_size(s);
    // The error value is the largest size_t, so the size test alone would take it for ample room.
    // With 2500 bytes free, two buffers are written and 452 bytes wait for a later call.
    if (room == static_cast<size_t>(-1) || room < kBufferBytes) break;
    buffers_.Play(scratch_.data(), kFrames);
    // With no free callback the library copies the data, so scratch_ can be refilled at once.
    if (pa_stream_write(s, scratch_.data(), kBufferBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) break;
  }
}

void PulseOutput::StreamState(pa_stream* s) {
  link_->Signal();
  if (PulseGone(pa_stream_get_state(s))) Lost(PulseLostReason(pa_stream_get_context(s)));
}

void PulseOutput::Lost(const std::string& what) {
  // A dying server can fail both the connection and the stream; the exchange lets just the first
  // report through until the next start.
  if (buffers_.Stopping() || lost_.exchange(true)) return;
  if (lost_handler_) lost_handler_("The output has stopped: " + what + ".");
}

}  // namespace zerun
