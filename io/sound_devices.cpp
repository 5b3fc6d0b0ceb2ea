#include "io/sound_devices.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace zerun {
namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

int MatchDevice(const std::vector<AudioDeviceInfo>& devices, const std::string& nameOrIndex,
                AudioDirection dir, std::string* error) {
  const bool input = dir == AudioDirection::kInput;
  const std::string kind = input ? "input" : "output";
  auto usable = [input](const AudioDeviceInfo& d) {
    return input ? d.maxInputs > 0 : d.maxOutputs > 0;
  };
  const int n = static_cast<int>(devices.size());
  if (nameOrIndex.empty()) {
    for (int i = 0; i < n; ++i) {
      if (usable(devices[i]) && (input ? devices[i].defaultInput : devices[i].defaultOutput))
        return i;
    }
    *error = "there is no default sound " + kind;
    return -1;
  }
  if (std::all_of(nameOrIndex.begin(), nameOrIndex.end(),
                  [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
    const long wanted = nameOrIndex.size() > 9 ? -1 : std::atol(nameOrIndex.c_str());
    for (int i = 0; i < n; ++i) {
      if (devices[i].index == wanted && usable(devices[i])) return i;
    }
    *error = "no sound " + kind + " device has the number " + nameOrIndex;
    return -1;
  }
  for (int i = 0; i < n; ++i) {
    if (usable(devices[i]) && devices[i].name == nameOrIndex) return i;
  }
  for (int i = 0; i < n; ++i) {
    if (usable(devices[i]) && !devices[i].description.empty() &&
        devices[i].description == nameOrIndex)
      return i;
  }
  const std::string part = Lower(nameOrIndex);
  int found = -1, matches = 0;
  for (int i = 0; i < n; ++i) {
    if (usable(devices[i]) && (Lower(devices[i].name).find(part) != std::string::npos ||
                               Lower(devices[i].description).find(part) != std::string::npos)) {
      found = i;
      ++matches;
    }
  }
  if (matches == 1) return found;
  *error = matches == 0 ? "no sound " + kind + " device is called \"" + nameOrIndex + "\""
                        : "\"" + nameOrIndex + "\" matches several devices; give its number";
  return -1;
}

std::string OpenFailureText(AudioDirection dir, OpenFailure why, int code) {
  const bool in = dir == AudioDirection::kInput;
  switch (why) {
    case OpenFailure::kBadDevice:
      return "Bad SoundCard Device";
    case OpenFailure::kBusy:
      return in ? "Windows reports that your SoundCard is already in use by another program"
                : "Windows reports that your SoundCard is already in use by another program\r" +
                      std::string(18, ' ') + "Please check if you did set fullduplex ON";
    case OpenFailure::kNoDriver:
      return "No SoundCard driver!";
    case OpenFailure::kNoMemory:
      return in ? "Not Enough Memory for SoundCard" : "Not enough memory for SoundCard";
    case OpenFailure::kFormat:
      return in ? "Your SoundCard does not support this Wave Format"
                : "Your SoundCard does not Support this Wave Format";
    case OpenFailure::kOther:
      break;
  }
  char buf[96];
  std::snprintf(buf, sizeof buf, "Unspecified error in %s, error code %d",
                in ? "SoundStartIn" : "SoundStartOut", code);
  return buf;
}

}  // namespace zerun
