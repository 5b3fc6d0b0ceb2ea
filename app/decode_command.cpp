// zerun decode FILE [options]: plays a WAV or recording file through the
// receive chain and prints the decoded text as the screen shows it.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "app/band_report.h"
#include "app/cli_args.h"
#include "app/cli_view.h"
#include "app/commands.h"
#include "app/decode_hint.h"
#include "app/file_hint.h"
#include "app/picture_options.h"
#include "app/receive_options.h"
#include "app/rig_options.h"
#include "app/run_pictures.h"
#include "app/spot_options.h"
#include "app/stop_signals.h"
#include "io/wav_file.h"
#include "io/zer_file.h"
#include "station/spotter.h"
#include "station/station_controller.h"

namespace zerun::cli {
namespace {

struct DecodeOptions {
  std::string input;
  ReceiveOptions rx;
  std::string waterfall;
  CLI::Option* waterfallOption = nullptr;
  BandCliOptions band;
  DialOptions dial;
  SpotCliOptions spot;
  PictureOptions pictures;
};

// The dial for the band's lines: the fixed dial, when --dial gave one.
DialInfo DialOf(const StationSnapshot& s) {
  DialInfo d;
  d.known = s.dialKnown;
  d.dialHz = s.dialHz;
  d.sideband = s.dialSideband;
  return d;
}

// A recording keeps the speed and displayed range it was made with: its
// header sets the speed (--speed may say the same, or auto), and --center
// cannot move it. False, with the message out, for an option that contradicts it.
bool ApplyRecordingHeader(const std::string& path, const ReceiveOptions& rx,
                          StationController& station) {
  const auto info = ReadZerHeaderInfo(path);
  if (!info) return true;  // playback refuses it with its own message
  if (rx.center->count() > 0) {
    std::fprintf(stderr,
                 "zerun: --center does not apply to a recording file: its displayed range "
                 "(from %.3f Hz) was fixed when it was recorded\n",
                 info->displayLowHz);
    return false;
  }
  if (info->speedSel < 0) {
    std::fprintf(stderr,
                 "zerun: warning: %s holds %.6g samples a second, which is no speed of the "
                 "station; it plays at --speed %s\n",
                 path.c_str(), info->decimatedRate, SpeedName(station.Snapshot().speedSel));
    return true;
  }
  if (rx.decoder == static_cast<int>(Decoder::kAlternate) && info->speedSel != kNormal) {
    std::fprintf(stderr,
                 "zerun: --decoder alternate reads Normal speed only: %s was recorded at %s "
                 "speed\n",
                 path.c_str(), SpeedName(info->speedSel));
    return false;
  }
  // --speed auto takes the header's speed.
  if (rx.speed->count() > 0 && rx.speedSel != ReceiveOptions::kAutoSpeed &&
      rx.speedSel != info->speedSel) {
    std::fprintf(stderr,
                 "zerun: --speed %s does not match %s, which was recorded at %s speed; leave "
                 "--speed out\n",
                 SpeedName(rx.speedSel), path.c_str(), SpeedName(info->speedSel));
    return false;
  }
  return true;  // playback sets the recording's speed
}

// Finds the file's strongest signal and sets the station to it (what the
// options fix, such as --speed fast or --lsb, is kept). False, with the
// reason out, when there is none.
bool DecodeAtFoundSignal(const std::string& input, const ReceiveOptions& rx,
                         StationController& station) {
  const BandOptions b = SignalSearch(rx, rx.centerHz);
  const bool tty = ::isatty(STDERR_FILENO);
  std::string error;
  const std::vector<BandSignal> found =
      StationController::SurveyBand(input, b, &error, [&](double share) {
        if (tty)
          std::fprintf(stderr, "\rlooking for the signal in %s: %3.0f%%", input.c_str(),
                       100 * share);
      });
  if (tty) std::fprintf(stderr, "\r\033[K");
  if (!error.empty()) {
    std::fprintf(stderr, "zerun: %s\n", error.c_str());
    return false;
  }
  if (found.empty()) {
    std::fprintf(stderr, "zerun: no signal of the mode was found between %.0f and %.0f Hz\n",
                 b.fromHz, b.toHz);
    return false;
  }
  const BandSignal& s = found.front();
  station.TuneTo(s.Values());
  std::fprintf(stderr,
               "zerun: the strongest signal is at %.2f Hz, %s%s on the %s sideband, %.0f dB SNR: "
               "decoding it at --speed %s%s%s --center %.2f\n",
               s.freqHz, SpeedName(s.speedSel), s.turbo ? " turbo" : "", s.lsb ? "lower" : "upper",
               s.snrDb, SpeedName(s.speedSel), s.turbo ? " --turbo" : "", s.lsb ? " --lsb" : "",
               s.freqHz);
  if (found.size() > 1)
    std::fprintf(stderr, "zerun: %s\n", MoreSignalsLine(found.size() - 1, input).c_str());
  return true;
}

long long FileSize(const std::string& path) {
  struct stat sb;
  return ::stat(path.c_str(), &sb) == 0 ? static_cast<long long>(sb.st_size) : 0;
}

int RunDecode(const DecodeOptions& o, int& argc, char** argv) {
  const std::string& input = o.input;
  std::string error;
  if (o.pictures.captionOption->count() > 0 && o.waterfallOption->count() == 0) {
    std::fprintf(
        stderr,
        "zerun: --caption needs --waterfall\nrun \"zerun decode --help\" for its options\n");
    return 2;
  }
  std::string mistake = CheckReceiveOptions(o.rx);
  if (mistake.empty()) mistake = CheckDialOptions(o.dial, nullptr);
  if (mistake.empty())
    mistake = CheckSpotOptions(o.spot, false, o.dial.dial->count() > 0, o.band.band);
  if (mistake.empty() && o.waterfallOption->count() > 0)
    mistake = WaterfallNameProblem(o.waterfall);
  // Nothing is written over the file being read.
  auto overInput = [&](const CLI::Option* option, const std::string& path) {
    return option->count() > 0 && SameFile(path, input)
               ? option->get_name() + " " + path + " is the file being decoded"
               : std::string();
  };
  if (mistake.empty()) mistake = overInput(o.rx.recordZerOption, o.rx.recordZer);
  if (mistake.empty()) mistake = overInput(o.waterfallOption, o.waterfall);
  if (mistake.empty()) mistake = overInput(o.band.logOption, o.band.log);
  if (!mistake.empty()) {
    std::fprintf(stderr, "zerun: %s\nrun \"zerun decode --help\" for its options\n",
                 mistake.c_str());
    return 2;
  }
  RunPictures pictures(o.pictures, o.waterfallOption->count() > 0, false, argc, argv);

  WindowThread window;
  StopSignals signals(window);
  CliView view;
  StationController station(window, view);
  if (station.Failed()) return 1;
  pictures.Attach(view, station);
  ApplyReceiveOptions(o.rx, station);
  station.SetFixedDial(o.dial.Dial());
  const bool zer = StationController::IsRecordingFile(input);
  if (zer && o.rx.recordZerOption->count() > 0) {
    std::fprintf(stderr, "zerun: a recording file cannot be recorded while it plays back\n");
    return 2;
  }
  if (zer && !ApplyRecordingHeader(input, o.rx, station)) return 2;
  const bool autoSpeed = o.rx.speedSel == ReceiveOptions::kAutoSpeed;
  const std::optional<BandOptions> band = MakeBandOptions(
      o.band, autoSpeed || o.rx.speed->count() == 0 ? -1 : o.rx.speedSel, o.rx.lsb, &error);
  if (!error.empty()) {
    std::fprintf(stderr, "zerun: %s\n", error.c_str());
    return 2;
  }
  if ((autoSpeed || o.rx.centerAuto) && !band) {
    // The signal's speed and centre come first: the band monitor reads the
    // file through, and the one it read the most text of is decoded.
    if (zer && o.rx.centerAuto) {
      std::fprintf(stderr,
                   "zerun: a recording file keeps the centre it was recorded at: leave out "
                   "--center auto\n");
      return 2;
    }
    if (!zer && !DecodeAtFoundSignal(input, o.rx, station)) return 1;
    // The search looked at Normal signals only; one in Turbo Mode is still
    // beyond the alternate decoder.
    if (o.rx.decoder == static_cast<int>(Decoder::kAlternate) && station.Snapshot().turboDiv == 2) {
      std::fprintf(stderr,
                   "zerun: --decoder alternate reads Normal speed without Turbo: the signal found "
                   "is in Turbo Mode (--decoder native or sequence reads it)\n");
      return 1;
    }
  }
  if (band && zer) {
    std::fprintf(stderr,
                 "zerun: --band reads WAV files: a recording file holds one signal's baseband\n");
    return 2;
  }
  BandReport report(o.band, false, 0.0);
  std::vector<BandNews> pieces;
  // Next to nothing read (the line that says so printed; --band: no piece)
  // ends with status 1, as grep ends when nothing matched.
  bool readNothing = false;
  if (band) {
    if (!report.Open(&error)) {
      std::fprintf(stderr, "zerun: %s\n", error.c_str());
      return 1;
    }
    station.SetBandMonitor(band);
    // Pieces go out in time order once the file is read; found and gone
    // now.
    view.OnBandNews([&](const BandNews& n) {
      if (n.kind == BandNews::kText) {
        pieces.push_back(n);
        pictures.BandNews(n);
      } else {
        report.Take(n, DialOf(station.Snapshot()));
      }
    });
  }
  // The speed the file plays at: a recording's header names it.
  SpeedParams speed = station.Snapshot().speed;
  if (zer) {
    const auto info = ReadZerHeaderInfo(input);
    if (info && info->speedSel >= 0) speed = Derive(info->speedSel, speed.turboDiv == 2);
  }
  view.CollectWaterfall(o.waterfallOption->count() > 0);

  // Progress on a terminal: blocks done against the blocks the file holds.
  const long long size = FileSize(input);
  const long long blockBytes =
      zer ? speed.decimBlockLen * static_cast<long long>(kZerBytesPerSample) : speed.blockLen * 2LL;
  const long long total =
      std::max(1LL, (size - (zer ? kZerHeaderLen : kWavHeaderLen)) / blockBytes);
  const bool tty = ::isatty(STDERR_FILENO);
  int shown = -1;
  if (tty) {
    view.OnBlock([&](uint64_t blocks) {
      const int pct = static_cast<int>(std::min<long long>(100, 100LL * blocks / total));
      if (pct != shown) {
        shown = pct;
        std::fprintf(stderr, "\rdecoding %s: %3d%%", input.c_str(), pct);
        std::fflush(stderr);
      }
    });
  }

  // A file refused gets one line: the reason, or what the file is.
  view.HoldWarnings();
  // The file is read on this thread in a plain loop, with no hand-offs.
  if (!station.BeginPlayback(input, StationController::PlaybackThreads::kCaller)) {
    const std::string said = DescribeUnplayableFile(input, zer);
    view.ReleaseWarnings(said.empty());
    if (!said.empty()) std::fprintf(stderr, "%s\n", said.c_str());
    return 1;
  }
  view.ReleaseWarnings(true);
  if (o.rx.recordZerOption->count() > 0) {
    station.SetupRecording(RecordingKind::kZer, o.rx.recordZer,
                           StationController::RecordingName::kAsGiven);
    if (station.Snapshot().zerFileName.empty()) {
      station.Standby();
      return 1;
    }
    station.SetRecording(RecordingKind::kZer, true);
  }
  station.RunPlayback([&] { return signals.Requested(); });
  station.Quit();
  if (tty) std::fprintf(stderr, "\r\033[K");

  if (band) {
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const BandNews& a, const BandNews& b) { return a.t < b.t; });
    const StationSnapshot s = station.Snapshot();
    if (o.spot.json) {
      // The spots a live run would report: each callsign once in five
      // minutes of the file.
      for (const Spot& spot : SpotsOfPieces(pieces, s.dialHz, s.dialSideband))
        std::printf("%s\n", SpotJson(spot, false).c_str());
      std::fflush(stdout);
    } else {
      const DialInfo dial = DialOf(s);
      for (const BandNews& n : pieces) report.Take(n, dial);
    }
    const double seconds = static_cast<double>(view.Blocks()) * speed.blockLen / kSampleRate;
    readNothing = pieces.empty();
    if (pieces.empty() && !signals.Requested() && seconds > 0) {
      std::fprintf(stderr,
                   "zerun: no signal of the mode was read between %.0f and %.0f Hz in %.0f s of "
                   "audio\n",
                   band->fromHz, band->toHz, seconds);
    }
  }
  std::string decoded;
  for (const std::string& line : band ? std::vector<std::string>{} : view.Transcript()) {
    std::printf("%s\n", line.c_str());
    decoded += line;
  }
  std::fflush(stdout);

  // Where the sequence decoder found the signal, which may be off tune.
  const StationSnapshot after = station.Snapshot();
  if (after.decoder == Decoder::kSequence && after.signalLocked) {
    const double steps = (after.signalCentreHz - after.rxCenterHz) / ToneStepHz(after.speed);
    std::fprintf(
        stderr,
        "zerun: the signal's centre tone is at %.2f Hz, %+.1f tone steps from --center %.2f%s\n",
        after.signalCentreHz, steps, after.rxCenterHz,
        after.signalDrift.empty() ? "" : (", " + after.signalDrift).c_str());
  }

  // Nothing decoded is not a silent success: say what the file holds.
  // Text too short or too full of signs to tell from noise by itself is
  // weighed against what the file holds first.
  const double seconds = static_cast<double>(view.Blocks()) * speed.blockLen / kSampleRate;
  const StationSnapshot played = station.Snapshot();
  if (!band && !signals.Requested() && view.Blocks() > 0 &&
      NothingDecoded(decoded, seconds, CharSeconds(speed), played.squelch)) {
    // A pipe cannot be read again, and a recording holds one signal's
    // baseband: only a regular WAV file gets the survey.
    struct stat sb;
    const bool regular = !zer && ::stat(input.c_str(), &sb) == 0 && S_ISREG(sb.st_mode);
    if (tty && regular) std::fprintf(stderr, "looking at what the file holds...");
    const FileSurvey f = regular ? SurveyWavFile(input, played) : FileSurvey{};
    if (tty) std::fprintf(stderr, "\r\033[K");
    // With nothing to weigh them against, one or two characters get the
    // benefit of the doubt.
    const auto count =
        std::count_if(decoded.begin(), decoded.end(), [](char c) { return c != ' '; });
    const bool judged = regular ? !ReadAsPlayed(f, played) : count == 0 || count >= 3;
    if (judged) {
      readNothing = true;
      char span[64];
      std::snprintf(span, sizeof span, " from %.0f s of %s", seconds,
                    zer ? "the recording" : "audio");
      std::fprintf(stderr, "zerun: %s\n", NothingDecodedMessage(decoded, span, played).c_str());
      for (const std::string& line : NothingDecodedHint(f, input, played))
        std::fprintf(stderr, "zerun: %s\n", line.c_str());
    }
  }

  int status = 0;
  if (o.waterfallOption->count() > 0) {
    const std::string name = input.substr(input.rfind('/') + 1);
    if (!pictures.SaveWholeRun(o.waterfall, name, &error)) {
      std::fprintf(stderr, "zerun: %s\n", error.c_str());
      status = 1;
    }
  }
  if (!report.LogOk()) status = 1;
  if (station.Snapshot().zerWriteErrors > 0) {
    std::fprintf(stderr, "zerun: errors occurred while writing the recording file\n");
    status = 1;
  }
  if (readNothing && status == 0) status = 1;
  if (signals.Requested()) {
    std::fprintf(stderr, "zerun: interrupted\n");
    status = 130;
  } else if (zer ? station.Snapshot().zerRecordsRead == 0
                 : station.Snapshot().blocksCompleted == 0) {
    // Nothing was decoded because there was nothing to decode: say so
    // rather than print an empty transcript as a success.
    if (zer) {
      std::fprintf(stderr,
                   "zerun: %s : no records to decode (fewer than one record of %lld bytes)\n",
                   input.c_str(), blockBytes);
    } else {
      std::fprintf(stderr, "zerun: %s : no samples to decode (fewer than one block of %d)\n",
                   input.c_str(), speed.blockLen);
    }
    status = 1;
  }
  return status;
}

}  // namespace

Command AddDecodeCommand(CLI::App& zerun) {
  auto o = std::make_shared<DecodeOptions>();
  Command c;
  c.app = zerun.add_subcommand("decode", "decode a WAV or recording (.zer) file to text");
  c.app->add_option("FILE", o->input);
  AddReceiveOptions(*c.app, &o->rx);
  AddBandOptions(*c.app, &o->band);
  AddDialOptions(*c.app, &o->dial);
  AddSpotOptions(*c.app, &o->spot, false);
  o->waterfallOption = c.app
                           ->add_option("--waterfall", o->waterfall,
                                        "save the waterfall of the run as PNG (or as JPEG\nfor a "
                                        "name ending in .jpg or .jpeg)")
                           ->type_name("FILE.png");
  AddCaptionOption(*c.app, &o->pictures);
  c.usage = "decode FILE [options]";
  c.about =
      "Decodes a WAV file (11025 Hz, mono, 8-bit or 16-bit PCM) or a recording file\n"
      "(.zer) and prints the decoded text, one line per screen row.\n";
  c.wrongArguments = "decode takes exactly one file";
  c.run = [o](int& argc, char** argv) { return RunDecode(*o, argc, argv); };
  return c;
}

}  // namespace zerun::cli
