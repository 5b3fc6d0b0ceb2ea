// What the station shows and asks, as the engine sees it.
//
// The station controller and the receive workers never touch a control; they
// call this interface, on the window thread only. The desktop window
// implements it with widgets, the command-line tools with a terminal, the
// tests with a recorder. Display-only calls have empty defaults, so a view
// implements what it shows.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/band_news.h"
#include "core/spot_values.h"
#include "core/waterfall_bitmap.h"

namespace zerun {

enum class RecLed { kWav, kZer };

enum class FileDialog {
  kOpenWav,  // "Select the WAV file that you want to decode"
  kOpenZer,  // "Select the file that contains the ZER data"
  kSaveZer,  // "Select the file where you want to save the ZER data"
  kSaveWav,  // "Select the WAV file where you want to save the incoming audio"
  kOpenBeacon,
  kSavePicture,  // "Save Waterfall Picture...": a PNG or JPEG file
};

class StationView {
 public:
  virtual ~StationView() = default;

  // The program's warning box, caption "Zerun". Returns when dismissed.
  virtual void ShowWarning(const std::string& text) = 0;
  // A warning box with a caption of its own and no owner window
  // ("Audio input error", "Audio output error").
  virtual void ShowError(const std::string& caption, const std::string& text) = 0;

  // Decoded-text screen: row (0..9) now shows text.
  virtual void ShowRow(int row, const std::string& text) = 0;
  // Row 0 is about to leave the top of the screen (the screen scrolls up).
  virtual void RowScrolledOff(const std::string& /*text*/) {}
  virtual void SetCaptureShown(bool /*shown*/) {}

  // Waterfall and its labels.
  virtual void SetWaterfallShown(bool /*shown*/) {}
  virtual void RepaintWaterfall(const WaterfallBitmap& /*bitmap*/) {}
  // The processing thread drew a new top line (the picture has scrolled).
  virtual void WaterfallLineDrawn(const WaterfallBitmap& bitmap) { RepaintWaterfall(bitmap); }
  virtual void SetRangeText(const std::string& /*text*/) {}
  virtual void SetPeakCaption(const std::string& /*text*/) {}  // "Current peak" or empty
  virtual void SetPeakText(const std::string& /*text*/) {}     // the peak frequency

  // Level meter: position 0..1000 and bar colour.
  virtual void SetLevel(int /*position*/, Rgb /*colour*/) {}

  // Indicators of the main window.
  virtual void SetSpeedTag(const std::string& /*tag*/) {}
  virtual void SetDistortionLabel(const std::string& /*text*/) {}
  virtual void SetRecLedsShown(bool /*shown*/) {}
  virtual void SetRecLed(RecLed /*led*/, bool /*on*/) {}
  virtual void SetOpButton(int /*opState*/) {}
  virtual void SetTxIndicator(bool /*on*/) {}

  // The transmit text area.
  virtual void SetInAreaText(const std::string& /*text*/) {}
  // The "Beacon Text from File" entry's check mark.
  virtual void SetBeaconChecked(bool /*checked*/) {}
  // The "Tx Port" menu: the entry of txPort checked; "Ampl. and phase
  // compensation..." and the serial format and speed entries enabled or not.
  virtual void SetTxPortEntries(int /*txPort*/, bool /*adjustEnabled*/, bool /*serialEnabled*/) {}

  // File dialogs; nullopt when cancelled.
  virtual std::optional<std::string> AskFileName(FileDialog /*dialog*/) { return std::nullopt; }

  // The band monitor's news since the last call, in time order.
  virtual void ShowBandNews(const std::vector<BandNews>& /*news*/) {}
  // Spotting: a spot went to the reporter (a callsign spotted less than
  // five minutes before does not); a send failed for a new reason, and
  // reception goes on.
  virtual void SpotReported(const Spot& /*spot*/) {}
  virtual void SpotFailed(const std::string& /*why*/) {}

  // The station cannot go on (no sound input): close the main window.
  virtual void CloseMainWindow() {}
};

}  // namespace zerun
