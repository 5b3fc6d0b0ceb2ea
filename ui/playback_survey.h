// After a WAV playback that read next to nothing: the file survey
// (station/file_survey.h) runs on a worker thread while a progress box
// says so and offers Cancel, and its result becomes what the window tells
// the user, with an offer to play the file again at the settings at which
// its signal reads.
#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "station/file_survey.h"

class QProgressDialog;
class QWidget;

namespace zerun {

struct StationSnapshot;

// What the window says after the survey, and what it offers.
struct SurveyAdvice {
  QString text;             // the whole message; a question when offer is set
  bool offer = false;       // play the file again at the survey's settings
  bool squelchOff = false;  // ... with the squelch off
  bool sequence = false;    // ... with the sequence decoder
};

// used: the station as it played the file; decodedBlank: the playback showed
// no character at all.
SurveyAdvice AdviceFor(const FileSurvey& survey, const QString& fileName,
                       const StationSnapshot& used, bool decodedBlank);

// The speed, Turbo Mode, sideband and centre as the menu names them:
// "Fast, Turbo Mode, Rx LSB, centre 1234.50 Hz".
QString SettingsText(int speedSel, bool turbo, bool lsb, double centerHz);

// One survey on a worker, for a playback read as used. done runs on the window thread with the
// result, unless the survey was cancelled or this object is destroyed first. Window thread.
class PlaybackSurvey {
 public:
  PlaybackSurvey(QWidget* parent, const std::string& path, const QString& fileName,
                 const StationSnapshot& used, std::function<void(const FileSurvey&)> done);
  // Stops the worker at its next block and waits for it.
  ~PlaybackSurvey();
  PlaybackSurvey(const PlaybackSurvey&) = delete;
  PlaybackSurvey& operator=(const PlaybackSurvey&) = delete;

  bool Running() const { return !finished_.load(); }
  QProgressDialog* Progress;

 private:
  std::atomic<bool> stop_{false};
  std::atomic<bool> finished_{false};
  std::thread worker_;
};

}  // namespace zerun
