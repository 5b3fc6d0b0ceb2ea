// zerun tone: a steady I/Q tone through the audio output, for setting up a
// phasing exciter. Left is I, right is Q a quarter period behind, trimmed by
// the calibration values.
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/cli_args.h"
#include "app/cli_view.h"
#include "app/commands.h"
#include "app/stop_signals.h"
#include "io/sound_backend.h"
#include "ui/station/station_controller.h"

namespace zerun::cli {
namespace {

const char kToneHelp[] =
    "usage: zerun tone --frequency HZ [options]\n"
    "Plays a steady I/Q tone (left I, right Q) until Ctrl+C or for --seconds.\n"
    "options:\n"
    "  --frequency HZ     the tone, 10 to 5500 Hz (required)\n"
    "  --cal-phase DEG    phase correction of Q, -1 to 1 degrees (default 0)\n"
    "  --cal-ampl A       amplitude correction of Q, 0.95 to 1.05 (default 1)\n"
    "  --seconds S        stop after S seconds\n"
    "  --device NAME|INDEX  the sound output (see zerun devices; default: the system's)\n"
    "  --audio pulse|portaudio  the sound back end (default: pulse when a sound server\n"
    "                     answers, portaudio otherwise)\n";

const char kDevicesHelp[] =
    "usage: zerun devices [--audio pulse|portaudio]\n"
    "Lists the sound inputs and outputs of the back end, with the numbers, names and\n"
    "descriptions that --device takes.\n";

// --audio, if given; false (after the message) for a bad value.
bool BackendOption(const Args& args, AudioBackend* backend) {
  std::string error;
  if (auto a = args.Value("audio"); a && !ParseAudioBackend(*a, backend, &error)) {
    std::fprintf(stderr, "zerun: %s\n", error.c_str());
    return false;
  }
  return true;
}

}  // namespace

int ToneCommand(int argc, char** argv) {
  if (WantsHelp(argc, argv)) {
    std::fputs(kToneHelp, stdout);
    return 0;
  }
  Args args({"frequency", "cal-phase", "cal-ampl", "seconds", "device", "audio"}, {});
  std::string error;
  double hz = 0, phase = 0, ampl = 1, seconds = 0;
  bool ok = args.Parse(argc, argv, 2, &error) && args.Positional().empty();
  if (ok && !args.Value("frequency")) {
    error = "tone needs --frequency";
    ok = false;
  }
  ok = ok && ParseDouble("frequency", *args.Value("frequency"), 10, 5500, &hz, &error);
  if (ok && args.Value("cal-phase"))
    ok = ParseDouble("cal-phase", *args.Value("cal-phase"), -1, 1, &phase, &error);
  if (ok && args.Value("cal-ampl"))
    ok = ParseDouble("cal-ampl", *args.Value("cal-ampl"), 0.95, 1.05, &ampl, &error);
  if (ok && args.Value("seconds"))
    ok = ParseDouble("seconds", *args.Value("seconds"), 0.001, 1e9, &seconds, &error);
  if (!ok) {
    if (error.empty()) error = "tone takes no file";
    std::fprintf(stderr, "zerun: %s\n%s", error.c_str(), kToneHelp);
    return 2;
  }
  AudioBackend backend = AudioBackend::kAuto;
  if (!BackendOption(args, &backend)) return 2;

  WindowThread window;
  StopSignals signals(window);
  CliView view;
  StationController station(window, view);
  if (station.Failed()) return 1;
  station.SetTxToneHz(static_cast<float>(hz));
  station.SetCalibration(static_cast<float>(phase), static_cast<float>(ampl));
  if (!station.StartAudioOut(args.Value("device").value_or(""), backend)) {
    view.ShowWarning("Unable to initialize audio output");
    return 1;
  }
  window.RunUntil([&] { return signals.Requested() || !station.AudioOutRunning(); },
                  DeadlineAfter(seconds));
  // An output that stopped by itself lost its device (the message is out).
  const bool lost = !station.AudioOutRunning();
  station.StopAudioOut();
  return lost ? 1 : 0;
}

int DevicesCommand(int argc, char** argv) {
  if (WantsHelp(argc, argv)) {
    std::fputs(kDevicesHelp, stdout);
    return 0;
  }
  Args args({"audio"}, {});
  std::string error;
  if (!args.Parse(argc, argv, 2, &error) || !args.Positional().empty()) {
    if (error.empty()) error = "devices takes no file";
    std::fprintf(stderr, "zerun: %s\n%s", error.c_str(), kDevicesHelp);
    return 2;
  }
  AudioBackend backend = AudioBackend::kAuto;
  if (!BackendOption(args, &backend)) return 2;
  backend = ResolveAudioBackend(backend);
  std::vector<AudioDeviceInfo> devices;
  if (!ListSoundDevices(backend, &devices, &error)) {
    std::fprintf(stderr, "zerun: the sound system (%s) cannot start: %s\n",
                 AudioBackendName(backend), error.c_str());
    return 1;
  }
  std::printf("sound back end: %s\n", AudioBackendName(backend));
  if (devices.empty()) {
    std::printf("no sound devices\n");
    return 0;
  }
  if (backend == AudioBackend::kPulse) {
    // The server numbers its inputs (sources) and outputs (sinks) apart.
    for (const bool input : {true, false}) {
      std::printf("%s\n%5s  %-8s  %s\n", input ? "inputs:" : "outputs:", "index", "channels",
                  "name (description)");
      for (const auto& d : devices) {
        const int channels = input ? d.maxInputs : d.maxOutputs;
        if (channels <= 0) continue;
        const bool isDefault = input ? d.defaultInput : d.defaultOutput;
        std::printf("%5d  %-8s  %s (%s)\n", d.index,
                    (std::to_string(channels) + (isDefault ? "*" : "")).c_str(), d.name.c_str(),
                    d.description.c_str());
      }
    }
    std::printf("* marks the default device\n");
    return 0;
  }
  std::printf("%5s  %-6s %-7s  %s\n", "index", "input", "output", "name (host API)");
  for (const auto& d : devices) {
    std::string in =
        d.maxInputs > 0 ? std::to_string(d.maxInputs) + (d.defaultInput ? "*" : "") : "-";
    std::string out =
        d.maxOutputs > 0 ? std::to_string(d.maxOutputs) + (d.defaultOutput ? "*" : "") : "-";
    std::printf("%5d  %-6s %-7s  %s (%s)\n", d.index, in.c_str(), out.c_str(), d.name.c_str(),
                d.hostApi.c_str());
  }
  std::printf("channels per direction; * marks the default device\n");
  return 0;
}

}  // namespace zerun::cli
