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

// The options' mistakes, for a usage error; empty when they go together.
std::string ListenOptionsMistake(const ListenOptions& o) {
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
  return mistake;
}

// One run of listen: the station set up as the options say, live reception
// until the end is asked for, and the figures. Each step returns the exit
// status when the run ends there.
class ListenRun {
 public:
  ListenRun(const ListenOptions& o, int& argc, char** argv)
      : o_(o),
        pictures_(o.pictures, o.waterfallOption->count() > 0 || o.pictures.Grabs(), true, argc,
                  argv),
        report_(o.band, true, 0.0),
        tty_(::isatty(STDERR_FILENO)),
        rig_news_(tty_) {}

  int Run();

 private:
  std::optional<int> SetUp();
  std::optional<int> SetUpSpotting();
  // --speed auto or --center auto without --band: the band monitor looks
  // for the signal, and the station is tuned to the first one it reads.
  void SetUpSearch();
  std::optional<int> SetUpBand();
  std::optional<int> SetUpRecordings();
  // Receives until the end is asked for, the time is up or the input is
  // lost; retunes once a search has found its signal.
  void Receive();
  void ShowStatus();
  int Finish();

  const ListenOptions& o_;
  RunPictures pictures_;
  BandReport report_;
  const bool tty_;
  RigNews rig_news_;
  // The station and its window thread, once the grab folder is ready.
  std::optional<WindowThread> window_;
  std::optional<StopSignals> signals_;
  CliView view_;
  std::optional<StationController> station_;
  SpotSettings spotting_;
  std::optional<BandOptions> band_;
  bool searching_ = false;
  std::optional<BandSignal> tune_to_;
  std::set<int> signals_on_;  // the band monitor's signals being read
  std::chrono::steady_clock::time_point last_status_;
};

int ListenRun::Run() {
  // A grab folder that cannot take files stops the run before the sound
  // card opens.
  std::string error;
  if (!pictures_.PrepareGrabs(&error)) {
    std::fprintf(stderr, "zerun: %s\n", error.c_str());
    return 1;
  }
  window_.emplace();
  signals_.emplace(*window_);
  station_.emplace(*window_, view_);
  if (station_->Failed()) return 1;
  if (const std::optional<int> ended = SetUp()) return *ended;

  // The band monitor counts its time from the first block; the input
  // starts now.
  report_.SetStartUtc(UtcNow());
  station_->StartReceive();
  if (!station_->Receiving()) {
    station_->Quit();
    return 1;  // the input could not start; its messages are out
  }
  pictures_.StartGrabs();
  Receive();
  return Finish();
}

std::optional<int> ListenRun::SetUp() {
  if (const std::optional<int> ended = SetUpSpotting()) return ended;
  StationController& station = *station_;
  pictures_.Attach(view_, station);
  station.OpenSoundInput(o_.device, o_.backend);
  if (o_.rig.model->count() > 0) station.SetRig(o_.rig.rig);
  station.SetFixedDial(o_.dial.Dial());
  ApplyReceiveOptions(o_.rx, station);
  station.SetShowPeaks(true);
  view_.CollectWaterfall(o_.waterfallOption->count() > 0);
  const bool autoSpeed = o_.rx.speedSel == ReceiveOptions::kAutoSpeed;
  std::string error;
  band_ = MakeBandOptions(o_.band, autoSpeed || o_.rx.speed->count() == 0 ? -1 : o_.rx.speedSel,
                          o_.rx.lsb, &error);
  if (!error.empty()) {
    std::fprintf(stderr, "zerun: %s\n", error.c_str());
    return 2;
  }
  searching_ = !band_ && (autoSpeed || o_.rx.centerAuto);
  if (searching_) SetUpSearch();
  if (band_) {
    if (const std::optional<int> ended = SetUpBand()) return ended;
  } else {
    view_.OnFinalRow([this](const std::string& row) {
      if (searching_) return;  // not the signal's: the station is not on it yet
      std::printf("%s\n", row.c_str());
      std::fflush(stdout);
    });
  }
  return SetUpRecordings();
}

std::optional<int> ListenRun::SetUpSpotting() {
  // The spots' timer runs from here. A failure to send is told once per
  // reason and reception goes on.
  spotting_ = SpotSettingsOf(o_.spot);
  if (!spotting_.on) return std::nullopt;
  view_.OnSpot([](const Spot& spot) {
    std::fprintf(stderr, "zerun: spot %s at %u Hz, %d dB SNR\n", spot.callsign.c_str(),
                 spot.frequencyHz, spot.snrDb);
    std::fflush(stderr);
  });
  view_.OnSpotFailed([tty = tty_](const std::string& why) {
    std::fprintf(stderr, "%szerun: %s; reception goes on\n", tty ? "\r\033[K" : "", why.c_str());
    std::fflush(stderr);
  });
  const std::string refused = station_->SetSpotting(spotting_);
  if (refused.empty()) return std::nullopt;
  // The options were checked with the same rule.
  std::fprintf(stderr, "zerun: %s\n", refused.c_str());
  return 2;
}

void ListenRun::SetUpSearch() {
  const BandOptions b = SignalSearch(o_.rx, station_->Snapshot().rxCenterHz);
  station_->SetBandMonitor(b);
  std::fprintf(stderr, "zerun: looking for a signal of the mode between %.0f and %.0f Hz\n",
               b.fromHz, b.toHz);
  // The alternate decoder cannot read a Turbo signal: the search goes on.
  const bool turboUnread = o_.rx.decoder == static_cast<int>(Decoder::kAlternate);
  view_.OnBandNews([this, turboUnread](const BandNews& n) {
    if (n.kind == BandNews::kFound && !tune_to_ && !(turboUnread && n.turbo))
      tune_to_ = BandSignal{n.signal, n.freqHz, n.snrDb, n.speedSel, n.turbo, n.lsb};
  });
}

std::optional<int> ListenRun::SetUpBand() {
  std::string error;
  if (!report_.Open(&error)) {
    std::fprintf(stderr, "zerun: %s\n", error.c_str());
    return 1;
  }
  station_->SetBandMonitor(band_);
  view_.OnBandNews([this](const BandNews& n) {
    if (n.kind == BandNews::kFound) signals_on_.insert(n.signal);
    if (n.kind == BandNews::kGone) signals_on_.erase(n.signal);
    const StationSnapshot s = station_->Snapshot();
    DialInfo dial;
    dial.known = s.dialKnown;
    dial.dialHz = s.dialHz;
    dial.sideband = s.dialSideband;
    if (tty_) std::fprintf(stderr, "\r\033[K");
    report_.Take(n, dial);
    pictures_.BandNews(n);
  });
  return std::nullopt;
}

std::optional<int> ListenRun::SetUpRecordings() {
  const struct {
    RecordingKind kind;
    const CLI::Option* option;
    const std::string& path;
  } recordings[] = {{RecordingKind::kWav, o_.recordWavOption, o_.recordWav},
                    {RecordingKind::kZer, o_.rx.recordZerOption, o_.rx.recordZer}};
  for (const auto& r : recordings) {
    if (r.option->count() == 0) continue;
    station_->SetupRecording(r.kind, r.path, StationController::RecordingName::kAsGiven);
    const StationSnapshot s = station_->Snapshot();
    if ((r.kind == RecordingKind::kWav ? s.wavFileName : s.zerFileName).empty()) return 1;
    station_->SetRecording(r.kind, true);
  }
  return std::nullopt;
}

void ListenRun::Receive() {
  const auto end = DeadlineAfter(o_.seconds);
  last_status_ = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  // The rig's news is looked at four times a second: the loop also wakes
  // on its deadline, not only on the processing thread's news.
  const auto quarter = std::chrono::milliseconds(250);
  for (;;) {
    while (!window_->RunUntil(
        [&] {
          const auto now = std::chrono::steady_clock::now();
          if (now - last_status_ >= std::chrono::milliseconds(200)) {
            last_status_ = now;
            ShowStatus();
          }
          // Retuning restarts the processing thread, which waits for the news
          // call: it is done here, after the call.
          if (searching_ && tune_to_) return true;
          return signals_->Requested() || now >= end || !station_->Receiving();
        },
        std::min(end, std::chrono::steady_clock::now() + quarter))) {
      if (std::chrono::steady_clock::now() >= end) return;
    }
    if (!(searching_ && tune_to_)) return;
    searching_ = false;
    const BandSignal s = *tune_to_;
    if (tty_) std::fprintf(stderr, "\r\033[K");
    std::fprintf(stderr,
                 "zerun: found a signal at %.2f Hz, %s on the %s sideband, %.0f dB SNR: "
                 "receiving it\n",
                 s.freqHz, SpeedWords(s.speedSel, s.turbo).c_str(), SidebandWord(s.lsb), s.snrDb);
    station_->SetBandMonitor(std::nullopt);
    station_->TuneTo(s.Values());
  }
}

void ListenRun::ShowStatus() {
  const StationSnapshot s = station_->Snapshot();
  rig_news_.Tell(s);
  pictures_.PollGrabs();
  if (!tty_) return;
  const std::string peak =
      view_.PeakText().empty() ? "" : HeardAt(s, s.peakFreqHz, "%8.3f Hz", "  ");
  const std::string centre = s.decoder == Decoder::kSequence && s.signalLocked
                                 ? " signal at " + HeardAt(s, s.signalCentreHz, "%.2f Hz", "  ") +
                                       (s.signalDrift.empty() ? "" : " " + s.signalDrift)
                                 : "";
  char reading[48] = "";
  if (band_)
    std::snprintf(reading, sizeof reading, " reading %zu signal%s", signals_on_.size(),
                  signals_on_.size() == 1 ? "" : "s");
  std::fprintf(stderr, "\r%s %-12s%s%s %s\033[K",
               LevelBar(view_.LevelPosition(), view_.LevelPosition() >= 800).c_str(), peak.c_str(),
               centre.c_str(), reading, s.wavRecording ? "REC" : "");
  std::fflush(stderr);
}

int ListenRun::Finish() {
  StationController& station = *station_;
  if (tty_) std::fprintf(stderr, "\r\033[K");
  // Reception that ended by itself lost its input (the message is out).
  const bool lost = !station.Receiving();
  station.Standby();  // stops the input and the threads
  const StationSnapshot figures = station.Snapshot();
  // Finalises the recordings, closes the log, and sends the spots pending
  // now that reception has ended.
  station.Quit();
  view_.EmitRemainingRows();
  pictures_.FinishGrabs();
  if (spotting_.on) {
    const uint64_t sent = station.Snapshot().spotsSent;
    std::fprintf(stderr, "zerun: %llu spot%s sent to %s\n", static_cast<unsigned long long>(sent),
                 sent == 1 ? "" : "s", SpotServerText(spotting_.server).c_str());
  }

  int status = 0;
  std::string error;
  if (o_.waterfallOption->count() > 0 && !pictures_.SaveWholeRun(o_.waterfall, "", &error)) {
    std::fprintf(stderr, "zerun: %s\n", error.c_str());
    status = 1;
  }
  // Nothing decoded is not a silent success.
  std::string decoded;
  for (const std::string& line : view_.Transcript()) decoded += line;
  const double heard = static_cast<double>(view_.Blocks()) * figures.speed.blockLen / kSampleRate;
  if (band_) {
    if (heard > 0 && report_.Pieces() == 0) {
      std::fprintf(stderr,
                   "zerun: no signal of the mode was read between %.0f and %.0f Hz in %.0f s\n",
                   band_->fromHz, band_->toHz, heard);
    }
    if (!report_.LogOk()) status = 1;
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
  if (o_.stats) {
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

int RunListen(const ListenOptions& o, int& argc, char** argv) {
  const std::string mistake = ListenOptionsMistake(o);
  if (!mistake.empty()) {
    return UsageError("listen", mistake);
  }
  return ListenRun(o, argc, argv).Run();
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
