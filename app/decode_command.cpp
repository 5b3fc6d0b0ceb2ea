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
               "zerun: the strongest signal is at %.2f Hz, %s on the %s sideband, %.0f dB SNR: "
               "decoding it at %s --center %.2f\n",
               s.freqHz, SpeedWords(s.speedSel, s.turbo).c_str(), SidebandWord(s.lsb), s.snrDb,
               SpeedOptions(s.speedSel, s.turbo, s.lsb).c_str(), s.freqHz);
  if (found.size() > 1)
    std::fprintf(stderr, "zerun: %s\n", MoreSignalsLine(found.size() - 1, input).c_str());
  return true;
}

long long FileSize(const std::string& path) {
  struct stat sb;
  return ::stat(path.c_str(), &sb) == 0 ? static_cast<long long>(sb.st_size) : 0;
}

// The options' mistakes, for a usage error; empty when they go together.
std::string DecodeOptionsMistake(const DecodeOptions& o) {
  if (o.pictures.captionOption->count() > 0 && o.waterfallOption->count() == 0)
    return "--caption needs --waterfall";
  std::string mistake = CheckReceiveOptions(o.rx);
  if (mistake.empty()) mistake = CheckDialOptions(o.dial, nullptr);
  if (mistake.empty())
    mistake = CheckSpotOptions(o.spot, false, o.dial.dial->count() > 0, o.band.band);
  if (mistake.empty() && o.waterfallOption->count() > 0)
    mistake = WaterfallNameProblem(o.waterfall);
  // Nothing is written over the file being read.
  auto overInput = [&](const CLI::Option* option, const std::string& path) {
    return option->count() > 0 && SameFile(path, o.input)
               ? option->get_name() + " " + path + " is the file being decoded"
               : std::string();
  };
  if (mistake.empty()) mistake = overInput(o.rx.recordZerOption, o.rx.recordZer);
  if (mistake.empty()) mistake = overInput(o.waterfallOption, o.waterfall);
  if (mistake.empty()) mistake = overInput(o.band.logOption, o.band.log);
  return mistake;
}

// One run of decode: the station set up as the options say, the file
// played through it on this thread, and what it read printed. Each step
// returns the exit status when the run ends there.
class DecodeRun {
 public:
  DecodeRun(const DecodeOptions& o, int& argc, char** argv)
      : o_(o),
        input_(o.input),
        pictures_(o.pictures, o.waterfallOption->count() > 0, false, argc, argv),
        signals_(window_),
        station_(window_, view_),
        report_(o.band, false, 0.0),
        tty_(::isatty(STDERR_FILENO)) {}

  int Run() {
    if (station_.Failed()) return 1;
    std::optional<int> ended = SetUp();
    if (!ended) ended = Play();
    if (ended) return *ended;
    Report();
    return Status();
  }

 private:
  // The station as the options set it, the signal found first where
  // --speed or --center is auto, the band monitor and the progress shown.
  std::optional<int> SetUp();
  std::optional<int> ChooseSignal();
  std::optional<int> SetUpBand();
  void ShowProgress();
  std::optional<int> Play();
  // What was read: the band's pieces or the transcript, where the sequence
  // decoder found the signal, and what the file holds when next to nothing
  // was read.
  void Report();
  void ReportBand();
  void JudgeWhatWasRead(const std::string& decoded);
  int Status();
  double Seconds() const {
    return static_cast<double>(view_.Blocks()) * speed_.blockLen / kSampleRate;
  }

  const DecodeOptions& o_;
  const std::string& input_;
  RunPictures pictures_;
  WindowThread window_;
  StopSignals signals_;
  CliView view_;
  StationController station_;
  BandReport report_;
  const bool tty_;
  bool zer_ = false;
  std::optional<BandOptions> band_;
  std::vector<BandNews> pieces_;
  SpeedParams speed_{};  // the speed the file plays at
  long long block_bytes_ = 0;
  // Next to nothing read (the line that says so printed; --band: no piece)
  // ends with status 1, as grep ends when nothing matched.
  bool read_nothing_ = false;
};

std::optional<int> DecodeRun::SetUp() {
  pictures_.Attach(view_, station_);
  ApplyReceiveOptions(o_.rx, station_);
  station_.SetFixedDial(o_.dial.Dial());
  zer_ = StationController::IsRecordingFile(input_);
  if (zer_ && o_.rx.recordZerOption->count() > 0) {
    std::fprintf(stderr, "zerun: a recording file cannot be recorded while it plays back\n");
    return 2;
  }
  if (zer_ && !ApplyRecordingHeader(input_, o_.rx, station_)) return 2;
  const bool autoSpeed = o_.rx.speedSel == ReceiveOptions::kAutoSpeed;
  std::string error;
  band_ = MakeBandOptions(o_.band, autoSpeed || o_.rx.speed->count() == 0 ? -1 : o_.rx.speedSel,
                          o_.rx.lsb, &error);
  if (!error.empty()) {
    std::fprintf(stderr, "zerun: %s\n", error.c_str());
    return 2;
  }
  if ((autoSpeed || o_.rx.centerAuto) && !band_) {
    if (const std::optional<int> ended = ChooseSignal()) return ended;
  }
  if (band_ && zer_) {
    std::fprintf(stderr,
                 "zerun: --band reads WAV files: a recording file holds one signal's baseband\n");
    return 2;
  }
  if (band_) {
    if (const std::optional<int> ended = SetUpBand()) return ended;
  }
  // The speed the file plays at: a recording's header names it.
  speed_ = station_.Snapshot().speed;
  if (zer_) {
    const auto info = ReadZerHeaderInfo(input_);
    if (info && info->speedSel >= 0) speed_ = Derive(info->speedSel, speed_.turboDiv == 2);
  }
  block_bytes_ = zer_ ? speed_.decimBlockLen * static_cast<long long>(kZerBytesPerSample)
                      : speed_.blockLen * 2LL;
  view_.CollectWaterfall(o_.waterfallOption->count() > 0);
  ShowProgress();
  return std::nullopt;
}

std::optional<int> DecodeRun::ChooseSignal() {
  // The signal's speed and centre come first: the band monitor reads the
  // file through, and the one it read the most text of is decoded.
  if (zer_ && o_.rx.centerAuto) {
    std::fprintf(stderr,
                 "zerun: a recording file keeps the centre it was recorded at: leave out "
                 "--center auto\n");
    return 2;
  }
  if (!zer_ && !DecodeAtFoundSignal(input_, o_.rx, station_)) return 1;
  // The search looked at Normal signals only; one in Turbo Mode is still
  // beyond the alternate decoder.
  if (o_.rx.decoder == static_cast<int>(Decoder::kAlternate) && station_.Snapshot().turboDiv == 2) {
    std::fprintf(stderr,
                 "zerun: --decoder alternate reads Normal speed without Turbo: the signal found "
                 "is in Turbo Mode (--decoder native or sequence reads it)\n");
    return 1;
  }
  return std::nullopt;
}

std::optional<int> DecodeRun::SetUpBand() {
  std::string error;
  if (!report_.Open(&error)) {
    std::fprintf(stderr, "zerun: %s\n", error.c_str());
    return 1;
  }
  station_.SetBandMonitor(band_);
  // Pieces go out in time order once the file is read; found and gone
  // now.
  view_.OnBandNews([this](const BandNews& n) {
    if (n.kind == BandNews::kText) {
      pieces_.push_back(n);
      pictures_.BandNews(n);
    } else {
      report_.Take(n, DialOf(station_.Snapshot()));
    }
  });
  return std::nullopt;
}

void DecodeRun::ShowProgress() {
  // On a terminal: blocks done against the blocks the file holds.
  if (!tty_) return;
  const long long total =
      std::max(1LL, (FileSize(input_) - (zer_ ? kZerHeaderLen : kWavHeaderLen)) / block_bytes_);
  view_.OnBlock([this, total, shown = -1](uint64_t blocks) mutable {
    const int pct = static_cast<int>(std::min<long long>(100, 100LL * blocks / total));
    if (pct != shown) {
      shown = pct;
      std::fprintf(stderr, "\rdecoding %s: %3d%%", input_.c_str(), pct);
      std::fflush(stderr);
    }
  });
}

std::optional<int> DecodeRun::Play() {
  // A file refused gets one line: the reason, or what the file is.
  view_.HoldWarnings();
  // The file is read on this thread in a plain loop, with no hand-offs.
  if (!station_.BeginPlayback(input_, StationController::PlaybackThreads::kCaller)) {
    const std::string said = DescribeUnplayableFile(input_, zer_);
    view_.ReleaseWarnings(said.empty());
    if (!said.empty()) std::fprintf(stderr, "%s\n", said.c_str());
    return 1;
  }
  view_.ReleaseWarnings(true);
  if (o_.rx.recordZerOption->count() > 0) {
    station_.SetupRecording(RecordingKind::kZer, o_.rx.recordZer,
                            StationController::RecordingName::kAsGiven);
    if (station_.Snapshot().zerFileName.empty()) {
      station_.Standby();
      return 1;
    }
    station_.SetRecording(RecordingKind::kZer, true);
  }
  station_.RunPlayback([this] { return signals_.Requested(); });
  station_.Quit();
  if (tty_) std::fprintf(stderr, "\r\033[K");
  return std::nullopt;
}

void DecodeRun::ReportBand() {
  std::stable_sort(pieces_.begin(), pieces_.end(),
                   [](const BandNews& a, const BandNews& b) { return a.t < b.t; });
  const StationSnapshot s = station_.Snapshot();
  if (o_.spot.json) {
    // The spots a live run would report: each callsign once in five
    // minutes of the file.
    for (const Spot& spot : SpotsOfPieces(pieces_, s.dialHz, s.dialSideband))
      std::printf("%s\n", SpotJson(spot, false).c_str());
    std::fflush(stdout);
  } else {
    const DialInfo dial = DialOf(s);
    for (const BandNews& n : pieces_) report_.Take(n, dial);
  }
  read_nothing_ = pieces_.empty();
  if (pieces_.empty() && !signals_.Requested() && Seconds() > 0) {
    std::fprintf(stderr,
                 "zerun: no signal of the mode was read between %.0f and %.0f Hz in %.0f s of "
                 "audio\n",
                 band_->fromHz, band_->toHz, Seconds());
  }
}

void DecodeRun::Report() {
  if (band_) ReportBand();
  std::string decoded;
  for (const std::string& line : band_ ? std::vector<std::string>{} : view_.Transcript()) {
    std::printf("%s\n", line.c_str());
    decoded += line;
  }
  std::fflush(stdout);

  // Where the sequence decoder found the signal, which may be off tune.
  const StationSnapshot after = station_.Snapshot();
  if (after.decoder == Decoder::kSequence && after.signalLocked) {
    const double steps = (after.signalCentreHz - after.rxCenterHz) / ToneStepHz(after.speed);
    std::fprintf(
        stderr,
        "zerun: the signal's centre tone is at %.2f Hz, %+.1f tone steps from --center %.2f%s\n",
        after.signalCentreHz, steps, after.rxCenterHz,
        after.signalDrift.empty() ? "" : (", " + after.signalDrift).c_str());
  }
  if (!band_ && !signals_.Requested() && view_.Blocks() > 0) JudgeWhatWasRead(decoded);
}

void DecodeRun::JudgeWhatWasRead(const std::string& decoded) {
  // Nothing decoded is not a silent success: say what the file holds.
  // Text too short or too full of signs to tell from noise by itself is
  // weighed against what the file holds first.
  const StationSnapshot played = station_.Snapshot();
  if (!NothingDecoded(decoded, Seconds(), CharSeconds(speed_), played.squelch)) return;
  // A pipe cannot be read again, and a recording holds one signal's
  // baseband: only a regular WAV file gets the survey.
  struct stat sb;
  const bool regular = !zer_ && ::stat(input_.c_str(), &sb) == 0 && S_ISREG(sb.st_mode);
  if (tty_ && regular) std::fprintf(stderr, "looking at what the file holds...");
  const FileSurvey f = regular ? SurveyWavFile(input_, played) : FileSurvey{};
  if (tty_) std::fprintf(stderr, "\r\033[K");
  // With nothing to weigh them against, one or two characters get the
  // benefit of the doubt.
  const auto count = std::count_if(decoded.begin(), decoded.end(), [](char c) { return c != ' '; });
  const bool judged = regular ? !ReadAsPlayed(f, played) : count == 0 || count >= 3;
  if (!judged) return;
  read_nothing_ = true;
  char span[64];
  std::snprintf(span, sizeof span, " from %.0f s of %s", Seconds(),
                zer_ ? "the recording" : "audio");
  std::fprintf(stderr, "zerun: %s\n", NothingDecodedMessage(decoded, span, played).c_str());
  for (const std::string& line : NothingDecodedHint(f, input_, played))
    std::fprintf(stderr, "zerun: %s\n", line.c_str());
}

int DecodeRun::Status() {
  int status = 0;
  std::string error;
  if (o_.waterfallOption->count() > 0) {
    const std::string name = input_.substr(input_.rfind('/') + 1);
    if (!pictures_.SaveWholeRun(o_.waterfall, name, &error)) {
      std::fprintf(stderr, "zerun: %s\n", error.c_str());
      status = 1;
    }
  }
  if (!report_.LogOk()) status = 1;
  const StationSnapshot s = station_.Snapshot();
  if (s.zerWriteErrors > 0) {
    std::fprintf(stderr, "zerun: errors occurred while writing the recording file\n");
    status = 1;
  }
  if (read_nothing_ && status == 0) status = 1;
  if (signals_.Requested()) {
    std::fprintf(stderr, "zerun: interrupted\n");
    return 130;
  }
  if (zer_ ? s.zerRecordsRead == 0 : s.blocksCompleted == 0) {
    // Nothing was decoded because there was nothing to decode: say so
    // rather than print an empty transcript as a success.
    if (zer_) {
      std::fprintf(stderr,
                   "zerun: %s : no records to decode (fewer than one record of %lld bytes)\n",
                   input_.c_str(), block_bytes_);
    } else {
      std::fprintf(stderr, "zerun: %s : no samples to decode (fewer than one block of %d)\n",
                   input_.c_str(), speed_.blockLen);
    }
    status = 1;
  }
  return status;
}

int RunDecode(const DecodeOptions& o, int& argc, char** argv) {
  const std::string mistake = DecodeOptionsMistake(o);
  if (!mistake.empty()) {
    return UsageError("decode", mistake);
  }
  return DecodeRun(o, argc, argv).Run();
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
