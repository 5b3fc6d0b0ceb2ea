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
  QuietStderr() {
    if (std::getenv("ZERUN_AUDIO_DEBUG")) return;
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
    if (null >= 0) ::close(null);
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }

 private:
  int saved_ = -1;
};

std::mutex& InitLock() {
  static std::mutex m;
  return m;
}
bool g_initialised = false;
PaError g_init_error = paNoError;

int InputCallback(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                  PaStreamCallbackFlags, void* self) {
  if (input)
    static_cast<PortAudioInput*>(self)->HandOff(static_cast<const int16_t*>(input), frames);
  return paContinue;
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
  return Pa_OpenStream(stream, input ? &p : nullptr, input ? nullptr : &p, rate, frames, paNoFlag,
                       callback, self);
}

void CloseStream(void*& stream) {
  if (!stream) return;
  auto* s = static_cast<PaStream*>(stream);
  Pa_AbortStream(s);
  Pa_CloseStream(s);
  stream = nullptr;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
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
  auto usable = [input](const AudioDeviceInfo& d) {
    return input ? d.maxInputs > 0 : d.maxOutputs > 0;
  };
  if (nameOrIndex.empty()) {
    for (const auto& d : devices) {
      if (input ? d.defaultInput : d.defaultOutput) return d.index;
    }
    *error = std::string("there is no default sound ") + (input ? "input" : "output");
    return -1;
  }
  if (std::all_of(nameOrIndex.begin(), nameOrIndex.end(),
                  [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
    const int i = std::atoi(nameOrIndex.c_str());
    for (const auto& d : devices) {
      if (d.index == i && usable(d)) return i;
    }
    *error = "no sound " + std::string(input ? "input" : "output") + " device has the number " +
             nameOrIndex;
    return -1;
  }
  for (const auto& d : devices) {
    if (usable(d) && d.name == nameOrIndex) return d.index;
  }
  int found = -1, matches = 0;
  for (const auto& d : devices) {
    if (usable(d) && Lower(d.name).find(Lower(nameOrIndex)) != std::string::npos) {
      found = d.index;
      ++matches;
    }
  }
  if (matches == 1) return found;
  *error = matches == 0 ? "no sound " + std::string(input ? "input" : "output") +
                              " device is called \"" + nameOrIndex + "\""
                        : "\"" + nameOrIndex + "\" matches several devices; give its number";
  return -1;
}

std::string OpenFailureMessage(AudioDirection dir, int e) {
  const bool in = dir == AudioDirection::kInput;
  switch (e) {
    case paInvalidDevice:
      return "Bad SoundCard Device";
    case paDeviceUnavailable:
      return in ? "Windows reports that your SoundCard is already in use by another program"
                : "Windows reports that your SoundCard is already in use by another program\r" +
                      std::string(18, ' ') + "Please check if you did set fullduplex ON";
    case paHostApiNotFound:
    case paNotInitialized:
      return "No SoundCard driver!";
    case paInsufficientMemory:
      return in ? "Not Enough Memory for SoundCard" : "Not enough memory for SoundCard";
    case paInvalidSampleRate:
    case paSampleFormatNotSupported:
    case paInvalidChannelCount:
      return in ? "Your SoundCard does not support this Wave Format"
                : "Your SoundCard does not Support this Wave Format";
    default: {
      char buf[96];
      std::snprintf(buf, sizeof buf, "Unspecified error in %s, error code %d",
                    in ? "SoundStartIn" : "SoundStartOut", e);
      return buf;
    }
  }
}

// ---- input ----

PortAudioInput::PortAudioInput(StationState& st, StationView& view, InputBuffers& buffers,
                               std::string device)
    : st_(st), view_(view), buffers_(buffers), device_(std::move(device)) {}

PortAudioInput::~PortAudioInput() {
  StopSoundInput();
}

bool PortAudioInput::StartSoundInput() {
  stopping_ = false;
  std::string error;
  if (!PortAudioSystem::Init(&error)) {
    view_.ShowWarning("No SoundCard driver!");
    return false;
  }
  const int device = PortAudioSystem::FindDevice(device_, true, &error);
  if (device < 0) {
    // No input device at all, or none by the name asked for.
    view_.ShowError("Audio input error", device_.empty() ? SystemText(paNoDevice) : error);
    return false;
  }
  PaStream* stream = nullptr;
  PaError e = OpenStream(device, true, 1, st_.SampleRate, static_cast<unsigned long>(st_.BlockLen),
                         &InputCallback, this, &stream);
  if (e != paNoError) {
    view_.ShowWarning(OpenFailureMessage(AudioDirection::kInput, e));
    return false;
  }
  stream_ = stream;
  e = Pa_StartStream(stream);
  if (e != paNoError) {
    view_.ShowError("Audio input error", Pa_GetErrorText(e));
    StopSoundInput();
    return false;
  }
  return true;
}

void PortAudioInput::StopSoundInput() {
  stopping_ = true;
  CloseStream(stream_);
}

void PortAudioInput::HandOff(const int16_t* samples, unsigned long frames) {
  if (stopping_.load(std::memory_order_relaxed)) return;
  const int n = st_.BlockLen;
  if (frames != static_cast<unsigned long>(n)) return;  // the stream was opened for BlockLen
  const int index = buffers_.Acquire();
  if (index < 0) {
    overruns_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  std::copy_n(samples, n, buffers_.Data(index));
  buffers_.Complete(index);
  st_.InDoneEvent.Set();
  st_.BlockReadyEvent.Set();
}

// ---- output ----

PortAudioOutput::PortAudioOutput(StationState& st, StationView& view, TReQueBuffer& requeue,
                                 OutputRefill refill, std::string device)
    : st_(st),
      view_(view),
      requeue_(requeue),
      refill_(std::move(refill)),
      device_(std::move(device)) {}

PortAudioOutput::~PortAudioOutput() {
  StopSoundOutput();
}

void PortAudioOutput::QueueSilentBuffers() {
  std::lock_guard lock(requeue_mu_);
  // Nothing left from an earlier run: a buffer is never queued twice.
  play_.Clear();
  refilled_.Clear();
  for (auto& b : buffers_) b.fill(0);
  for (int i = 0; i < kBuffers; ++i) play_.Push(i);
  stopping_ = false;
}

bool PortAudioOutput::StartSoundOutput() {
  stopping_ = false;
  std::string error;
  if (!PortAudioSystem::Init(&error)) {
    view_.ShowWarning("No SoundCard driver!");
    stopping_ = true;
    return false;
  }
  const int device = PortAudioSystem::FindDevice(device_, false, &error);
  if (device < 0) {
    view_.ShowError("Audio output error", device_.empty() ? SystemText(paNoDevice) : error);
    stopping_ = true;
    return false;
  }
  QueueSilentBuffers();
  PaStream* stream = nullptr;
  const PaError e =
      OpenStream(device, false, 2, st_.SampleRate, kFrames, &OutputCallback, this, &stream);
  if (e != paNoError) {
    view_.ShowWarning(OpenFailureMessage(AudioDirection::kOutput, e));
    stopping_ = true;
    return false;
  }
  stream_ = stream;
  requeue_.SetOutput(this);
  return true;
}

bool PortAudioOutput::ResumeSoundOutput() {
  if (!stream_) return false;
  const PaError e = Pa_StartStream(static_cast<PaStream*>(stream_));
  if (e != paNoError) {
    view_.ShowError("Audio output error", Pa_GetErrorText(e));
    StopSoundOutput();
    return false;
  }
  return true;
}

void PortAudioOutput::StopSoundOutput() {
  stopping_ = true;
  if (!stream_) return;
  CloseStream(stream_);
  requeue_.SetOutput(nullptr);
  std::lock_guard lock(requeue_mu_);  // the re-queue thread is done with the rings
}

void PortAudioOutput::WriteRefilledBuffers() {
  std::lock_guard lock(requeue_mu_);
  for (int i = refilled_.Pop(); i >= 0; i = refilled_.Pop()) play_.Push(i);
}

void PortAudioOutput::Play(int16_t* out, unsigned long frames) {
  // PortAudio asks for 256 frames, as the stream was opened; anything else is
  // served buffer by buffer all the same.
  while (frames > 0) {
    const unsigned long n = std::min<unsigned long>(frames, kFrames);
    const int index = stopping_.load(std::memory_order_relaxed) ? -1 : play_.Pop();
    if (index < 0) {
      if (!stopping_.load(std::memory_order_relaxed))
        underruns_.fetch_add(1, std::memory_order_relaxed);
      std::fill(out, out + 2 * n, 0);
    } else {
      auto& buf = buffers_[index];
      std::copy_n(buf.data(), 2 * n, out);
      // The buffer has been played: refill it with the current tone and hand
      // it to the re-queue thread. The first eight completions after the
      // program starts are only collected; from the ninth on each one
      // signals, and the re-queue thread then gives back all that wait.
      refill_(buf.data(), kFrames);
      refilled_.Push(index);
      if (start_count_ < 8) {
        ++start_count_;
      } else {
        st_.OutDoneEvent.Set();
      }
    }
    out += 2 * n;
    frames -= n;
  }
}

}  // namespace zerun
