// What a WAV file holds, for a user whose reading of it gave next to
// nothing. The band monitor reads the file through at every speed, with and
// without Turbo Mode, on both sidebands; the signal whose text scores best as
// operating text is then played once more, as the user would play it, at
// the settings the monitor heard it at, and those settings are given only
// when that reading too scores as operating text. Where no signal of the mode
// reads, a survey of the spectrum tells the strongest narrow-band signal.
// The command line prints the result, the window offers to play the file
// again at those settings.
//
// SurveyWavFile runs on the calling thread (any thread, several at once) and
// reads the file through a receive chain of its own in a plain loop. It takes
// a few seconds for a file of minutes, about a minute for an hour.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

#include "core/speed_params.h"
#include "core/survey_result.h"

namespace zerun {

// True when the decoded text of seconds of audio is next to nothing: no
// character, or characters that do not score as operating text
// (rx/text_score.h) and come as a decoder reading noise gives them: a
// steady stream, or, past the squelch, a few. A short clean text such as
// "CQ K", or a burst of signs from a strong signal on an otherwise quiet
// file, is text. charSeconds: the time of one character at the speed read.
bool NothingDecoded(const std::string& text, double seconds, double charSeconds, bool squelch);
// The time of one character (two symbols) at a speed.
double CharSeconds(const SpeedParams& speed);

struct StationSnapshot;

struct FileSurvey {
  bool read = false;     // the file could be opened as a WAV file
  bool stopped = false;  // the stop flag was raised before the end
  // The strongest narrow-band signal (signal.found).
  SurveyResult signal;
  // A signal of the mode that reads: the speed, Turbo Mode, sideband and
  // centre (Hz, to 0.01 Hz) at which the band monitor heard it, its SNR in
  // 2500 Hz, and whether the station's own decoder reads it there
  // (decodes), or only the sequence decoder does (sequenceOnly).
  bool heard = false;
  bool decodes = false;
  bool sequenceOnly = false;
  int speedSel = 0;
  bool turbo = false;
  bool lsb = false;
  float centerHz = 0.0f;
  double snrDb = 0.0;
  size_t chars = 0;  // characters (blanks not counted) the replay read
  int others = 0;    // further signals of the mode read in the file
  // A signal of the mode heard within reach of the centre used, at other
  // settings than those used.
  bool otherNearUsed = false;
  // The SNR in 2500 Hz of what stands above the noise within reach of the
  // centre used (the sequence decoder's: 9 tone steps either way).
  double usedSnrDb = -99.0;
};

// Surveys the WAV file at path for a station that read it as used. stop,
// when given, is looked at between blocks: raised, the survey ends early
// with stopped set.
FileSurvey SurveyWavFile(const std::string& path, const StationSnapshot& used,
                         const std::atomic<bool>* stop = nullptr);

// Whether the survey's signal of the mode reads at the settings used: the
// same speed, Turbo Mode and sideband, its centre within a tone step.
bool AtSettingsUsed(const FileSurvey& f, const StationSnapshot& used);
// Whether what the station read at the settings used was the file's signal
// after all, for text too short or too full of signs to tell by itself: the
// signal of the mode that reads best reads there with the decoder used; or
// no signal of the mode is heard near the centre at other settings, and a
// strong signal (10 dB SNR in 2500 Hz and more) stands within reach of it.
bool ReadAsPlayed(const FileSurvey& f, const StationSnapshot& used);

}  // namespace zerun
