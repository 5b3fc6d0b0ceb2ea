#include "io/pulse_sound.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace zerun {

// A connection to the sound server with the client library's threaded main
// loop. Everything that touches the context or a stream runs with the loop's
// lock held (the loop's own thread holds it while it runs callbacks).
class PulseLink {
 public:
  PulseLink() = default;
  PulseLink(const PulseLink&) = delete;
  PulseLink& operator=(const PulseLink&) = delete;
  ~PulseLink() { Close(); }

  // Starts the loop's thread and connects, never starting a server. False
  // with *error set to the library's error code.
  bool Open(int* error);
  // Disconnects and ends the loop's thread. Call without the lock.
  void Close();

  void Lock() { pa_threaded_mainloop_lock(loop_); }
  void Unlock() { pa_threaded_mainloop_unlock(loop_); }
  pa_context* Context() { return ctx_; }
  bool Ready() { return ctx_ && pa_context_get_state(ctx_) == PA_CONTEXT_READY; }
  int Errno() { return ctx_ ? pa_context_errno(ctx_) : PA_ERR_CONNECTIONREFUSED; }

  // With the lock held: waits until done() holds, the connection has failed
  // or `seconds` have passed. True when done() held.
  bool Wait(const std::function<bool()>& done, int seconds);
  // With the lock held: waits for an operation to finish; true when it ran
  // to its end. Takes the operation's reference. The operation's callback
  // must call Signal().
  bool Finish(pa_operation* op, int seconds);
  // Wakes Wait(); any callback that changes what a waiter looks at calls it.
  void Signal() { pa_threaded_mainloop_signal(loop_, 0); }

  // Loop thread, lock held: the connection failed after it was made.
  std::function<void()> onFailed;

 private:
  static void ContextState(pa_context* c, void* self);
  static void TimeUp(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self);

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* ctx_ = nullptr;
  bool connected_ = false;
  bool timed_out_ = false;
};

namespace {

constexpr int kOpenSeconds = 10;  // a server that answers nothing in this time is not there

// ZERUN_AUDIO_DEBUG=1: what the server granted, on standard error.
void DebugAttr(const char* what, pa_stream* s) {
  if (!std::getenv("ZERUN_AUDIO_DEBUG")) return;
  const pa_buffer_attr* a = pa_stream_get_buffer_attr(s);
  if (a)
    std::fprintf(stderr, "%s: maxlength %u tlength %u prebuf %u minreq %u fragsize %u bytes\n",
                 what, a->maxlength, a->tlength, a->prebuf, a->minreq, a->fragsize);
}

// The client's name in the server's lists (pavucontrol and the like).
constexpr char kClientName[] = "Zerun";

std::string NoServerText(int error) {
  return std::string("There is no sound device for this direction. No sound server answers (") +
         pa_strerror(error) + ").";
}

bool Gone(pa_context_state_t s) {
  return s == PA_CONTEXT_FAILED || s == PA_CONTEXT_TERMINATED;
}

bool Gone(pa_stream_state_t s) {
  return s == PA_STREAM_FAILED || s == PA_STREAM_TERMINATED;
}

// What a lost stream tells the user: the server, or only the device.
std::string LostReason(pa_context* c) {
  const int e = pa_context_errno(c);
  if (pa_context_get_state(c) != PA_CONTEXT_READY)
    return std::string("the sound server has gone away (") + pa_strerror(e) + ")";
  return std::string("the sound device has gone away (") + pa_strerror(e) + ")";
}

struct DeviceList {
  PulseLink* link;
  std::vector<AudioDeviceInfo>* out;
  std::string defaultSource, defaultSink;
};

void ServerInfo(pa_context*, const pa_server_info* i, void* self) {
  auto* l = static_cast<DeviceList*>(self);
  if (i) {
    l->defaultSource = i->default_source_name ? i->default_source_name : "";
    l->defaultSink = i->default_sink_name ? i->default_sink_name : "";
  }
  l->link->Signal();
}

void SourceInfo(pa_context*, const pa_source_info* i, int eol, void* self) {
  auto* l = static_cast<DeviceList*>(self);
  if (eol == 0 && i) {
    AudioDeviceInfo d;
    d.index = static_cast<int>(i->index);
    d.name = i->name ? i->name : "";
    d.description = i->description ? i->description : "";
    d.hostApi = "PulseAudio";
    d.maxInputs = i->sample_spec.channels;
    d.defaultInput = d.name == l->defaultSource;
    l->out->push_back(d);
  }
  if (eol) l->link->Signal();
}

void SinkInfo(pa_context*, const pa_sink_info* i, int eol, void* self) {
  auto* l = static_cast<DeviceList*>(self);
  if (eol == 0 && i) {
    AudioDeviceInfo d;
    d.index = static_cast<int>(i->index);
    d.name = i->name ? i->name : "";
    d.description = i->description ? i->description : "";
    d.hostApi = "PulseAudio";
    d.maxOutputs = i->sample_spec.channels;
    d.defaultOutput = d.name == l->defaultSink;
    l->out->push_back(d);
  }
  if (eol) l->link->Signal();
}

// With the link's lock held: sources first, then sinks. False with the
// library's error code.
bool ListDevices(PulseLink& link, std::vector<AudioDeviceInfo>* out, int* error) {
  DeviceList list{&link, out, "", ""};
  pa_context* c = link.Context();
  const bool ok =
      link.Finish(pa_context_get_server_info(c, &ServerInfo, &list), kOpenSeconds) &&
      link.Finish(pa_context_get_source_info_list(c, &SourceInfo, &list), kOpenSeconds) &&
      link.Finish(pa_context_get_sink_info_list(c, &SinkInfo, &list), kOpenSeconds);
  if (!ok) *error = link.Ready() ? PA_ERR_TIMEOUT : link.Errno();
  return ok;
}

// Opens the link and picks the device the user asked for (empty: the
// server's default, left to the server). Shows the message and returns false
// when either fails.
bool OpenAndResolve(PulseLink& link, StationView& view, const std::string& nameOrIndex,
                    AudioDirection dir, std::string* name) {
  const char* caption = dir == AudioDirection::kInput ? "Audio input error" : "Audio output error";
  int error = 0;
  if (!link.Open(&error)) {
    view.ShowError(caption, NoServerText(error));
    return false;
  }
  name->clear();
  if (nameOrIndex.empty()) return true;
  std::vector<AudioDeviceInfo> devices;
  link.Lock();
  const bool listed = ListDevices(link, &devices, &error);
  link.Unlock();
  if (!listed) {
    view.ShowError(caption, NoServerText(error));
    return false;
  }
  std::string why;
  const int i = MatchDevice(devices, nameOrIndex, dir, &why);
  if (i < 0) {
    view.ShowError(caption, why);
    return false;
  }
  *name = devices[i].name;
  return true;
}

// With the mainloop locked: waits until a connected stream is ready or has
// failed. PA_OK, or the server's error (PA_ERR_TIMEOUT when it said nothing).
int AwaitReady(PulseLink& link, pa_stream* stream) {
  const bool settled = link.Wait(
      [stream] {
        const pa_stream_state_t s = pa_stream_get_state(stream);
        return s == PA_STREAM_READY || Gone(s);
      },
      kOpenSeconds);
  if (!settled) return link.Ready() ? PA_ERR_TIMEOUT : link.Errno();
  return pa_stream_get_state(stream) == PA_STREAM_READY ? PA_OK : link.Errno();
}

// Takes every callback off a stream, disconnects and releases it; stream
// becomes null. Nothing when it is null already.
void DisconnectStream(PulseLink& link, pa_stream*& stream) {
  if (!stream) return;
  link.Lock();
  pa_stream_set_state_callback(stream, nullptr, nullptr);
  pa_stream_set_read_callback(stream, nullptr, nullptr);
  pa_stream_set_overflow_callback(stream, nullptr, nullptr);
  pa_stream_set_write_callback(stream, nullptr, nullptr);
  pa_stream_set_underflow_callback(stream, nullptr, nullptr);
  pa_stream_disconnect(stream);
  pa_stream_unref(stream);
  stream = nullptr;
  link.Unlock();
}

// The message for a stream that could not be opened: no server answers, or
// the server refused.
void ReportOpenFailure(StationView& view, AudioDirection dir, int error) {
  const OpenFailure kind = PulseOpenFailure(error);
  if (kind == OpenFailure::kNoDriver) {
    view.ShowError(dir == AudioDirection::kInput ? "Audio input error" : "Audio output error",
                   NoServerText(error));
  } else {
    view.ShowWarning(OpenFailureText(dir, kind, error));
  }
}

}  // namespace

// ---- the connection ----

bool PulseLink::Open(int* error) {
  loop_ = pa_threaded_mainloop_new();
  if (!loop_) {
    *error = PA_ERR_INTERNAL;
    return false;
  }
  pa_proplist* props = pa_proplist_new();
  pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, kClientName);
  pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "phone");
  ctx_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), kClientName, props);
  pa_proplist_free(props);
  if (!ctx_) {
    *error = PA_ERR_INTERNAL;
    Close();
    return false;
  }
  pa_context_set_state_callback(ctx_, &PulseLink::ContextState, this);
  if (pa_context_connect(ctx_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
      pa_threaded_mainloop_start(loop_) < 0) {
    *error = pa_context_errno(ctx_);
    if (*error == PA_OK) *error = PA_ERR_INTERNAL;
    Close();
    return false;
  }
  Lock();
  const bool ready = Wait(
      [this] {
        const pa_context_state_t s = pa_context_get_state(ctx_);
        return s == PA_CONTEXT_READY || Gone(s);
      },
      kOpenSeconds);
  connected_ = ready && Ready();
  *error = connected_ ? PA_OK : (ready ? pa_context_errno(ctx_) : PA_ERR_TIMEOUT);
  Unlock();
  if (!connected_) Close();
  return connected_;
}

void PulseLink::Close() {
  if (ctx_) {
    if (loop_) Lock();
    pa_context_set_state_callback(ctx_, nullptr, nullptr);
    pa_context_disconnect(ctx_);
    pa_context_unref(ctx_);
    ctx_ = nullptr;
    if (loop_) Unlock();
  }
  if (loop_) {
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
  }
  connected_ = false;
}

bool PulseLink::Wait(const std::function<bool()>& done, int seconds) {
  pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
  struct timeval tv;
  pa_gettimeofday(&tv);
  pa_timeval_add(&tv, static_cast<pa_usec_t>(seconds) * PA_USEC_PER_SEC);
  timed_out_ = false;
  pa_time_event* timer = api->time_new(api, &tv, &PulseLink::TimeUp, this);
  bool ok;
  for (;;) {
    if ((ok = done())) break;
    if (timed_out_ || (ctx_ && Gone(pa_context_get_state(ctx_)))) break;
    pa_threaded_mainloop_wait(loop_);
  }
  if (timer) api->time_free(timer);
  return ok;
}

bool PulseLink::Finish(pa_operation* op, int seconds) {
  if (!op) return false;
  const bool ok =
      Wait([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, seconds) &&
      pa_operation_get_state(op) == PA_OPERATION_DONE;
  if (!ok) pa_operation_cancel(op);
  pa_operation_unref(op);
  return ok;
}

void PulseLink::ContextState(pa_context* c, void* self) {
  auto* link = static_cast<PulseLink*>(self);
  link->Signal();
  if (link->connected_ && Gone(pa_context_get_state(c)) && link->onFailed) link->onFailed();
}

void PulseLink::TimeUp(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
  auto* link = static_cast<PulseLink*>(self);
  link->timed_out_ = true;
  link->Signal();
}

// ---- what the server has ----

bool PulseSystem::Available(std::string* error) {
  PulseLink link;
  int e = 0;
  if (link.Open(&e)) return true;
  if (error) *error = pa_strerror(e);
  return false;
}

bool PulseSystem::Devices(std::vector<AudioDeviceInfo>* out, std::string* error) {
  PulseLink link;
  int e = 0;
  bool ok = link.Open(&e);
  if (ok) {
    link.Lock();
    ok = ListDevices(link, out, &e);
    link.Unlock();
  }
  if (!ok) *error = pa_strerror(e);
  return ok;
}

OpenFailure PulseOpenFailure(int e) {
  switch (e) {
    case PA_ERR_NOENTITY:
      return OpenFailure::kBadDevice;
    case PA_ERR_BUSY:
    case PA_ERR_EXIST:
      return OpenFailure::kBusy;
    case PA_ERR_CONNECTIONREFUSED:
    case PA_ERR_CONNECTIONTERMINATED:
    case PA_ERR_INVALIDSERVER:
    case PA_ERR_MODINITFAILED:
      return OpenFailure::kNoDriver;
    case PA_ERR_TOOLARGE:
      return OpenFailure::kNoMemory;
    case PA_ERR_NOTSUPPORTED:
    case PA_ERR_INVALID:
      return OpenFailure::kFormat;
    default:
      return OpenFailure::kOther;
  }
}

// ---- input ----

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

PulseInput::PulseInput(StationState& st, StationView& view, InputBuffers& buffers,
                       std::string device)
    : st_(st), view_(view), buffers_(buffers), device_(std::move(device)) {}

PulseInput::~PulseInput() {
  StopSoundInput();
}

void PulseInput::ResetBlock(int blockLen) {
  block_len_ = std::clamp(blockLen, 1, kMaxBlockLen);
  fill_ = 0;
}

bool PulseInput::StartSoundInput() {
  StopSoundInput();
  ResetBlock(st_.BlockLen);
  overruns_ = 0;
  lost_ = false;
  link_ = std::make_unique<PulseLink>();
  std::string name;
  if (!OpenAndResolve(*link_, view_, device_, AudioDirection::kInput, &name)) {
    link_.reset();
    return false;
  }
  link_->onFailed = [this] { Lost(LostReason(link_->Context())); };
  link_->Lock();
  const pa_sample_spec format{PA_SAMPLE_S16LE, static_cast<uint32_t>(st_.SampleRate), 1};
  stream_ = pa_stream_new(link_->Context(), "Zerun receive", &format, nullptr);
  int error = PA_OK;
  if (!stream_) {
    error = link_->Errno();
  } else {
    pa_stream_set_state_callback(stream_, &InputState, this);
    pa_stream_set_read_callback(stream_, &InputRead, this);
    pa_stream_set_overflow_callback(stream_, &InputOverflow, this);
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
    if (pa_stream_connect_record(stream_, name.empty() ? nullptr : name.c_str(), &attr, flags) <
        0) {
      error = link_->Errno();
    } else {
      error = AwaitReady(*link_, stream_);
    }
  }
  if (error == PA_OK) DebugAttr("capture", stream_);
  link_->Unlock();
  if (error != PA_OK) {
    StopSoundInput();
    ReportOpenFailure(view_, AudioDirection::kInput, error);
    return false;
  }
  return true;
}

void PulseInput::CloseStream() {
  DisconnectStream(*link_, stream_);
}

void PulseInput::StopSoundInput() {
  stopping_ = true;
  if (!link_) return;
  CloseStream();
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
  st_.InDoneEvent.Set();
  st_.BlockReadyEvent.Set();
}

void PulseInput::StreamState(pa_stream* s) {
  link_->Signal();
  if (Gone(pa_stream_get_state(s))) Lost(LostReason(pa_stream_get_context(s)));
}

void PulseInput::Lost(const std::string& what) {
  if (stopping_.load() || lost_.exchange(true)) return;
  if (lost_handler_) lost_handler_("Reception has stopped: " + what + ".");
}

// ---- output ----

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

PulseOutput::PulseOutput(StationState& st, StationView& view, TReQueBuffer& requeue,
                         OutputRefill refill, std::string device)
    : st_(st),
      view_(view),
      requeue_(requeue),
      device_(std::move(device)),
      buffers_(st, std::move(refill)) {}

PulseOutput::~PulseOutput() {
  StopSoundOutput();
}

bool PulseOutput::StartSoundOutput() {
  StopSoundOutput();
  lost_ = false;
  server_underruns_ = 0;
  link_ = std::make_unique<PulseLink>();
  std::string name;
  if (!OpenAndResolve(*link_, view_, device_, AudioDirection::kOutput, &name)) {
    link_.reset();
    return false;
  }
  buffers_.Reset();

  link_->Lock();
  link_->onFailed = [this] { Lost(LostReason(link_->Context())); };
  const pa_sample_spec format{PA_SAMPLE_S16LE, static_cast<uint32_t>(st_.SampleRate), 2};
  stream_ = pa_stream_new(link_->Context(), "Zerun transmit", &format, nullptr);
  int error = PA_OK;
  if (!stream_) {
    error = link_->Errno();
  } else {
    pa_stream_set_state_callback(stream_, &OutputState, this);
    pa_stream_set_write_callback(stream_, &OutputWrite, this);
    pa_stream_set_underflow_callback(stream_, &OutputUnderflow, this);
    // About four buffers at the server, asked for one at a time; playing
    // starts once they are there and the stream is resumed.
    constexpr uint32_t kBufferBytes = kFrames * 2 * sizeof(int16_t);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = 4 * kBufferBytes;
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = kBufferBytes;
    attr.fragsize = static_cast<uint32_t>(-1);
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY |
                                       (name.empty() ? 0 : PA_STREAM_DONT_MOVE));
    if (pa_stream_connect_playback(stream_, name.empty() ? nullptr : name.c_str(), &attr, flags,
                                   nullptr, nullptr) < 0) {
      error = link_->Errno();
    } else {
      error = AwaitReady(*link_, stream_);
    }
  }
  if (error == PA_OK) DebugAttr("playback", stream_);
  link_->Unlock();
  if (error != PA_OK) {
    StopSoundOutput();
    ReportOpenFailure(view_, AudioDirection::kOutput, error);
    return false;
  }
  requeue_.SetOutput(this);
  return true;
}

bool PulseOutput::ResumeSoundOutput() {
  if (!stream_) return false;
  link_->Lock();
  const bool ok = link_->Finish(pa_stream_cork(stream_, 0, &StreamDone, link_.get()), kOpenSeconds);
  const int error = link_->Errno();
  link_->Unlock();
  if (!ok) {
    view_.ShowError("Audio output error", pa_strerror(error));
    StopSoundOutput();
  }
  return ok;
}

void PulseOutput::CloseStream() {
  DisconnectStream(*link_, stream_);
}

void PulseOutput::StopSoundOutput() {
  buffers_.Stop();
  if (!link_) return;
  if (std::getenv("ZERUN_AUDIO_DEBUG"))
    std::fprintf(stderr, "playback: %llu buffers late at the device, %llu at the server\n",
                 static_cast<unsigned long long>(buffers_.Underruns()),
                 static_cast<unsigned long long>(server_underruns_.load()));
  CloseStream();
  link_.reset();
  requeue_.SetOutput(nullptr);
  buffers_.Stop();  // again: the re-queue thread may have been on its way in
}

void PulseOutput::Write(pa_stream* s) {
  constexpr size_t kBufferBytes = sizeof scratch_;
  // Whole buffers only: the server asks for one at a time (minreq).
  for (;;) {
    const size_t room = pa_stream_writable_size(s);
    if (room == static_cast<size_t>(-1) || room < kBufferBytes) break;
    buffers_.Play(scratch_.data(), kFrames);
    if (pa_stream_write(s, scratch_.data(), kBufferBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) break;
  }
}

void PulseOutput::StreamState(pa_stream* s) {
  link_->Signal();
  if (Gone(pa_stream_get_state(s))) Lost(LostReason(pa_stream_get_context(s)));
}

void PulseOutput::Lost(const std::string& what) {
  if (buffers_.Stopping() || lost_.exchange(true)) return;
  if (lost_handler_) lost_handler_("The output has stopped: " + what + ".");
}

}  // namespace zerun
