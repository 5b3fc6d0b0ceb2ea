// What the sound back ends share: the description of a device, choosing a
// device from what the user typed, and the station's messages for a device
// that cannot be opened. Plain functions; any thread.
#pragma once

#include <string>
#include <vector>

namespace zerun {

struct AudioDeviceInfo {
  int index = -1;           // the back end's own number for the device
  std::string name;         // the name to choose it by
  std::string description;  // a longer, human name (may be empty)
  std::string hostApi;      // what reaches it ("ALSA", "PulseAudio", ...)
  int maxInputs = 0;        // channels it can capture (0: not an input)
  int maxOutputs = 0;       // channels it can play (0: not an output)
  bool defaultInput = false;
  bool defaultOutput = false;
};

enum class AudioDirection { kInput, kOutput };

// Picks a device of the given direction from devices by what the user typed:
// a number is the device's index; otherwise the exact name, else the exact
// description, else a unique part of the name or description, ignoring case.
// Empty picks the default device. Returns the index into devices, or -1 with
// *error set to a sentence that names what was asked for.
int MatchDevice(const std::vector<AudioDeviceInfo>& devices, const std::string& nameOrIndex,
                AudioDirection dir, std::string* error);

// Why a device would not open, whatever the back end calls it.
enum class OpenFailure { kBadDevice, kBusy, kNoDriver, kNoMemory, kFormat, kOther };

// The message the station shows for a device that would not open; code is
// the back end's own error number, shown for kOther.
std::string OpenFailureText(AudioDirection dir, OpenFailure why, int code);

}  // namespace zerun
