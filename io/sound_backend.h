// Choosing the sound back end: the native client of a PulseAudio/PipeWire
// server, or PortAudio (plain ALSA, JACK, or a server through ALSA's plug-in).
// The command-line tools and the window make their sound input and output
// here, so that the choice is one setting. Window thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/selections.h"
#include "io/input_buffers.h"
#include "io/requeue.h"
#include "io/sound_devices.h"
#include "io/sound_input.h"
#include "io/sound_output.h"

namespace zerun {

// "auto", "pulse" or "portaudio"; false with *error for anything else.
bool ParseAudioBackend(const std::string& text, AudioBackend* out, std::string* error);
const char* AudioBackendName(AudioBackend backend);

// kAuto becomes the back end to use now; the others stay as they are.
AudioBackend ResolveAudioBackend(AudioBackend backend);

// device: what the user typed to choose a device (see MatchDevice); empty
// for the default. backend must not be kAuto.
std::unique_ptr<SoundInput> MakeSoundInput(AudioBackend backend, InputBuffers& buffers,
                                           HandOffEvents events, const std::string& device);
std::unique_ptr<SoundOutput> MakeSoundOutput(AudioBackend backend, AutoResetEvent& outDone,
                                             TReQueBuffer& requeue, OutputRefill refill,
                                             const std::string& device);

// The devices of a back end (not kAuto); false with *error when the back end
// cannot start.
bool ListSoundDevices(AudioBackend backend, std::vector<AudioDeviceInfo>* out, std::string* error);

}  // namespace zerun
