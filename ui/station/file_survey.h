// What a WAV file holds, for a user whose reading of it gave next to
// nothing: a survey of its spectrum finds the strongest narrow-band signal,
// and trial decodes of a stretch of it at every speed, with and without
// Turbo Mode, on both sidebands, find the settings at which that signal
// reads. The command line prints the result, the window offers to play the
// file again at those settings.
//
// SurveyWavFile runs whole stations of its own, each with a window thread of
// its own, on the calling thread: any thread, and several at once. It takes
// a few seconds for a file of minutes, up to a minute for an hour.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

#include "rx/signal_survey.h"

namespace zerun {

// True when the decoded text (blanks not counted) from seconds of audio is
// next to nothing: fewer than three characters and one more for every ten
// minutes, or mostly signs rather than letters and digits, as noise decodes
// (noise gives any of the 64 codes, of which 36 are letters and digits).
bool NothingDecoded(const std::string& text, double seconds);

struct FileSurvey {
  bool read = false;     // the file could be opened as a WAV file
  bool stopped = false;  // the stop flag was raised before the end
  SurveyResult signal;   // the strongest narrow-band signal (signal.found)
  // The settings at which the signal reads best, when one does: the speed,
  // Turbo Mode, sideband and the receive centre (Hz, to 0.01 Hz), and how
  // many characters (blanks not counted) the trial of trialSeconds read.
  bool decodes = false;
  int speedSel = 0;
  bool turbo = false;
  bool lsb = false;
  float centerHz = 0.0f;
  size_t chars = 0;
  double trialSeconds = 0.0;
};

// Surveys the WAV file at path. stop, when given, is looked at between
// blocks: raised, the survey ends early with stopped set.
FileSurvey SurveyWavFile(const std::string& path, const std::atomic<bool>* stop = nullptr);

}  // namespace zerun
