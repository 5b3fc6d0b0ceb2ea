// zerun listen [options]: live reception from a sound input, decoded text on
// standard output as its rows complete, and on a terminal a status line with
// the level meter and the peak frequency. Ctrl+C or SIGTERM end it in order.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "app/cli_args.h"
#include "app/cli_view.h"
#include "app/commands.h"
#include "app/decode_hint.h"
#include "app/receive_options.h"
#include "app/stop_signals.h"
#include "app/waterfall_png.h"
#include "io/sound_backend.h"
#include "ui/station/station_controller.h"

namespace zerun::cli {
namespace {

struct ListenOptions {
  AudioBackend backend = AudioBackend::kAuto;
  std::string device, recordWav, waterfall;
  double seconds = 0;
  bool stats = false;
  ReceiveOptions rx;
  CLI::Option *recordWavOption, *waterfallOption;
};

std::string LevelBar(int position, bool red) {
  const int filled = position * 20 / 1000;
  std::string bar = "[";
  for (int i = 0; i < 20; ++i) bar += i < filled ? (red ? '!' : '#') : ' ';
  return bar + "]";
}

int RunListen(const ListenOptions& o) {
  std::string error;

  WindowThread window;
  StopSignals signals(window);
  CliView view;
  StationController station(window, view);
  if (station.Failed()) return 1;
  station.OpenSoundInput(o.device, o.backend);
  ApplyReceiveOptions(o.rx, station);
  station.SetShowPeaks(true);
  view.CollectWaterfall(o.waterfallOption->count() > 0);
  view.OnFinalRow([](const std::string& row) {
    std::printf("%s\n", row.c_str());
    std::fflush(stdout);
  });

  if (o.recordWavOption->count() > 0) {
    station.SetupRecording(RecordingKind::kWav, o.recordWav);
    if (station.Snapshot().wavFileName.empty()) return 1;
    station.SetRecording(RecordingKind::kWav, true);
  }
  if (o.rx.recordZerOption->count() > 0) {
    station.SetupRecording(RecordingKind::kZer, o.rx.recordZer);
    if (station.Snapshot().zerFileName.empty()) return 1;
    station.SetRecording(RecordingKind::kZer, true);
  }

  station.StartReceive();
  if (!station.Receiving()) {
    station.Quit();
    return 1;  // the input could not start; its messages are out
  }

  const bool tty = ::isatty(STDERR_FILENO);
  const auto end = DeadlineAfter(o.seconds);
  auto lastStatus = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  window.RunUntil(
      [&] {
        const auto now = std::chrono::steady_clock::now();
        if (tty && now - lastStatus >= std::chrono::milliseconds(200)) {
          lastStatus = now;
          const StationSnapshot snap = station.Snapshot();
          char centre[48] = "";
          if (snap.decoder == Decoder::kSequence && snap.signalLocked)
            std::snprintf(centre, sizeof centre, " signal at %.2f Hz", snap.signalCentreHz);
          std::fprintf(stderr, "\r%s %-12s%s %s\033[K",
                       LevelBar(view.LevelPosition(), view.LevelPosition() >= 800).c_str(),
                       view.PeakText().c_str(), centre, snap.wavRecording ? "REC" : "");
          std::fflush(stderr);
        }
        return signals.Requested() || now >= end || !station.Receiving();
      },
      end);
  if (tty) std::fprintf(stderr, "\r\033[K");
  // Reception that ended by itself lost its input (the message is out).
  const bool lost = !station.Receiving();

  station.Standby();  // stops the input and the threads
  const StationSnapshot figures = station.Snapshot();
  station.Quit();  // finalises the recordings and closes the log
  view.EmitRemainingRows();

  int status = 0;
  if (o.waterfallOption->count() > 0) {
    if (!WriteWaterfallPng(o.waterfall, view.WaterfallRows(), &error)) {
      std::fprintf(stderr, "zerun: %s\n", error.c_str());
      status = 1;
    }
  }
  // Nothing decoded is not a silent success.
  std::string decoded;
  for (const std::string& line : view.Transcript()) decoded += line;
  const double heard = static_cast<double>(view.Blocks()) * figures.speed.blockLen / kSampleRate;
  if (heard > 0 && NothingDecoded(decoded, heard)) {
    char span[64];
    std::snprintf(span, sizeof span, " in %.0f s", heard);
    std::fprintf(stderr,
                 "zerun: %s (the last peak was at %.2f Hz); record with --record-wav FILE and run "
                 "zerun decode on it to find the signal's speed and sideband\n",
                 NothingDecodedMessage(decoded, span, figures).c_str(), figures.peakFreqHz);
  }

  if (o.stats) {
    std::fprintf(
        stderr,
        "blocks: %llu captured, %llu dropped by processing, %llu lost for want of a buffer\n"
        "latency from capture to end of processing: median %.1f ms, 99th percentile %.1f ms, max "
        "%.1f ms\n",
        static_cast<unsigned long long>(figures.blocksCompleted),
        static_cast<unsigned long long>(figures.blocksDropped),
        static_cast<unsigned long long>(station.SoundInputOverruns()), figures.latencyMedianMs,
        figures.latencyP99Ms, figures.latencyMaxMs);
  }
  return lost ? 1 : status;
}

}  // namespace

Command AddListenCommand(CLI::App& zerun) {
  auto o = std::make_shared<ListenOptions>();
  Command c;
  c.app = zerun.add_subcommand("listen", "decode live audio from a sound input");
  CLI::App& cmd = *c.app;
  AddAudioBackend(cmd, &o->backend);
  cmd.add_option("--device", o->device,
                 "the sound input (see zerun devices; default: the system's)")
      ->type_name("NAME|INDEX");
  o->recordWavOption =
      cmd.add_option("--record-wav", o->recordWav, "record the incoming audio to a WAV file")
          ->type_name("FILE");
  AddNumber(cmd, "--seconds", 0.001, 1e9, &o->seconds, "S", "stop after S seconds");
  cmd.add_flag("--stats", o->stats, "print processing figures at the end");
  o->waterfallOption = cmd.add_option("--waterfall", o->waterfall, "save the waterfall of the run")
                           ->type_name("FILE.png");
  AddReceiveOptions(cmd, &o->rx);
  c.usage = "listen [options]";
  c.about =
      "Receives from a sound input and prints the decoded text, one line per screen row\n"
      "(50 characters) as rows complete. Ctrl+C ends it.\n";
  c.wrongArguments = "listen takes no file";
  c.run = [o](int&, char**) { return RunListen(*o); };
  return c;
}

}  // namespace zerun::cli
