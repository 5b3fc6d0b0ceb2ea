// zerun listen [options]: live reception from a sound input, decoded text on
// standard output as its rows complete, and on a terminal a status line with
// the level meter and the peak frequency (at radio frequency while a rig
// named with --rig tells its dial, or with the fixed dial of --dial). Ctrl+C
// or SIGTERM end it in order.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <set>

#include "app/band_report.h"
#include "app/cli_args.h"
#include "app/cli_view.h"
#include "app/commands.h"
#include "app/decode_hint.h"
#include "app/picture_options.h"
#include "app/receive_options.h"
#include "app/rig_options.h"
#include "app/run_pictures.h"
#include "app/spot_options.h"
#include "app/stop_signals.h"
#include "io/sound_backend.h"
#include "station/station_controller.h"

namespace zerun::cli {
namespace {

struct ListenOptions {
  AudioBackend backend = AudioBackend::kAuto;
  std::string device, recordWav, waterfall;
  double seconds = 0;
  bool stats = false;
  ReceiveOptions rx;
  RigOptions rig;
  DialOptions dial;
  SpotCliOptions spot;
  BandCliOptions band;
  PictureOptions pictures;
  CLI::Option *recordWavOption, *waterfallOption;
};

std::string LevelBar(int position, bool red) {
  const int filled = position * 20 / 1000;
  std::string bar = "[";
  for (int i = 0; i < 20; ++i) bar += i < filled ? (red ? '!' : '#') : ' ';
  return bar + "]";
}

// A frequency heard, at radio frequency when the rig tells its dial and
// sideband, with the dial after sep ("474199.8 Hz, dial 473400.0 Hz USB"),
// else as audio.
std::string HeardAt(const StationSnapshot& s, double audioHz, const char* audioFormat,
                    const char* sep) {
  char audio[64];
  std::snprintf(audio, sizeof audio, audioFormat, audioHz);
  const std::optional<double> rf = s.RadioHz(audioHz);
  if (!rf) return audio;
  return RadioFrequencyText(*rf) + sep + "dial " + RadioFrequencyText(s.dialHz) + " " + s.dialMode;
}

// News of the rig on standard error: why its frequencies are not radio
// frequencies (it does not answer, or is not in a single-sideband mode),
// once per reason, and that they are again.
class RigNews {
 public:
  explicit RigNews(bool tty) : tty_(tty) {}
  void Tell(const StationSnapshot& s) {
    if (!s.rig.model) return;
    std::string news;
    if (!s.rigError.empty()) {
      news = s.rigError + "; frequencies are audio frequencies until it answers";
    } else if (s.dialKnown && s.dialSideband == Sideband::kUnknown) {
      news = "is in " + (s.dialMode.empty() ? std::string("an unknown") : s.dialMode) +
             " mode; frequencies are audio frequencies (radio frequencies need USB or LSB)";
    } else if (s.dialKnown && !told_.empty()) {
      news = "answers: dial " + RadioFrequencyText(s.dialHz) + " " + s.dialMode;
    } else {
      return;
    }
    if (news == told_) return;
    // On a terminal the line goes above the status line.
    std::fprintf(stderr, "%szerun: the rig %s %s\n", tty_ ? "\r\033[K" : "", s.rigName.c_str(),
                 news.c_str());
    std::fflush(stderr);
    told_ = s.dialSideband == Sideband::kUnknown || !s.rigError.empty() ? news : "";
  }

 private:
  bool tty_;
  std::string told_;  // the last problem told; empty when there is none
};

int RunListen(const ListenOptions& o, int& argc, char** argv) {
  std::string error;
  std::string mistake = CheckReceiveOptions(o.rx);
  if (mistake.empty()) mistake = CheckRigOptions(o.rig);
  if (mistake.empty()) mistake = CheckDialOptions(o.dial, &o.rig);
  if (mistake.empty()) {
    mistake = CheckSpotOptions(o.spot, true, o.rig.model->count() > 0 || o.dial.dial->count() > 0,
                               o.band.band);
  }
  if (mistake.empty()) mistake = CheckGrabOptions(o.pictures);
  if (mistake.empty() && o.waterfallOption->count() > 0)
    mistake = WaterfallNameProblem(o.waterfall);
  const bool pictured = o.waterfallOption->count() > 0 || o.pictures.Grabs();
  if (mistake.empty() && o.pictures.captionOption->count() > 0 && !pictured)
    mistake = "--caption needs --waterfall or --grab-dir";
  if (!mistake.empty()) {
    std::fprintf(stderr, "zerun: %s\nrun \"zerun listen --help\" for its options\n",
                 mistake.c_str());
    return 2;
  }
  // A grab folder that cannot take files stops the run before the sound
  // card opens.
  RunPictures pictures(o.pictures, pictured, true, argc, argv);
  if (!pictures.PrepareGrabs(&error)) {
    std::fprintf(stderr, "zerun: %s\n", error.c_str());
    return 1;
  }

  const bool tty = ::isatty(STDERR_FILENO);
  WindowThread window;
  StopSignals signals(window);
  CliView view;
  StationController station(window, view);
  if (station.Failed()) return 1;
  // The spots' timer runs from here. A failure to send is told once per
  // reason and reception goes on.
  const SpotSettings spotting = SpotSettingsOf(o.spot);
  if (spotting.on) {
    view.OnSpot([](const Spot& spot) {
      std::fprintf(stderr, "zerun: spot %s at %u Hz, %d dB SNR\n", spot.callsign.c_str(),
                   spot.frequencyHz, spot.snrDb);
      std::fflush(stderr);
    });
    view.OnSpotFailed([tty](const std::string& why) {
      std::fprintf(stderr, "%szerun: %s; reception goes on\n", tty ? "\r\033[K" : "", why.c_str());
      std::fflush(stderr);
    });
    const std::string refused = station.SetSpotting(spotting);
    if (!refused.empty()) {  // the options were checked with the same rule
      std::fprintf(stderr, "zerun: %s\n", refused.c_str());
      return 2;
    }
  }
  pictures.Attach(view, station);
  station.OpenSoundInput(o.device, o.backend);
  if (o.rig.model->count() > 0) station.SetRig(o.rig.rig);
  station.SetFixedDial(o.dial.Dial());
  ApplyReceiveOptions(o.rx, station);
  station.SetShowPeaks(true);
  view.CollectWaterfall(o.waterfallOption->count() > 0);
  const bool autoSpeed = o.rx.speedSel == ReceiveOptions::kAutoSpeed;
  const std::optional<BandOptions> band = MakeBandOptions(
      o.band, autoSpeed || o.rx.speed->count() == 0 ? -1 : o.rx.speedSel, o.rx.lsb, &error);
  if (!error.empty()) {
    std::fprintf(stderr, "zerun: %s\n", error.c_str());
    return 2;
  }
  // --speed auto or --center auto without --band: the band monitor looks
  // for the signal, and the station is tuned to the first one it reads.
  std::optional<BandSignal> tuneTo;
  bool searching = !band && (autoSpeed || o.rx.centerAuto);
  if (searching) {
    const BandOptions b = SignalSearch(o.rx, station.Snapshot().rxCenterHz);
    station.SetBandMonitor(b);
    std::fprintf(stderr, "zerun: looking for a signal of the mode between %.0f and %.0f Hz\n",
                 b.fromHz, b.toHz);
    // The alternate decoder cannot read a Turbo signal: the search goes on.
    const bool turboUnread = o.rx.decoder == static_cast<int>(Decoder::kAlternate);
    view.OnBandNews([&, turboUnread](const BandNews& n) {
      if (n.kind == BandNews::kFound && !tuneTo && !(turboUnread && n.turbo))
        tuneTo = BandSignal{n.signal, n.freqHz, n.snrDb, n.speedSel, n.turbo, n.lsb};
    });
  }
  BandReport report(o.band, true, 0.0);
  double startUtc = 0.0;
  std::set<int> signalsOn;  // the band monitor's signals being read
  if (band) {
    if (!report.Open(&error)) {
      std::fprintf(stderr, "zerun: %s\n", error.c_str());
      return 1;
    }
    station.SetBandMonitor(band);
    view.OnBandNews([&](const BandNews& n) {
      if (n.kind == BandNews::kFound) signalsOn.insert(n.signal);
      if (n.kind == BandNews::kGone) signalsOn.erase(n.signal);
      const StationSnapshot s = station.Snapshot();
      DialInfo dial;
      dial.known = s.dialKnown;
      dial.dialHz = s.dialHz;
      dial.sideband = s.dialSideband;
      if (tty) std::fprintf(stderr, "\r\033[K");
      report.Take(n, dial);
      pictures.BandNews(n);
    });
  } else {
    view.OnFinalRow([&searching](const std::string& row) {
      if (searching) return;  // not the signal's: the station is not on it yet
      std::printf("%s\n", row.c_str());
      std::fflush(stdout);
    });
  }

  if (o.recordWavOption->count() > 0) {
    station.SetupRecording(RecordingKind::kWav, o.recordWav,
                           StationController::RecordingName::kAsGiven);
    if (station.Snapshot().wavFileName.empty()) return 1;
    station.SetRecording(RecordingKind::kWav, true);
  }
  if (o.rx.recordZerOption->count() > 0) {
    station.SetupRecording(RecordingKind::kZer, o.rx.recordZer,
                           StationController::RecordingName::kAsGiven);
    if (station.Snapshot().zerFileName.empty()) return 1;
    station.SetRecording(RecordingKind::kZer, true);
  }

  // The band monitor counts its time from the first block; the input
  // starts now.
  startUtc = UtcSecondsNow();
  report.SetStartUtc(startUtc);
  station.StartReceive();
  if (!station.Receiving()) {
    station.Quit();
    return 1;  // the input could not start; its messages are out
  }

  pictures.StartGrabs();
  const auto end = DeadlineAfter(o.seconds);
  auto lastStatus = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  RigNews rigNews(tty);
  // The rig's news is looked at four times a second: the loop also wakes
  // on its deadline, not only on the processing thread's news.
  const auto quarter = std::chrono::milliseconds(250);
  for (;;) {
    while (!window.RunUntil(
        [&] {
          const auto now = std::chrono::steady_clock::now();
          if (now - lastStatus >= std::chrono::milliseconds(200)) {
            lastStatus = now;
            const StationSnapshot s = station.Snapshot();
            rigNews.Tell(s);
            pictures.PollGrabs();
            if (tty) {
              const std::string peak =
                  view.PeakText().empty() ? "" : HeardAt(s, s.peakFreqHz, "%8.3f Hz", "  ");
              const std::string centre =
                  s.decoder == Decoder::kSequence && s.signalLocked
                      ? " signal at " + HeardAt(s, s.signalCentreHz, "%.2f Hz", "  ") +
                            (s.signalDrift.empty() ? "" : " " + s.signalDrift)
                      : "";
              char reading[48] = "";
              if (band)
                std::snprintf(reading, sizeof reading, " reading %zu signal%s", signalsOn.size(),
                              signalsOn.size() == 1 ? "" : "s");
              std::fprintf(stderr, "\r%s %-12s%s%s %s\033[K",
                           LevelBar(view.LevelPosition(), view.LevelPosition() >= 800).c_str(),
                           peak.c_str(), centre.c_str(), reading, s.wavRecording ? "REC" : "");
              std::fflush(stderr);
            }
          }
          // Retuning restarts the processing thread, which waits for the news
          // call: it is done here, after the call.
          if (searching && tuneTo) return true;
          return signals.Requested() || now >= end || !station.Receiving();
        },
        std::min(end, std::chrono::steady_clock::now() + quarter))) {
      if (std::chrono::steady_clock::now() >= end) break;
    }
    if (searching && tuneTo) {
      searching = false;
      const BandSignal s = *tuneTo;
      if (tty) std::fprintf(stderr, "\r\033[K");
      std::fprintf(stderr,
                   "zerun: found a signal at %.2f Hz, %s%s on the %s sideband, %.0f dB SNR: "
                   "receiving it\n",
                   s.freqHz, SpeedName(s.speedSel), s.turbo ? " turbo" : "",
                   s.lsb ? "lower" : "upper", s.snrDb);
      station.SetBandMonitor(std::nullopt);
      station.TuneTo(s.Values());
      continue;
    }
    break;
  }
  if (tty) std::fprintf(stderr, "\r\033[K");
  // Reception that ended by itself lost its input (the message is out).
  const bool lost = !station.Receiving();

  station.Standby();  // stops the input and the threads
  const StationSnapshot figures = station.Snapshot();
  // Finalises the recordings, closes the log, and sends the spots pending
  // now that reception has ended.
  station.Quit();
  view.EmitRemainingRows();
  pictures.FinishGrabs();
  if (spotting.on) {
    const uint64_t sent = station.Snapshot().spotsSent;
    std::fprintf(stderr, "zerun: %llu spot%s sent to %s\n", static_cast<unsigned long long>(sent),
                 sent == 1 ? "" : "s", SpotServerText(spotting.server).c_str());
  }

  int status = 0;
  if (o.waterfallOption->count() > 0) {
    if (!pictures.SaveWholeRun(o.waterfall, "", &error)) {
      std::fprintf(stderr, "zerun: %s\n", error.c_str());
      status = 1;
    }
  }
  // Nothing decoded is not a silent success.
  std::string decoded;
  for (const std::string& line : view.Transcript()) decoded += line;
  const double heard = static_cast<double>(view.Blocks()) * figures.speed.blockLen / kSampleRate;
  if (band) {
    if (heard > 0 && report.Pieces() == 0) {
      std::fprintf(stderr,
                   "zerun: no signal of the mode was read between %.0f and %.0f Hz in %.0f s\n",
                   band->fromHz, band->toHz, heard);
    }
    if (!report.LogOk()) status = 1;
  } else if (heard > 0 &&
             NothingDecoded(decoded, heard, CharSeconds(figures.speed), figures.squelch)) {
    char span[64];
    std::snprintf(span, sizeof span, " in %.0f s", heard);
    std::fprintf(stderr,
                 "zerun: %s (the last peak was at %s); record with --record-wav FILE and run "
                 "zerun decode on it to find the signal's speed and sideband\n",
                 NothingDecodedMessage(decoded, span, figures).c_str(),
                 HeardAt(figures, figures.peakFreqHz, "%.2f Hz", ", ").c_str());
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
  o->waterfallOption = cmd.add_option("--waterfall", o->waterfall,
                                      "save the waterfall of the run as PNG (or as JPEG\nfor a "
                                      "name ending in .jpg or .jpeg)")
                           ->type_name("FILE.png");
  AddCaptionOption(cmd, &o->pictures);
  AddGrabOptions(cmd, &o->pictures);
  AddReceiveOptions(cmd, &o->rx);
  AddBandOptions(cmd, &o->band);
  AddRigOptions(cmd, &o->rig, "read the dial frequency of");
  AddDialOptions(cmd, &o->dial);
  AddSpotOptions(cmd, &o->spot, true);
  c.usage = "listen [options]";
  c.about =
      "Receives from a sound input and prints the decoded text, one line per screen row\n"
      "(50 characters) as rows complete. Ctrl+C ends it.\n";
  c.wrongArguments = "listen takes no file";
  c.run = [o](int& argc, char** argv) { return RunListen(*o, argc, argv); };
  return c;
}

}  // namespace zerun::cli
