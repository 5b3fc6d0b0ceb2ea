/*
 * Opens PortAudio streams for reception and transmission and routes their callbacks to the two
 * sound classes. Both starts take the same path: library initialised, device resolved, stream
 * opened. Input is set running at once, while output waits, with silent buffers queued, until
 * ResumeSoundOutput. Each stream holds a raw pointer to its object, so the destructors stop it
 * first. The flag stopping_ tells a requested end of the input from a lost device.
 */
#include "io/portaudio_sound.h"

#include <fcntl.h>
#include <portaudio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace zerun {
namespace {

// The sound libraries under PortAudio print configuration chatter on
// standard error while they probe devices; it means nothing to a user, so it
// is muted around those calls (ZERUN_AUDIO_DEBUG=1 keeps it).
class QuietStderr {
 public:
  // Redirects the file descriptor and not just the stdio stream, since libraries may write to
  // descriptor 2 directly. The flush comes first so that text already buffered still reaches the
  // real standard error. The redirection holds for the whole process while the object lives.
  QuietStderr() {
    if (std::getenv("ZERUN_AUDIO_DEBUG")) return;
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
    if (null >= 0) ::close(null);
  }
  ~QuietStderr() {
    // Negative when debugging left the output alone or when dup failed; in both cases nothing was
    // redirected, so there is nothing to restore.
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }

 private:
  int saved_ = -1;
};

// Guards the two globals below. As a local static it is built on first use, so it is ready even
// for a call made during static initialisation.
std::mutex& InitLock() {
  static std::mutex m;
  return m;
}
bool g_initialised = false;
// The result of the one initialisation attempt, kept so that later calls can report it again.
PaError g_init_error = paNoError;

int InputCallback(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                  PaStreamCallbackFlags, void* self) {
  if (input)
    static_cast<PortAudioInput*>(self)->HandOff(static_cast<const int16_t*>(input), frames);
  return paContinue;
}

// The stream ended without being asked to: its device or the sound server
// behind it went away.
void InputFinished(void* self) {
  static_cast<PortAudioInput*>(self)->Finished();
}

int OutputCallback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                   PaStreamCallbackFlags, void* self) {
  static_cast<PortAudioOutput*>(self)->Play(static_cast<int16_t*>(output), frames);
  return paContinue;
}

// Opens a stream of one direction on the resolved device, muting the sound
// libraries' chatter; paNoError or the library's error.
PaError OpenStream(int device, bool input, int channels, int rate, unsigned long frames,
                   PaStreamCallback* callback, void* self, PaStream** stream) {
  PaStreamParameters p{};
  p.device = device;
  p.channelCount = channels;
  p.sampleFormat = paInt16;
  const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
  // Symbols last seconds: a larger device buffer costs nothing here and
  // rides out scheduling delays.
  p.suggestedLatency = input ? info->defaultHighInputLatency : info->defaultLowOutputLatency;
  QuietStderr quiet;
  // This only opens the stream; callbacks begin with Pa_StartStream. A nonzero frames fixes the
  // size of each callback, which HandOff relies on.
  return Pa_OpenStream(stream, input ? &p : nullptr, input ? nullptr : &p, rate, frames, paNoFlag,
                       callback, self);
}

// Aborts instead of stopping, so that buffers still pending are discarded and not played out
// first. The reference lets it null the owner's pointer, which makes a second call do nothing.
void CloseStream(void*& stream) {
  if (!stream) return;
  auto* s = static_cast<PaStream*>(stream);
  Pa_AbortStream(s);
  Pa_CloseStream(s);
  stream = nullptr;
}

// The text shown under "Audio input error" / "Audio output error".
std::string SystemText(PaError e) {
  if (e == paNoDevice || e == paInvalidDevice)
    return "There is no sound device for this direction.";
  return Pa_GetErrorText(e);
}

}  // namespace

bool PortAudioSystem::Init(std::string* error) {
  std::lock_guard lock(InitLock());
  // A failed attempt is not repeated: g_init_error is then no longer paNoError, so later calls
  // skip this block and return the stored failure.
  if (!g_initialised && g_init_error == paNoError) {
    // Never start a sound server of another kind just to look for devices.
    ::setenv("JACK_NO_START_SERVER", "1", 0);
    QuietStderr quiet;
    g_init_error = Pa_Initialize();
    g_initialised = g_init_error == paNoError;
  }
  if (!g_initialised && error) *error = Pa_GetErrorText(g_init_error);
  return g_initialised;
}

std::vector<AudioDeviceInfo> PortAudioSystem::Devices() {
  std::vector<AudioDeviceInfo> out;
  if (!Init(nullptr)) return out;
  const int n = Pa_GetDeviceCount();
  for (int i = 0; i < n; ++i) {
    const PaDeviceInfo* d = Pa_GetDeviceInfo(i);
    // Skipped entries make the position in the list differ from PortAudio's own number, which is
    // why info.index is stored.
    if (!d) continue;
    AudioDeviceInfo info;
    info.index = i;
    info.name = d->name ? d->name : "";
    const PaHostApiInfo* api = Pa_GetHostApiInfo(d->hostApi);
    info.hostApi = api && api->name ? api->name : "";
    info.maxInputs = d->maxInputChannels;
    info.maxOutputs = d->maxOutputChannels;
    info.defaultInput = i == Pa_GetDefaultInputDevice();
    info.defaultOutput = i == Pa_GetDefaultOutputDevice();
    out.push_back(info);
  }
  return out;
}

int PortAudioSystem::FindDevice(const std::string& nameOrIndex, bool input, std::string* error) {
  const auto devices = Devices();
  const int i = MatchDevice(devices, nameOrIndex,
                            input ? AudioDirection::kInput : AudioDirection::kOutput, error);
  // MatchDevice returns a position in the list, and streams need PortAudio's number. If device 1
  // was skipped, device 2 sits at position 1, and 2 is returned.
  return i < 0 ? -1 : devices[i].index;
}

std::string OpenFailureMessage(AudioDirection dir, int e) {
  switch (e) {
    case paInvalidDevice:
      return OpenFailureText(dir, OpenFailure::kBadDevice, e);
    case paDeviceUnavailable:
      return OpenFailureText(dir, OpenFailure::kBusy, e);
    case paHostApiNotFound:
    case paNotInitialized:
      return OpenFailureText(dir, OpenFailure::kNoDriver, e);
    case paInsufficientMemory:
      return OpenFailureText(dir, OpenFailure::kNoMemory, e);
    case paInvalidSampleRate:
    case paSampleFormatNotSupported:
    case paInvalidChannelCount:
      return OpenFailureText(dir, OpenFailure::kFormat, e);
    default:
      return OpenFailureText(dir, OpenFailure::kOther, e);
  }
}

// ---- input ----

PortAudioInput::PortAudioInput(InputBuffers& buffers, HandOffEvents events, std::string device)
    : buffers_(buffers), events_(events), device_(std::move(device)) {}

PortAudioInput::~PortAudioInput() {
  StopSoundInput();
}

bool PortAudioInput::StartSoundInput(SoundError* error) {
  stopping_ = false;
  // Taken once per start, so that the stream's callback size and the copy length in HandOff stay
  // equal while the stream runs.
  block_len_ = buffers_.BlockLen();
  std::string why;
  if (!PortAudioSystem::Init(&why)) {
    *error = SoundError{"", "No SoundCard driver!"};
    return false;
  }
  const int device = PortAudioSystem::FindDevice(device_, true, &why);
  if (device < 0) {
    // No input device at all, or none by the name asked for.
    *error = SoundError{"Audio input error", device_.empty() ? SystemText(paNoDevice) : why};
    return false;
  }
  PaStream* stream = nullptr;
  PaError e = OpenStream(device, true, 1, kSampleRate, static_cast<unsigned long>(block_len_),
                         &InputCallback, this, &stream);
  if (e != paNoError) {
    *error = SoundError{"", OpenFailureMessage(AudioDirection::kInput, e)};
    return false;
  }
  stream_ = stream;
  lost_ = false;
  // Must be set before the start: PortAudio accepts this callback only while the stream is
  // stopped. lost_ is cleared first so that an early end is still reported.
  Pa_SetStreamFinishedCallback(stream, &InputFinished);
  e = Pa_StartStream(stream);
  if (e != paNoError) {
    *error = SoundError{"Audio input error", Pa_GetErrorText(e)};
    StopSoundInput();
    return false;
  }
  return true;
}

void PortAudioInput::StopSoundInput() {
  // Set before closing, because aborting the stream also triggers the finished callback, and
  // Finished must take that as a requested end.
  stopping_ = true;
  CloseStream(stream_);
}

void PortAudioInput::Finished() {
  // The order matters: a requested stop returns before lost_ is touched, and the exchange lets
  // just one loss through per start, even if the callback came twice.
  if (stopping_.load() || lost_.exchange(true) || !lost_handler_) return;
  lost_handler_("Reception has stopped: the sound device has gone away.");
}

void PortAudioInput::HandOff(const int16_t* samples, unsigned long frames) {
  if (stopping_.load(std::memory_order_relaxed)) return;
  const int n = block_len_;
  if (frames != static_cast<unsigned long>(n)) return;  // the stream was opened for block_len_
  const int index = buffers_.Acquire();
  if (index < 0) {
    overruns_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  std::copy_n(samples, n, buffers_.Data(index));
  // The block is completed before the events are set, so that a thread woken by either one finds
  // it handed over.
  buffers_.Complete(index);
  events_.inDone.Set();
  events_.blockReady.Set();
}

// ---- output ----

PortAudioOutput::PortAudioOutput(AutoResetEvent& outDone, TReQueBuffer& requeue,
                                 OutputRefill refill, std::string device)
    : requeue_(requeue), device_(std::move(device)), buffers_(outDone, std::move(refill)) {}

PortAudioOutput::~PortAudioOutput() {
  StopSoundOutput();
}

bool PortAudioOutput::StartSoundOutput(SoundError* error) {
  std::string why;
  if (!PortAudioSystem::Init(&why)) {
    *error = SoundError{"", "No SoundCard driver!"};
    return false;
  }
  const int device = PortAudioSystem::FindDevice(device_, false, &why);
  if (device < 0) {
    *error = SoundError{"Audio output error", device_.empty() ? SystemText(paNoDevice) : why};
    return false;
  }
  // Done before the stream exists, while no callback can be using the rings; the first callbacks
  // then find silence queued.
  buffers_.Reset();
  PaStream* stream = nullptr;
  const PaError e =
      OpenStream(device, false, 2, kSampleRate, kFrames, &OutputCallback, this, &stream);
  if (e != paNoError) {
    *error = SoundError{"", OpenFailureMessage(AudioDirection::kOutput, e)};
    buffers_.Stop();
    return false;
  }
  stream_ = stream;
  // From here the re-queue thread can reach this object, so StopSoundOutput has to withdraw the
  // pointer again.
  requeue_.SetOutput(this);
  return true;
}

bool PortAudioOutput::ResumeSoundOutput(SoundError* error) {
  // Needs a successful StartSoundOutput first; without a stream it returns false and leaves *error
  // as it was.
  if (!stream_) return false;
  const PaError e = Pa_StartStream(static_cast<PaStream*>(stream_));
  if (e != paNoError) {
    *error = SoundError{"Audio output error", Pa_GetErrorText(e)};
    StopSoundOutput();
    return false;
  }
  return true;
}

void PortAudioOutput::StopSoundOutput() {
  // Comes before the early return, so the buffers are stopped even when no stream was opened. With
  // a stream, remaining callbacks play silence, uncounted, until it is closed.
  buffers_.Stop();
  if (!stream_) return;
  CloseStream(stream_);
  requeue_.SetOutput(nullptr);
  buffers_.Stop();  // again: the re-queue thread may have been on its way in
}

void PortAudioOutput::WriteRefilledBuffers() {
  buffers_.WriteRefilledBuffers();
}

}  // namespace zerun
