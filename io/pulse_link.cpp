/*
 * Keeps a connection to the PulseAudio server on a threaded mainloop and opens and closes streams
 * over it. The library's callbacks run on the mainloop thread and signal; the calling thread
 * sleeps in Wait, with a time limit, and checks its condition again at each wake. Open and Close
 * take the lock themselves, while Wait and Finish expect the caller to hold it. A stream start
 * goes through OpenAndResolve, then ConnectPulseStream, and ends with DisconnectPulseStream before
 * the link is closed.
 */
#include "io/pulse_link.h"

#include <cstdio>
#include <cstdlib>

#include "core/speed_params.h"
#include "io/pulse_sound.h"

namespace zerun {

namespace {

// The client's name in the server's lists (pavucontrol and the like).
constexpr char kClientName[] = "Zerun";

std::string NoServerText(int error) {
  return std::string("There is no sound device for this direction. No sound server answers (") +
         pa_strerror(error) + ").";
}

bool Gone(pa_context_state_t s) {
  return s == PA_CONTEXT_FAILED || s == PA_CONTEXT_TERMINATED;
}

// ZERUN_AUDIO_DEBUG=1: what the server granted, on standard error.
void DebugAttr(const char* what, pa_stream* s) {
  if (!std::getenv("ZERUN_AUDIO_DEBUG")) return;
  const pa_buffer_attr* a = pa_stream_get_buffer_attr(s);
  if (a)
    std::fprintf(stderr, "%s: maxlength %u tlength %u prebuf %u minreq %u fragsize %u bytes\n",
                 what, a->maxlength, a->tlength, a->prebuf, a->minreq, a->fragsize);
}

// With the mainloop locked: waits until a connected stream is ready or has
// failed. PA_OK, or the server's error (PA_ERR_TIMEOUT when it said nothing).
int AwaitReady(PulseLink& link, pa_stream* stream) {
  const bool settled = link.Wait(
      [stream] {
        const pa_stream_state_t s = pa_stream_get_state(stream);
        return s == PA_STREAM_READY || PulseGone(s);
      },
      kPulseOpenSeconds);
  // Wait gives up either on time or because the connection is gone; Ready tells the two apart.
  if (!settled) return link.Ready() ? PA_ERR_TIMEOUT : link.Errno();
  return pa_stream_get_state(stream) == PA_STREAM_READY ? PA_OK : link.Errno();
}

}  // namespace

bool PulseGone(pa_stream_state_t s) {
  return s == PA_STREAM_FAILED || s == PA_STREAM_TERMINATED;
}

std::string PulseLostReason(pa_context* c) {
  const int e = pa_context_errno(c);
  // A lost server takes its streams down too, so the context's state decides which of the two is
  // named.
  if (pa_context_get_state(c) != PA_CONTEXT_READY)
    return std::string("the sound server has gone away (") + pa_strerror(e) + ")";
  return std::string("the sound device has gone away (") + pa_strerror(e) + ")";
}

const char* AudioErrorCaption(AudioDirection dir) {
  return dir == AudioDirection::kInput ? "Audio input error" : "Audio output error";
}

SoundError PulseOpenError(AudioDirection dir, int error) {
  const OpenFailure kind = PulseOpenFailure(error);
  // Here no server could be used, so the text says so under a caption; other kinds get the general
  // message with an empty caption.
  if (kind == OpenFailure::kNoDriver)
    return SoundError{AudioErrorCaption(dir), NoServerText(error)};
  return SoundError{"", OpenFailureText(dir, kind, error)};
}

bool OpenAndResolve(PulseLink& link, const std::string& nameOrIndex, AudioDirection dir,
                    std::string* name, SoundError* error) {
  const char* caption = AudioErrorCaption(dir);
  int code = 0;
  if (!link.Open(&code)) {
    *error = SoundError{caption, NoServerText(code)};
    return false;
  }
  name->clear();
  // An empty name stands for the server's default device, so the list is not fetched.
  if (nameOrIndex.empty()) return true;
  std::vector<AudioDeviceInfo> devices;
  link.Lock();
  const bool listed = ListPulseDevices(link, &devices, &code);
  link.Unlock();
  if (!listed) {
    *error = SoundError{caption, NoServerText(code)};
    return false;
  }
  std::string why;
  const int i = MatchDevice(devices, nameOrIndex, dir, &why);
  if (i < 0) {
    *error = SoundError{caption, why};
    return false;
  }
  *name = devices[i].name;
  return true;
}

// Runs connect with the mainloop locked, so the callbacks it sets cannot fire before it returns.
// On failure *stream may still hold a stream, which the caller must release with
// DisconnectPulseStream.
int ConnectPulseStream(PulseLink& link, const char* streamName, int channels,
                       std::function<void()> onFailed,
                       const std::function<int(pa_stream*)>& connect, const char* what,
                       pa_stream** stream) {
  link.Lock();
  // Set under the lock because ContextState reads it on the mainloop thread.
  link.onFailed = std::move(onFailed);
  const pa_sample_spec format{PA_SAMPLE_S16LE, static_cast<uint32_t>(kSampleRate),
                              static_cast<uint8_t>(channels)};
  *stream = pa_stream_new(link.Context(), streamName, &format, nullptr);
  int error = PA_OK;
  if (!*stream) {
    error = link.Errno();
  } else if (connect(*stream) < 0) {
    error = link.Errno();
  } else {
    error = AwaitReady(link, *stream);
  }
  if (error == PA_OK) DebugAttr(what, *stream);
  link.Unlock();
  return error;
}

void DisconnectPulseStream(PulseLink& link, pa_stream*& stream) {
  if (!stream) return;
  link.Lock();
  // Callbacks are removed before the disconnect, whose change of state would otherwise reach the
  // owner. Holding the lock also means that none is running, so the owner may be destroyed
  // afterwards.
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
  // The connection is requested before the thread starts, so no lock is needed up to here.
  // NOAUTOSPAWN keeps the library from launching a server when none runs.
  if (pa_context_connect(ctx_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
      pa_threaded_mainloop_start(loop_) < 0) {
    *error = pa_context_errno(ctx_);
    // If only the thread failed to start, the context has no error to give, and the caller must
    // not get PA_OK with a failure.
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
      kPulseOpenSeconds);
  // Set only once the server is ready: until then ContextState does not call onFailed, and a
  // failed attempt is reported through *error alone.
  connected_ = ready && Ready();
  *error = connected_ ? PA_OK : (ready ? pa_context_errno(ctx_) : PA_ERR_TIMEOUT);
  Unlock();
  // Only after Unlock: Close stops the mainloop thread, and waiting for that thread with the lock
  // held would deadlock.
  if (!connected_) Close();
  return connected_;
}

// Copes with a link that is half open or already closed. The context goes first, under the lock
// and with its callback removed, so the disconnect is not taken for a lost server; then the thread
// is stopped and the loop freed.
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
  // Without this timer a silent server would leave the thread asleep, since nothing else would
  // signal it.
  pa_time_event* timer = api->time_new(api, &tv, &PulseLink::TimeUp, this);
  bool ok;
  for (;;) {
    // The condition is tested before the time limit and the connection, so an answer that arrives
    // together with either still counts.
    if ((ok = done())) break;
    if (timed_out_ || (ctx_ && Gone(pa_context_get_state(ctx_)))) break;
    // Releases the lock while asleep and takes it again on waking, which is what lets the
    // callbacks run. A wake may be for something else, hence the loop.
    pa_threaded_mainloop_wait(loop_);
  }
  if (timer) api->time_free(timer);
  return ok;
}

// Takes over the caller's reference to op. A null op is a request that could not be made, and
// gives false at once.
bool PulseLink::Finish(pa_operation* op, int seconds) {
  if (!op) return false;
  const bool ok =
      Wait([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, seconds) &&
      pa_operation_get_state(op) == PA_OPERATION_DONE;
  // After a cancel the callback is not called any more, so it cannot write to data on the caller's
  // stack once this returns.
  if (!ok) pa_operation_cancel(op);
  pa_operation_unref(op);
  return ok;
}

void PulseLink::ContextState(pa_context* c, void* self) {
  auto* link = static_cast<PulseLink*>(self);
  link->Signal();
  // The signal above wakes a thread in Wait, which sees the lost connection itself; onFailed is
  // for a loss after Open succeeded, when perhaps nobody is waiting.
  if (link->connected_ && Gone(pa_context_get_state(c)) && link->onFailed) link->onFailed();
}

void PulseLink::TimeUp(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
  auto* link = static_cast<PulseLink*>(self);
  link->timed_out_ = true;
  link->Signal();
}

}  // namespace zerun
