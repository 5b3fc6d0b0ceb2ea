// zerun tone: a steady I/Q tone through the audio output, for setting up a
// phasing exciter. Left is I, right is Q a quarter period behind, trimmed by
// the calibration values.
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/cli_args.h"
#include "app/cli_view.h"
#include "app/commands.h"
#include "app/stop_signals.h"
#include "io/sound_backend.h"
#include "station/station_controller.h"

namespace zerun::cli {
namespace {

// The zero frequency is only a placeholder, since --frequency is required. The calibration
// defaults, phase 0 and amplitude 1, leave Q uncorrected.
struct ToneOptions {
  double hz = 0, phase = 0, ampl = 1, seconds = 0;
  std::string device;
  AudioBackend backend = AudioBackend::kAuto;
};

// Returns 0 when a signal or the deadline ends the tone, and 1 when the output cannot start or
// stops by itself.
int RunTone(const ToneOptions& o) {
  WindowThread window;
  StopSignals signals(window);
  CliView view;
  StationController station(window, view);
  if (station.Failed()) return 1;
  // Tone and calibration are set before the output starts, so that its first samples already have
  // them.
  station.SetTxToneHz(static_cast<float>(o.hz));
  station.SetCalibration(static_cast<float>(o.phase), static_cast<float>(o.ampl));
  if (!station.StartAudioOut(o.device, o.backend)) {
    view.ShowWarning("Unable to initialize audio output");
    return 1;
  }
  // The wait ends on a stop signal, on an output that has stopped, or at the deadline.
  window.RunUntil([&] { return signals.Requested() || !station.AudioOutRunning(); },
                  DeadlineAfter(o.seconds));
  // An output that stopped by itself lost its device (the message is out).
  const bool lost = !station.AudioOutRunning();
  // Whether the output was lost has to be read before this call, because after it a stopped output
  // would say nothing about the device.
  station.StopAudioOut();
  return lost ? 1 : 0;
}

int RunDevices(AudioBackend chosen) {
  // An automatic choice is settled first, so that the listing, the heading and an error message
  // speak of the same back end.
  const AudioBackend backend = ResolveAudioBackend(chosen);
  std::string error;
  std::vector<AudioDeviceInfo> devices;
  if (!ListSoundDevices(backend, &devices, &error)) {
    std::fprintf(stderr, "zerun: the sound system (%s) cannot start: %s\n",
                 AudioBackendName(backend), error.c_str());
    return 1;
  }
  std::printf("sound back end: %s\n", AudioBackendName(backend));
  // A sound system that works but has no devices is a valid answer, hence status 0; only a failed
  // listing gives 1.
  if (devices.empty()) {
    std::printf("no sound devices\n");
    return 0;
  }
  // An index is unique only within its direction here, so inputs and outputs get a table each. A
  // device with channels both ways appears in both.
  if (backend == AudioBackend::kPulse) {
    // The server numbers its inputs (sources) and outputs (sinks) apart.
    for (const bool input : {true, false}) {
      std::printf("%s\n%5s  %-8s  %s\n", input ? "inputs:" : "outputs:", "index", "channels",
                  "name (description)");
      for (const auto& d : devices) {
        const int channels = input ? d.maxInputs : d.maxOutputs;
        // The list holds both directions together; a device without channels in this one is left
        // out of its table.
        if (channels <= 0) continue;
        const bool isDefault = input ? d.defaultInput : d.defaultOutput;
        // The star is joined to the number before padding, so the columns stay aligned: a default
        // device with two channels shows "2*".
        std::printf("%5d  %-8s  %s (%s)\n", d.index,
                    (std::to_string(channels) + (isDefault ? "*" : "")).c_str(), d.name.c_str(),
                    d.description.c_str());
      }
    }
    std::printf("* marks the default device\n");
    return 0;
  }
  // Here one index serves both directions, so each device takes a single line.
  std::printf("%5s  %-6s %-7s  %s\n", "index", "input", "output", "name (host API)");
  for (const auto& d : devices) {
    // A dash stands for a direction the device lacks: two inputs, the default, and no outputs show
    // as "2*" and "-".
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

}  // namespace

// Registers the options for a later run. The parser and the run function share one options object,
// which outlives this call.
Command AddToneCommand(CLI::App& zerun) {
  auto o = std::make_shared<ToneOptions>();
  Command c;
  c.app = zerun.add_subcommand("tone", "play a steady I/Q tone on a sound output");
  CLI::App& cmd = *c.app;
  // The only required option: a tone without a frequency is refused while the command line is
  // parsed.
  AddNumber(cmd, "--frequency", 10, 5500, &o->hz, "HZ", "the tone, 10 to 5500 Hz (required)")
      ->required();
  AddNumber(cmd, "--cal-phase", -1, 1, &o->phase, "DEG",
            "phase correction of Q, -1 to 1 degrees (default 0)");
  AddNumber(cmd, "--cal-ampl", 0.95, 1.05, &o->ampl, "A",
            "amplitude correction of Q, 0.95 to 1.05 (default 1)");
  AddNumber(cmd, "--seconds", 0.001, 1e9, &o->seconds, "S", "stop after S seconds");
  cmd.add_option("--device", o->device,
                 "the sound output (see zerun devices; default: the system's)")
      ->type_name("NAME|INDEX");
  AddAudioBackend(cmd, &o->backend);
  c.usage = "tone --frequency HZ [options]";
  c.about = "Plays a steady I/Q tone (left I, right Q) until Ctrl+C or for --seconds.\n";
  c.wrongArguments = "tone takes no file";
  // The tone starts no Qt application object, so the program's arguments are not needed.
  c.run = [o](int&, char**) { return RunTone(*o); };
  return c;
}

Command AddDevicesCommand(CLI::App& zerun) {
  // Shared although it is a single value: the parser writes to it after this function has
  // returned, and the run function reads it then.
  auto backend = std::make_shared<AudioBackend>(AudioBackend::kAuto);
  Command c;
  c.app = zerun.add_subcommand("devices", "list the sound devices");
  AddAudioBackend(*c.app, backend.get());
  c.usage = "devices [options]";
  c.about =
      "Lists the sound inputs and outputs of the back end, with the numbers, names and\n"
      "descriptions that --device takes.\n";
  c.wrongArguments = "devices takes no file";
  c.run = [backend](int&, char**) { return RunDevices(*backend); };
  return c;
}

}  // namespace zerun::cli
