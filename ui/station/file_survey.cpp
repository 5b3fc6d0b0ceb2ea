#include "ui/station/file_survey.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/speed_params.h"
#include "core/window_thread.h"
#include "io/wav_file.h"
#include "ui/station/station_controller.h"

namespace zerun {
namespace {

// Seconds of audio that each trial decodes: long enough for a few characters
// at Slow, short enough that twelve trials of an hour-long file stay quick.
constexpr double kTrialSeconds = 30 * 60;

// A view that keeps the decoded text and shows nothing.
class TextView : public StationView {
 public:
  void ShowWarning(const std::string&) override {}
  void ShowError(const std::string&, const std::string&) override {}
  void ShowRow(int row, const std::string& text) override { rows_[row] = text; }
  void RowScrolledOff(const std::string& text) override { gone_ += text; }
  void WaterfallLineDrawn(const WaterfallBitmap&) override { ++lines; }
  void SetPeakText(const std::string& text) override {
    if (!text.empty()) peaks.push_back(std::atof(text.c_str()));
  }
  std::vector<double> peaks;  // the peak frequency of every block, Hz
  std::string Text() const {
    std::string t = gone_;
    for (const auto& r : rows_) t += r;
    return t;
  }
  long lines = 0;

 private:
  std::string rows_[10];
  std::string gone_;
};

struct Trial {
  int speed;
  bool turbo, lsb;
  size_t chars = 0;     // characters decoded, blanks not counted
  size_t textlike = 0;  // of them letters and digits
  double dwell = 0.0;   // median time the peak stays on one tone, in tones of this trial
};

// The median length of the runs of blocks whose peak stays within half a tone
// step, against the tone length of the trial's speed and Turbo Mode: near 1
// when they fit, near 2 for a signal of twice the tone length.
double Dwell(const std::vector<double>& peaks, const SpeedParams& p) {
  const double halfStep = 1.5 * p.binWidthHz;
  std::vector<int> runs;
  int run = 1;
  for (size_t i = 1; i < peaks.size(); ++i) {
    if (std::fabs(peaks[i] - peaks[i - 1]) <= halfStep) {
      ++run;
    } else {
      if (run >= 4) runs.push_back(run);
      run = 1;
    }
  }
  if (runs.empty()) return 0.0;
  std::nth_element(runs.begin(), runs.begin() + runs.size() / 2, runs.end());
  return static_cast<double>(runs[runs.size() / 2]) / p.peakHistLen;
}

bool Raised(const std::atomic<bool>* stop) {
  return stop && stop->load();
}

// Decodes the first kTrialSeconds of the file with one set of options.
void RunTrial(const std::string& path, float centerHz, const std::atomic<bool>* stop, Trial& t) {
  WindowThread window;
  TextView view;
  StationController station(window, view, StationOptions{"/dev/null"});
  if (station.Failed()) return;
  station.TuneTo({t.speed, t.turbo, t.lsb, centerHz});
  station.SetShowPeaks(true);
  if (!station.BeginPlayback(path)) return;
  const long maxLines =
      static_cast<long>(kTrialSeconds * kSampleRate / Derive(t.speed, t.turbo).blockLen);
  station.StartPlayback();
  window.RunUntil([&] {
    station.EndFinishedPlayback();
    return !station.Receiving() || view.lines >= maxLines || Raised(stop);
  });
  station.Quit();
  for (unsigned char c : view.Text()) {
    if (c == ' ') continue;
    ++t.chars;
    if (std::isalnum(c)) ++t.textlike;
  }
  t.dwell = Dwell(view.peaks, Derive(t.speed, t.turbo));
}

// Of two trials that differ only in Turbo Mode and decode alike, the one
// whose tone length fits what the peak does.
bool FitsBetter(const Trial& a, const Trial& b) {
  auto misfit = [](const Trial& t) { return t.dwell > 0 ? std::fabs(std::log2(t.dwell)) : 9.0; };
  return misfit(a) < misfit(b);
}

}  // namespace

bool NothingDecoded(const std::string& text, double seconds) {
  size_t count = 0, textlike = 0;
  for (unsigned char c : text) {
    if (c == ' ') continue;
    ++count;
    if (std::isalnum(c)) ++textlike;
  }
  return static_cast<double>(count) < 3.0 + seconds / 600.0 || textlike * 10 < count * 7;
}

FileSurvey SurveyWavFile(const std::string& path, const std::atomic<bool>* stop) {
  FileSurvey out;
  SignalSurvey survey;
  {
    WavReader reader;
    std::string message;
    if (reader.WavOpenRead(path, &message) != 0) return out;
    std::vector<int16_t> block(kMaxBlockLen);  // the largest block the reader takes
    while (reader.ReadBlock(block.data(), static_cast<int>(block.size()))) {
      survey.Add(block.data(), static_cast<int>(block.size()));
      if (Raised(stop)) break;
    }
  }
  out.read = true;
  out.signal = survey.Result();
  out.stopped = Raised(stop);
  if (!out.signal.found || out.stopped) return out;

  // The speed, Turbo Mode and sideband at which it decodes best: most
  // characters, nearly all of them letters and digits (noise decodes to any
  // of the 64 codes, of which 36 are letters and digits).
  const float center = static_cast<float>(std::round(out.signal.peakHz * 100.0) / 100.0);
  const Trial* best = nullptr;
  std::vector<Trial> trials;
  for (int speed : {kFast, kNormal, kSlow}) {
    for (bool turbo : {false, true}) {
      for (bool lsb : {false, true}) trials.push_back(Trial{speed, turbo, lsb});
    }
  }
  for (Trial& t : trials) {
    RunTrial(path, center, stop, t);
    if (Raised(stop)) {
      out.stopped = true;
      return out;
    }
    if (t.chars < 3 || t.textlike * 10 < t.chars * 8) continue;
    const bool turboTwin = best && best->speed == t.speed && best->lsb == t.lsb &&
                           best->chars == t.chars && FitsBetter(t, *best);
    if (!best || t.chars > best->chars || turboTwin) best = &t;
  }
  if (!best) return out;
  out.decodes = true;
  out.speedSel = best->speed;
  out.turbo = best->turbo;
  out.lsb = best->lsb;
  out.centerHz = center;
  out.chars = best->chars;
  out.trialSeconds =
      std::min(kTrialSeconds, out.signal.frames * 0.5 * SignalSurvey::kFrame / kSampleRate);
  return out;
}

}  // namespace zerun
