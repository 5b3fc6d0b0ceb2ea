/*
 * Turns the sound back end setting into objects and device lists. The factories and the device
 * listing first pass the setting through ResolveAudioBackend, then branch to PulseAudio or
 * PortAudio. Callers hold the result through the common input and output types, and own it.
 */
#include "io/sound_backend.h"

#include "io/portaudio_sound.h"
#include "io/pulse_sound.h"

namespace zerun {

bool ParseAudioBackend(const std::string& text, AudioBackend* out, std::string* error) {
  if (text == "auto") {
    *out = AudioBackend::kAuto;
  } else if (text == "pulse") {
    *out = AudioBackend::kPulse;
  } else if (text == "portaudio") {
    *out = AudioBackend::kPortAudio;
  } else {
    *error = "--audio takes pulse, portaudio or auto, not \"" + text + "\"";
    // *out keeps its earlier value here.
    return false;
  }
  return true;
}

const char* AudioBackendName(AudioBackend backend) {
  switch (backend) {
    case AudioBackend::kAuto:
      return "auto";
    case AudioBackend::kPulse:
      return "pulse";
    case AudioBackend::kPortAudio:
      return "portaudio";
  }
  return "auto";
}

AudioBackend ResolveAudioBackend(AudioBackend backend) {
  if (backend != AudioBackend::kAuto) return backend;
  // The server is asked again at each call, so kAuto can resolve differently later; resolve once
  // and pass the result on to keep input and output on one back end.
  return PulseSystem::Available() ? AudioBackend::kPulse : AudioBackend::kPortAudio;
}

std::unique_ptr<SoundInput> MakeSoundInput(AudioBackend backend, InputBuffers& buffers,
                                           HandOffEvents events, const std::string& device) {
  if (ResolveAudioBackend(backend) == AudioBackend::kPulse)
    return std::make_unique<PulseInput>(buffers, events, device);
  return std::make_unique<PortAudioInput>(buffers, events, device);
}

std::unique_ptr<SoundOutput> MakeSoundOutput(AudioBackend backend, AutoResetEvent& outDone,
                                             TReQueBuffer& requeue, OutputRefill refill,
                                             const std::string& device) {
  if (ResolveAudioBackend(backend) == AudioBackend::kPulse)
    return std::make_unique<PulseOutput>(outDone, requeue, std::move(refill), device);
  return std::make_unique<PortAudioOutput>(outDone, requeue, std::move(refill), device);
}

bool ListSoundDevices(AudioBackend backend, std::vector<AudioDeviceInfo>* out, std::string* error) {
  if (ResolveAudioBackend(backend) == AudioBackend::kPulse) return PulseSystem::Devices(out, error);
  // Init comes before Devices; when it fails, *out is left as it was.
  if (!PortAudioSystem::Init(error)) return false;
  *out = PortAudioSystem::Devices();
  // An empty list counts as success too.
  return true;
}

}  // namespace zerun
