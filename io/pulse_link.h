// One connection to a PulseAudio (or PipeWire) sound server, and the steps
// that the device list, the input and the output share: opening the
// connection and finding the chosen device, connecting a stream and waiting
// for it, and releasing it. Internal to the native sound back end.
//
// Threads: the calling thread opens and closes; the client library's own
// thread runs the callbacks with the loop's lock held.
#pragma once

#include <pulse/pulseaudio.h>

#include <functional>
#include <string>
#include <vector>

#include "io/sound_devices.h"
#include "io/sound_input.h"

namespace zerun {

constexpr int kPulseOpenSeconds = 10;  // a server that answers nothing in this time is not there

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

// A stream's state that ends it.
bool PulseGone(pa_stream_state_t s);
// What a lost stream tells the user: the server, or only the device.
std::string PulseLostReason(pa_context* c);

// With the link's lock held: sources first, then sinks. False with the
// library's error code.
bool ListPulseDevices(PulseLink& link, std::vector<AudioDeviceInfo>* out, int* error);

// Opens the link and picks the device the user asked for (empty: the
// server's default, left to the server; *name stays empty). False with
// *error when either fails.
bool OpenAndResolve(PulseLink& link, const std::string& nameOrIndex, AudioDirection dir,
                    std::string* name, SoundError* error);

// The stream skeleton of input and output: with the link open, makes a
// 16-bit stream of `channels` channels at 11025 Hz, has connect() set its
// callbacks and connect it (a negative result is a failure), and waits until
// it is ready. onFailed is set on the link under its lock. Returns PA_OK, or
// the library's error; *stream is the stream made (null if none), which the
// caller releases with DisconnectPulseStream in either case. `what` names the
// stream for ZERUN_AUDIO_DEBUG.
int ConnectPulseStream(PulseLink& link, const char* streamName, int channels,
                       std::function<void()> onFailed,
                       const std::function<int(pa_stream*)>& connect, const char* what,
                       pa_stream** stream);

// Takes every callback off a stream, disconnects and releases it; stream
// becomes null. Nothing when it is null already. Takes the lock.
void DisconnectPulseStream(PulseLink& link, pa_stream*& stream);

// The error for a stream that could not be opened or started: no server
// answers, or the server refused.
SoundError PulseOpenError(AudioDirection dir, int error);
// The error box's caption of a direction.
const char* AudioErrorCaption(AudioDirection dir);

}  // namespace zerun
