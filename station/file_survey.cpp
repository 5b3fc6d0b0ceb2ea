#include "station/file_survey.h"

#include <cmath>
#include <vector>

#include "core/window_thread.h"
#include "io/wav_file.h"
#include "rx/band_survey.h"
#include "rx/sequence_decoder.h"
#include "rx/text_score.h"
#include "station/station_controller.h"

namespace zerun {
namespace {

// A view that keeps the decoded text and shows nothing.
class SurveyTextView : public StationView {
 public:
  void ShowWarning(const std::string&) override {}
  void ShowError(const std::string&, const std::string&) override {}
  void ShowRow(int row, const std::string& text) override { rows_[row] = text; }
  void RowScrolledOff(const std::string& text) override { gone_ += text; }
  std::string Text() const {
    std::string t = gone_;
    for (const auto& r : rows_) t += r;
    return t;
  }

 private:
  std::string rows_[10];
  std::string gone_;
};

bool Raised(const std::atomic<bool>* stop) {
  return stop && stop->load();
}

// The file played through a station of its own at these settings with this
// decoder, as a user would play it: whether its text is next to nothing, and
// how many characters it read.
bool PlaysAsText(const std::string& path, const ChannelValues& values, Decoder decoder,
                 const std::atomic<bool>* stop, size_t* chars) {
  WindowThread window;
  SurveyTextView view;
  StationController station(window, view, StationOptions{"/dev/null"});
  if (station.Failed()) return false;
  station.SelectDecoder(decoder);
  station.TuneTo(values);
  if (!station.BeginPlayback(path)) return false;
  station.StartPlayback();
  window.RunUntil([&] {
    station.EndFinishedPlayback();
    return !station.Receiving() || Raised(stop);
  });
  station.Quit();
  const StationSnapshot s = station.Snapshot();
  const std::string text = view.Text();
  *chars = NonBlankCount(text);
  const double seconds = static_cast<double>(s.blocksCompleted) * s.speed.blockLen / kSampleRate;
  return !NothingDecoded(text, seconds, CharSeconds(s.speed), false);
}

}  // namespace

double CharSeconds(const SpeedParams& speed) {
  return 2.0 * speed.symbolTime / speed.turboDiv;
}

bool NothingDecoded(const std::string& text, double seconds, double charSeconds, bool squelch) {
  const size_t count = NonBlankCount(text);
  if (count == 0) return true;
  if (HoldsText(text)) return false;
  // Characters that score as noise: noise keeps an unsquelched decoder
  // writing a character in nearly every character's time, and the squelch
  // lets a few through. Signs from a strong signal on a quiet file come
  // alone.
  return squelch || static_cast<double>(count) * charSeconds > 0.1 * seconds;
}

namespace {
// A signal this strong (SNR in 2500 Hz) at the centre used reads there
// with any decoder at its own settings.
constexpr double kStrongSnrDb = 10.0;
// Hz either side of the centre used where a signal of the mode read at
// other settings would have given what was read there: the widest signal,
// Fast Turbo's, off tune by 8 of its steps, and then some.
constexpr double kNearHz = 100.0;
// Hz either side of the centre used within which a signal counts as the
// one read there: the sequence decoder's reach and a step more.
double UsedReach(const StationSnapshot& used) {
  return (SequenceDecoder::kSearchSteps + 1) * ToneStepHz(used.speed);
}
}  // namespace

FileSurvey SurveyWavFile(const std::string& path, const StationSnapshot& used,
                         const std::atomic<bool>* stop) {
  const Decoder decoder = used.decoder;
  FileSurvey out;
  std::string error;
  // What stands out in the spectrum, and around the centre used.
  {
    SignalSurvey survey;
    WavReader reader;
    if (reader.WavOpenRead(path, &error) != 0) return out;
    out.read = true;
    std::vector<int16_t> block(kMaxBlockLen);  // the largest block the reader takes
    while (reader.ReadBlock(block.data(), static_cast<int>(block.size()))) {
      survey.Add(block.data(), static_cast<int>(block.size()));
      if (Raised(stop)) {
        out.stopped = true;
        return out;
      }
    }
    out.signal = survey.Result();
    out.usedSnrDb = survey.SnrAround(used.rxCenterHz, UsedReach(used));
  }
  // A strong signal at the centre used is what was read there, unless the
  // band monitor hears it at other settings: only the band around the centre
  // is read then. (A clean file's rounding leaves faint copies of its
  // signal's tones across the band, which a reading of the whole band would
  // weigh for minutes.)
  BandOptions band;
  if (out.usedSnrDb >= kStrongSnrDb) {
    band.fromHz = std::max(band.fromHz, used.rxCenterHz - kNearHz);
    band.toHz = std::min(band.toHz, used.rxCenterHz + kNearHz);
  }
  const std::vector<BandSignal> heard = band.fromHz < band.toHz
                                            ? SurveyBandFile(path, band, &error, {}, stop)
                                            : std::vector<BandSignal>{};
  if (Raised(stop)) {
    out.stopped = true;
    return out;
  }
  for (const BandSignal& s : heard) {
    const bool other =
        s.speedSel != used.speedSel || s.turbo != (used.turboDiv == 2) || s.lsb != used.rxLsb;
    if (other && std::fabs(s.freqHz - used.rxCenterHz) <= UsedReach(used)) out.otherNearUsed = true;
  }
  if (!heard.empty()) {
    const BandSignal& s = heard.front();
    out.heard = true;
    out.others = static_cast<int>(heard.size()) - 1;
    out.speedSel = s.speedSel;
    out.turbo = s.turbo;
    out.lsb = s.lsb;
    out.centerHz = static_cast<float>(std::round(s.freqHz * 100.0) / 100.0);
    out.snrDb = s.snrDb;
    // The settings hold only if a plain reading there gives operating text:
    // with the decoder used, or else with the sequence decoder.
    const ChannelValues at{s.speedSel, s.turbo, s.lsb, out.centerHz};
    std::vector<Decoder> tries{decoder};
    if (decoder != Decoder::kSequence) tries.push_back(Decoder::kSequence);
    for (Decoder d : tries) {
      const bool reads = PlaysAsText(path, at, d, stop, &out.chars);
      if (Raised(stop)) {
        out.stopped = true;
        return out;
      }
      if (reads) {
        out.decodes = true;
        out.sequenceOnly = d != decoder;
        break;
      }
    }
  }
  return out;
}

bool AtSettingsUsed(const FileSurvey& f, const StationSnapshot& used) {
  return f.heard && f.speedSel == used.speedSel && f.turbo == (used.turboDiv == 2) &&
         f.lsb == used.rxLsb && std::fabs(f.centerHz - used.rxCenterHz) < ToneStepHz(used.speed);
}

bool ReadAsPlayed(const FileSurvey& f, const StationSnapshot& used) {
  if (!f.read) return false;
  if (AtSettingsUsed(f, used) && f.decodes && !f.sequenceOnly) return true;
  return !f.otherNearUsed && f.usedSnrDb >= kStrongSnrDb;
}

}  // namespace zerun
