// TMainForm: the station's main window. A borderless 610 x 398 window cut
// to the shape of its skin, with the decoded-text rows, the entry area, the
// level bar, the waterfall, the state buttons, the clock and the Options
// menu. It implements the StationView and drives the station only through
// the StationController's commands; it owns the controller and the dialogs.
//
// Window thread only. Workers reach the view through WindowThread's
// synchronised calls, which this window serves from its event loop; a
// warning raised inside such a call is queued and shown once the call has
// returned, so no message box ever runs inside the queue's processing or
// holds a worker waiting.
//
// The controls and menu entries keep the station's own names, which read
// oddly to a newcomer; below the window they have plain names:
//   OutR1..OutR10   the ten rows of decoded text (OutR[0..9])
//   InArea          the entry area: the text to send
//   LCPeak, LFPeak  the "Current peak" caption and the peak frequency
//   LRange          the displayed range of the waterfall; WFall the waterfall
//   LSpeed          the speed tag ("ZN ", "ZFT"...); LCapt "Capture" shown
//   LGrendo, "Grendoizer Mode", GrendoModeClick
//                   the distortion (hard-limiting) effect: SetDistortion
//   "Belko Decoder", BelkoDecoderClick
//                   the alternate decoder: SelectDecoder(Decoder::kAlternate)
//   TMode           Turbo Mode; RxButt, PauseButt ("StdBy"), TxButt the
//                   operating states: StartReceive, Standby, StartTransmit
//   WavRecLed, ZerRecLed
//                   the recording switches: SetRecording(kind, on)
//   "Corvan Format" the tone generator's command format: SerialFormat
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/station_view.h"
#include "core/window_thread.h"
#include "io/sound_backend.h"
#include "station/station_controller.h"
#include "ui/settings_store.h"

class QAction;
class QActionGroup;
class QButtonGroup;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QTimer;
class QToolButton;

namespace zerun {

class PlaybackSurvey;
class StationController;
class TAboutBox;
class TAdvanceBar;
class TAutoLed;
class TBandForm;
class TBMShapedForm;
class TCFreqsForm;
class TCTrigForm;
class TCalibForm;
class TDRLabel;
class TMultAskForm;
class TWFall;
struct BandRow;
struct FileSurvey;
class WindowPicture;

// A transparent patch of the skin that acts as a button (the minimise and
// quit pictures are part of the skin): a left click or double click runs
// onClick.
class HotSpot : public QWidget {
 public:
  explicit HotSpot(QWidget* parent);
  std::function<void()> onClick;

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
};

struct MainFormOptions {
  QString settingsPath;               // empty: the user's configuration folder
  std::string logPath = "Zerun.log";  // the capture log
  bool openSoundInput = true;         // open the chosen sound input for Rx
};

class TMainForm : public QWidget, public StationView {
 public:
  explicit TMainForm(WindowThread& window, MainFormOptions options = {});
  ~TMainForm() override;
  TMainForm(const TMainForm&) = delete;
  TMainForm& operator=(const TMainForm&) = delete;

  StationController& Station() { return *station_; }
  bool Failed() const;
  const SettingsStore& Settings() const { return store_; }

  // ---- StationView ----
  void ShowWarning(const std::string& text) override;
  void ShowError(const std::string& caption, const std::string& text) override;
  void ShowRow(int row, const std::string& text) override;
  void RowScrolledOff(const std::string& text) override;
  void SetCaptureShown(bool shown) override;
  void SetWaterfallShown(bool shown) override;
  void RepaintWaterfall(const WaterfallBitmap& bitmap) override;
  void WaterfallLineDrawn(const WaterfallBitmap& bitmap) override;
  void SetRangeText(const std::string& text) override;
  void SetPeakCaption(const std::string& text) override;
  void SetPeakText(const std::string& text) override;
  void SetLevel(int position, Rgb colour) override;
  void SetSpeedTag(const std::string& tag) override;
  void SetDistortionLabel(const std::string& text) override;
  void SetRecLedsShown(bool shown) override;
  void SetRecLed(RecLed led, bool on) override;
  void SetOpButton(int opState) override;
  void SetTxIndicator(bool on) override;
  void SetInAreaText(const std::string& text) override;
  void SetBeaconChecked(bool checked) override;
  void SetTxPortEntries(int txPort, bool adjustEnabled, bool serialEnabled) override;
  std::optional<std::string> AskFileName(FileDialog dialog) override;
  void ShowBandNews(const std::vector<BandNews>& news) override;
  void CloseMainWindow() override;

  // ---- the window's handlers: each a one-line adapter onto a verb of the
  // station; a toggle is read from the station here ----
  void RxButtClick();
  void PauseButtClick();
  void TxButtClick();
  void SpSlowClick();
  void SpNormalClick();
  void SpFastClick();
  void TModeClick(bool checked);
  void RxUSBClick();
  void RxLSBClick();
  void TxUSBClick();
  void TxLSBClick();
  void NativeDecoderClick();
  void BelkoDecoderClick();
  void SequenceDecoderClick();
  void ShowPkClick(bool checked);
  void GrendoModeClick();
  void CarrierNotchClick(bool checked);
  void SquelchClick(bool checked);
  void TxPortClick(int port);
  void Speed9k6Click();
  void Speed19k2Click();
  void NativeFormatClick();
  void CorvanFormatClick();
  void WavRecLedClick();
  void ZerRecLedClick();
  void WFallMouseDown(int x);
  void MinButtClick();
  void QuitButtClick();
  void HourTimerTimer();
  void AboutClick();
  void OptionsMouseDown();
  void SelInputClick();
  void RigControlClick();
  // The "Spotting..." dialog; OK keeps its settings and starts or stops
  // reporting (main_form_spots.cpp).
  void SpottingClick();
  // The "Log Contact..." dialog, prefilled from the Band Activity row
  // selected (or the one heard last) and the dial (main_form_log.cpp).
  void LogContactClick();
  // How reporting goes: spots sent since the start, the last error.
  SpotStatus Spotting() const;
  // Opens the band window (or brings it to the front).
  void BandActivityClick();
  // A double-click on a signal of the band window: the station receives it
  // (its centre, speed, Turbo Mode and sideband; the decoder stays) where it
  // was heard: on the live input, or by playing its WAV file again. A live
  // reception, or that file playing, goes on retuned (from the file's start
  // when the speed changes). Refused while transmitting.
  void TuneToBandSignal(const BandRow& row);
  // Saves the waterfall since reception started as a picture with scales,
  // caption and the decoded text, under a name asked for.
  void SaveWaterfallPictureClick();
  // The idle handler: the focus back to the entry area, and the end of a
  // played file brought to standby.
  void AppIdle();
  // Starts playing a WAV or recording file, as the two open commands do.
  void PlayFile(const QString& path);

  // Sets the menu's check marks and enabled entries from the station.
  void ApplyMenuState();

  // ---- for tests ----
  // Replaces the file dialogs; returns the chosen path or nothing.
  std::function<std::optional<std::string>(FileDialog)> fileAsker;
  // Replaces showing a message box (the box is still queued and shown after
  // the call that raised it has returned).
  std::function<void(const QString& caption, const QString& text)> boxShower;
  // Replaces asking a yes-or-no question; returns the answer.
  std::function<bool(const QString& text)> questionAsker;
  // The survey that runs after a WAV playback that read next to nothing
  // (null: none has run).
  const PlaybackSurvey* Survey() const { return survey_.get(); }

  // The controls, named as the station's commands know them.
  TBMShapedForm* BMS;
  HotSpot* MinButt;
  HotSpot* QuitButt;
  TDRLabel* Options;
  TDRLabel* About;
  TDRLabel* LClock;
  TAutoLed* TxLed;
  TDRLabel* LTxLed;
  TDRLabel* LGrendo;
  QLabel* WavRecLed;
  QLabel* ZerRecLed;
  TDRLabel* LCapt;
  TAdvanceBar* LevelBar;
  std::array<TDRLabel*, 10> OutR;
  QPlainTextEdit* InArea;
  TDRLabel* LSpeed;
  TDRLabel* LRange;
  QToolButton* RxButt;
  QToolButton* PauseButt;
  QToolButton* TxButt;
  TDRLabel* LCPeak;
  TDRLabel* LFPeak;
  TWFall* WFall;
  QTimer* HourTimer;
  QTimer* IdleTimer;
  QMenu* OpMenu;

  TAboutBox* AboutBox;
  TCalibForm* CalibForm;
  TCFreqsForm* CFreqsForm;
  TCTrigForm* CTrigForm;
  TMultAskForm* MultAskForm;
  TBandForm* BandForm;

  // Menu entries.
  QAction *SelInputAction, *RigControlAction, *SpottingAction, *LogContactAction, *WavFileOpen,
      *ZerFileOpen, *SetupZerSave, *SetupWavSave, *SaveWfPicture;
  QAction *CFreqs, *SpSlow, *SpNormal, *SpFast;
  QAction *LPT1, *LPT2, *COM1, *COM2, *COM3, *AudioOut, *Adjust;
  QAction *Speed9k6, *Speed19k2, *NativeFormat, *CorvanFormat;
  QAction *TxShiftMulFactor1, *TMode, *TxLSB, *TxUSB, *RxLSB, *RxUSB;
  QAction *NativeDecoderAction, *BelkoDecoderAction, *BelkoDecoderKey, *SequenceDecoderAction;
  QAction *ShowPkAction, *GrendoModeAction, *CTrig, *BeaconFF;
  QAction *CarrierNotchAction, *SquelchAction, *BandActivityAction;

 protected:
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void BuildControls();
  void BuildMenu();
  void LoadSettings();
  bool SaveSettings();
  void ApplyAudioChoice();
  void CFreqsClick();
  void AdjustClick();
  void TxShiftMulFactor1Click();
  void CTrigClick();
  void BeaconFileOpenClick();
  void RecSwitchClick(RecordingKind kind);
  void PostBox(const QString& caption, const QString& text, bool owned);
  void ShowPendingBoxes();
  void ShowBoxNow(const QString& caption, const QString& text, bool owned);
  bool InAreaKey(QKeyEvent* e);
  void InAreaEdited();
  bool AskYesNo(const QString& text);
  // A played WAV file has ended: when it read next to nothing, the survey
  // starts, and its result is offered (OfferReplay).
  void PlaybackEnded();
  void OfferReplay(const FileSurvey& survey, const std::string& path, const StationSnapshot& used,
                   bool decodedBlank);

  WindowThread& window_;
  MainFormOptions options_;
  SettingsStore store_;
  AudioChoice audio_;
  std::unique_ptr<StationController> station_;
  QImage wf_image_;
  std::unique_ptr<WindowPicture> picture_;
  std::map<int, std::string> band_text_;  // each band signal's text so far

  // Reporting spots (main_form_spots.cpp): the settings the station reports
  // with.
  SpotSettings spot_settings_;
  const WaterfallBitmap* wf_bitmap_ = nullptr;
  std::atomic<bool> pump_posted_{false};

  struct Box {
    QString caption, text;
    bool owned;
  };
  std::deque<Box> boxes_;
  bool boxes_scheduled_ = false;
  bool showing_box_ = false;
  bool close_pending_ = false;
  bool closed_ = false;
  bool setting_in_area_ = false;

  // The WAV file that plays, with the text on the screen when it started and
  // the rows that have scrolled off since.
  struct Playback {
    std::string path;
    std::string rowsAtStart;
    std::string scrolledOff;
  };
  std::optional<Playback> playback_;
  std::unique_ptr<PlaybackSurvey> survey_;
  bool band_form_placed_ = false;
};

}  // namespace zerun
