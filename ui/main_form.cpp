#include "ui/main_form.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTime>
#include <QTimer>
#include <QToolButton>

#include "controls/advance_bar.h"
#include "controls/auto_led.h"
#include "controls/bm_shaped_form.h"
#include "controls/dr_label.h"
#include "controls/wfall.h"
#include "station/station_controller.h"
#include "ui/about_box.h"
#include "ui/audio_select_form.h"
#include "ui/band_form.h"
#include "ui/calib_form.h"
#include "ui/cfreqs_form.h"
#include "ui/ctrig_form.h"
#include "ui/fonts.h"
#include "ui/mult_ask_form.h"
#include "ui/playback_survey.h"
#include "ui/rig_form.h"
#include "ui/settings_record.h"
#include "ui/skin_pictures.h"
#include "ui/waterfall_image.h"
#include "ui/window_picture.h"

namespace zerun {

HotSpot::HotSpot(QWidget* parent) : QWidget(parent) {
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_NoSystemBackground);
}

void HotSpot::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onClick) {
    onClick();
  }
}

void HotSpot::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && onClick) onClick();
}

namespace {

const QColor kNavy(0, 0, 128);
const QColor kInk(49, 55, 111);
const QColor kTeal(0, 128, 128);
const QColor kInAreaBack(90, 82, 156);
constexpr int kMaxPathLen = 255;

TDRLabel* MakeLabel(QWidget* parent, const QString& text, QRect at, const QFont& font,
                    QColor colour) {
  auto* l = new TDRLabel(text, parent);
  l->SetTransparent(true);
  l->SetCtl3D(false);
  l->setFont(font);
  l->SetFontColor(colour);
  l->setGeometry(at);
  return l;
}

QToolButton* MakeStateButton(QWidget* parent, const QString& caption, QRect at, const QFont& font) {
  auto* b = new QToolButton(parent);
  b->setText(caption);
  b->setCheckable(true);
  b->setAutoRaise(true);
  b->setFont(font);
  b->setGeometry(at);
  b->setFocusPolicy(Qt::NoFocus);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(QStringLiteral(
      "QToolButton { color: rgb(0,0,128); border: 1px solid rgb(120,130,160);"
      " border-radius: 3px; background: rgb(214,220,232); }"
      "QToolButton:checked { background: rgb(150,162,190); border: 2px inset rgb(90,98,130); }"
      "QToolButton:hover { border-color: rgb(49,55,111); }"));
  return b;
}

struct FileDialogLook {
  const char* title;
  const char* filter;
  const char* suffix;
  bool save;
};

FileDialogLook LookOf(FileDialog d) {
  switch (d) {
    case FileDialog::kOpenWav:
      return {"Select the WAV file that you want to decode", "Wave files (*.wav)", "wav", false};
    case FileDialog::kOpenZer:
      return {"Select the file that contains the ZER data", "Zerun data (*.zer)", "zer", false};
    case FileDialog::kSaveZer:
      return {"Select the file where you want to save the ZER data", "Zerun Files (*.zer)", "zer",
              true};
    case FileDialog::kSaveWav:
      return {"Select the WAV file where you want to save the incoming audio", "WAV files (*.wav)",
              "wav", true};
    case FileDialog::kSavePicture:
      return {"Save the waterfall as a picture", "Pictures (*.png *.jpg *.jpeg)", "png", true};
    case FileDialog::kOpenBeacon:
      break;
  }
  return {"Select the file that contains the beacon text", "Text files (*.txt)", "txt", false};
}

}  // namespace

TMainForm::TMainForm(WindowThread& window, MainFormOptions options)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Window),
      window_(window),
      options_(std::move(options)),
      store_(options_.settingsPath.isEmpty() ? SettingsStore()
                                             : SettingsStore(options_.settingsPath)),
      picture_(std::make_unique<WindowPicture>()) {
  setWindowTitle(QStringLiteral("Zerun"));
  setWindowIcon(QIcon(QPixmap::fromImage(AppIcon(64))));
  setFixedSize(kSkinWidth, kSkinHeight);
  RegisterFonts();
  BuildControls();
  BuildMenu();

  // Workers' synchronised calls are served from this window's event loop.
  window_.SetWakeHook([this] {
    if (pump_posted_.exchange(true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
          pump_posted_ = false;
          window_.ProcessPending();
        },
        Qt::QueuedConnection);
  });

  StationOptions so;
  so.logPath = options_.logPath;
  station_ = std::make_unique<StationController>(window_, *this, so);

  LoadSettings();
  ApplyMenuState();
  LRange->setText(QString());
  if (options_.openSoundInput) ApplyAudioChoice();

  AboutBox = new TAboutBox(this);
  CalibForm = new TCalibForm(
      this, [this](float phase, float ampl) { station_->SetCalibration(phase, ampl); });
  CFreqsForm = new TCFreqsForm(this);
  CTrigForm = new TCTrigForm(this);
  MultAskForm = new TMultAskForm(this);
  MultAskForm->Beep = [] { QApplication::beep(); };
  BandForm = new TBandForm(this, *station_);
  BandForm->onTune = [this](const BandRow& row) { TuneToBandSignal(row); };

  HourTimer = new QTimer(this);
  connect(HourTimer, &QTimer::timeout, this, [this] { HourTimerTimer(); });
  HourTimer->start(1000);
  IdleTimer = new QTimer(this);
  connect(IdleTimer, &QTimer::timeout, this, [this] { AppIdle(); });
  IdleTimer->start(200);

  // Centred on the desktop.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  InArea->setFocus();
}

TMainForm::~TMainForm() {
  window_.SetWakeHook(nullptr);
  survey_.reset();
  delete BandForm;  // before the station whose monitor it sets
  BandForm = nullptr;
  if (!closed_) {
    station_->Quit();
  }
  station_.reset();
}

bool TMainForm::Failed() const {
  return station_->Failed();
}

void TMainForm::BuildControls() {
  BMS = new TBMShapedForm(this);
  BMS->SetPicture(SkinPicture());

  MinButt = new HotSpot(this);
  MinButt->setGeometry(553, 9, 21, 21);
  MinButt->onClick = [this] { MinButtClick(); };
  QuitButt = new HotSpot(this);
  QuitButt->setGeometry(573, 9, 23, 21);
  QuitButt->onClick = [this] { QuitButtClick(); };

  Options = MakeLabel(this, "Options", QRect(361, 12, 60, 16), LabelFont(10), kInk);
  Options->setCursor(Qt::PointingHandCursor);
  Options->installEventFilter(this);
  About = MakeLabel(this, "About", QRect(426, 12, 48, 16), LabelFont(10), kInk);
  About->setCursor(Qt::PointingHandCursor);
  About->installEventFilter(this);

  LClock = MakeLabel(this, "HH:MM:SS", QRect(364, 40, 157, 21), MonoFont(16), kNavy);
  LClock->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);

  TxLed = new TAutoLed(this);
  TxLed->move(298, 12);
  TxLed->SetTrueColor(Qt::red);
  TxLed->SetBColor(QColor(176, 182, 200));
  TxLed->SetInterval(300);
  LTxLed = MakeLabel(this, "ON THE AIR", QRect(272, 35, 80, 13), LabelFont(7), Qt::red);
  LTxLed->hide();
  LGrendo = MakeLabel(this, "", QRect(270, 35, 80, 13), LabelFont(7), Qt::red);

  WavRecLed = new QLabel(this);
  WavRecLed->setGeometry(478, 8, 36, 25);
  WavRecLed->setPixmap(QPixmap::fromImage(RecLedPicture(RecSwitch::kWavOff)));
  WavRecLed->setCursor(Qt::PointingHandCursor);
  WavRecLed->installEventFilter(this);
  WavRecLed->hide();
  ZerRecLed = new QLabel(this);
  ZerRecLed->setGeometry(514, 8, 36, 25);
  ZerRecLed->setPixmap(QPixmap::fromImage(RecLedPicture(RecSwitch::kZerOff)));
  ZerRecLed->setCursor(Qt::PointingHandCursor);
  ZerRecLed->installEventFilter(this);
  ZerRecLed->hide();

  LCapt = MakeLabel(this, "Capturing", QRect(530, 43, 70, 14), LabelFont(8), Qt::red);
  LCapt->hide();

  LevelBar = new TAdvanceBar(this);
  LevelBar->setGeometry(10, 68, 8, 278);
  LevelBar->SetOrientation(1);
  LevelBar->SetMax(1000);
  LevelBar->SetBackColor(QColor(166, 180, 200));
  LevelBar->SetBarColor(kNavy);
  LevelBar->SetPosition(0);

  for (int k = 0; k < 10; ++k) {
    OutR[k] = MakeLabel(this, "", QRect(26, 71 + 20 * k, 563, 20), MonoFont(14), kNavy);
  }

  InArea = new QPlainTextEdit(this);
  InArea->setGeometry(25, 283, 573, 57);
  InArea->setFrameShape(QFrame::NoFrame);
  InArea->setFont(MonoFont(14));
  InArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  InArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  InArea->setTabChangesFocus(false);
  InArea->setStyleSheet(QStringLiteral(
      "QPlainTextEdit { background: rgb(90,82,156); color: yellow; border: none; }"));
  InArea->installEventFilter(this);
  connect(InArea, &QPlainTextEdit::textChanged, this, [this] { InAreaEdited(); });

  LSpeed = MakeLabel(this, "", QRect(12, 347, 40, 14), LabelFont(8), kTeal);
  LRange = MakeLabel(this, "", QRect(86, 344, 243, 16), LabelFont(7), Qt::black);

  QFont rx = MonoFont(14);
  RxButt = MakeStateButton(this, "Rx", QRect(45, 360, 40, 27), rx);
  QFont pause = MonoFont(10);
  pause.setBold(true);
  PauseButt = MakeStateButton(this, "StdBy", QRect(85, 360, 58, 27), pause);
  TxButt = MakeStateButton(this, "Tx", QRect(143, 360, 41, 27), rx);
  auto* group = new QButtonGroup(this);
  group->setExclusive(true);
  for (QToolButton* b : {RxButt, PauseButt, TxButt}) group->addButton(b);
  PauseButt->setChecked(true);
  connect(RxButt, &QToolButton::clicked, this, [this] { RxButtClick(); });
  connect(PauseButt, &QToolButton::clicked, this, [this] { PauseButtClick(); });
  connect(TxButt, &QToolButton::clicked, this, [this] { TxButtClick(); });

  LCPeak = MakeLabel(this, "", QRect(228, 360, 90, 16), LabelFont(7), Qt::black);
  LFPeak = MakeLabel(this, "", QRect(206, 374, 117, 17), MonoFont(10), kNavy);
  LFPeak->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);

  WFall = new TWFall(this);
  WFall->setGeometry(334, 355, 256, 34);
  WFall->setCursor(Qt::CrossCursor);
  WFall->OnMouseDown = [this](QWidget*, Qt::MouseButtons, Qt::KeyboardModifiers, int x, int) {
    WFallMouseDown(x);
  };
  WFall->hide();
}

void TMainForm::BuildMenu() {
  OpMenu = new QMenu(this);
  auto add = [this](QMenu* menu, const QString& caption, QKeySequence key,
                    std::function<void(bool)> fn, bool checkable = false) {
    auto* a = new QAction(caption, this);
    a->setCheckable(checkable);
    if (!key.isEmpty()) {
      a->setShortcut(key);
      a->setShortcutContext(Qt::WindowShortcut);
      addAction(a);  // the shortcut works while the menu is closed
    }
    connect(a, &QAction::triggered, this, [fn = std::move(fn)](bool checked) { fn(checked); });
    menu->addAction(a);
    return a;
  };
  auto radio = [](std::initializer_list<QAction*> actions) {
    auto* g = new QActionGroup(actions.begin()[0]->parent());
    g->setExclusive(true);
    for (QAction* a : actions) {
      a->setCheckable(true);
      g->addAction(a);
    }
  };
  // Every command ends by showing the station's selections again, so that a
  // refused change (a port while transmitting) keeps its old check mark.
  auto then_sync = [this](std::function<void()> fn) {
    return [this, fn = std::move(fn)](bool) {
      fn();
      ApplyMenuState();
    };
  };
  SelInputAction = add(OpMenu, "Select &Audio Input...", QKeySequence("Ctrl+A"),
                       [this](bool) { SelInputClick(); });
  RigControlAction = add(OpMenu, "R&ig Control...", {}, [this](bool) { RigControlClick(); });
  SpottingAction = add(OpMenu, "Spotting...", {}, [this](bool) { SpottingClick(); });
  LogContactAction =
      add(OpMenu, "Log Contact...", QKeySequence("Ctrl+L"), [this](bool) { LogContactClick(); });
  WavFileOpen = add(OpMenu, "Read fr&om Wav file...", QKeySequence("Ctrl+O"), [this](bool) {
    if (auto path = AskFileName(FileDialog::kOpenWav)) PlayFile(QString::fromStdString(*path));
  });
  ZerFileOpen = add(OpMenu, "Read from &ZER file...", QKeySequence("Ctrl+R"), [this](bool) {
    if (auto path = AskFileName(FileDialog::kOpenZer)) PlayFile(QString::fromStdString(*path));
  });
  OpMenu->addSeparator();
  SetupZerSave = add(OpMenu, "Zer   Recording &Setup", QKeySequence("Ctrl+S"), [this](bool) {
    if (auto path = AskFileName(FileDialog::kSaveZer))
      station_->SetupRecording(RecordingKind::kZer, *path);
  });
  SetupWavSave = add(OpMenu, "&Wav Recording Setup", QKeySequence("Ctrl+W"), [this](bool) {
    if (auto path = AskFileName(FileDialog::kSaveWav))
      station_->SetupRecording(RecordingKind::kWav, *path);
  });
  SaveWfPicture =
      add(OpMenu, "Save Waterfall Picture...", {}, [this](bool) { SaveWaterfallPictureClick(); });
  OpMenu->addSeparator();
  CFreqs = add(OpMenu, "&Center Frequencies...", {}, [this](bool) { CFreqsClick(); });
  QMenu* speed = OpMenu->addMenu("Speed");
  SpSlow = add(speed, "Slow", {}, then_sync([this] { SpSlowClick(); }));
  SpNormal = add(speed, "Normal", {}, then_sync([this] { SpNormalClick(); }));
  SpFast = add(speed, "Fast", {}, then_sync([this] { SpFastClick(); }));
  radio({SpSlow, SpNormal, SpFast});
  OpMenu->addSeparator();
  QMenu* port = OpMenu->addMenu("Tx Port");
  LPT1 = add(port, "LPT1", {}, then_sync([this] { TxPortClick(kLpt1); }));
  LPT2 = add(port, "LPT2", {}, then_sync([this] { TxPortClick(kLpt2); }));
  port->addSeparator();
  COM1 = add(port, "COM1", {}, then_sync([this] { TxPortClick(kCom1); }));
  COM2 = add(port, "COM2", {}, then_sync([this] { TxPortClick(kCom2); }));
  COM3 = add(port, "COM3", {}, then_sync([this] { TxPortClick(kCom3); }));
  port->addSeparator();
  AudioOut = add(port, "Audio Out", {}, then_sync([this] { TxPortClick(kAudioOut); }));
  radio({LPT1, LPT2, COM1, COM2, COM3, AudioOut});
  Adjust = add(port, "Ampl. and phase compensation...", {}, [this](bool) { AdjustClick(); });
  port->addSeparator();
  Speed9k6 = add(port, "9600,N,8,1", {}, then_sync([this] { Speed9k6Click(); }));
  Speed19k2 = add(port, "19200,N,8,1", {}, then_sync([this] { Speed19k2Click(); }));
  radio({Speed9k6, Speed19k2});
  port->addSeparator();
  NativeFormat = add(port, "Native Format", {}, then_sync([this] { NativeFormatClick(); }));
  CorvanFormat = add(port, "Corvan Format", {}, then_sync([this] { CorvanFormatClick(); }));
  radio({NativeFormat, CorvanFormat});
  TxShiftMulFactor1 =
      add(OpMenu, "Tx Shift Mult. Factor...", {}, [this](bool) { TxShiftMulFactor1Click(); });
  TMode = add(
      OpMenu, "Turbo Mode", {},
      [this](bool checked) {
        TModeClick(checked);
        ApplyMenuState();
      },
      true);
  OpMenu->addSeparator();
  TxLSB = add(OpMenu, "Tx LSB", {}, then_sync([this] { TxLSBClick(); }));
  TxUSB = add(OpMenu, "Tx USB", {}, then_sync([this] { TxUSBClick(); }));
  radio({TxLSB, TxUSB});
  OpMenu->addSeparator();
  RxLSB = add(OpMenu, "Rx LSB", {}, then_sync([this] { RxLSBClick(); }));
  RxUSB = add(OpMenu, "Rx USB", {}, then_sync([this] { RxUSBClick(); }));
  radio({RxLSB, RxUSB});
  OpMenu->addSeparator();
  NativeDecoderAction = add(OpMenu, "&Native Decoder", QKeySequence("Ctrl+N"),
                            then_sync([this] { NativeDecoderClick(); }));
  // The menu entry of the alternate decoder is disabled; its shortcut works.
  BelkoDecoderAction =
      add(OpMenu, "&Belko Decoder", {}, then_sync([this] { BelkoDecoderClick(); }));
  BelkoDecoderAction->setShortcut(QKeySequence("Ctrl+K"));
  BelkoDecoderAction->setEnabled(false);
  BelkoDecoderKey = new QAction(this);
  BelkoDecoderKey->setShortcut(QKeySequence("Ctrl+K"));
  BelkoDecoderKey->setShortcutContext(Qt::WindowShortcut);
  addAction(BelkoDecoderKey);
  connect(BelkoDecoderKey, &QAction::triggered, this, [this] {
    BelkoDecoderClick();
    ApplyMenuState();
  });
  SequenceDecoderAction =
      add(OpMenu, "Se&quence Decoder", {}, then_sync([this] { SequenceDecoderClick(); }));
  radio({NativeDecoderAction, BelkoDecoderAction, SequenceDecoderAction});
  CarrierNotchAction = add(
      OpMenu, "Carrier Notch", {}, [this](bool checked) { CarrierNotchClick(checked); }, true);
  SquelchAction = add(
      OpMenu, "Squelch", {}, [this](bool checked) { SquelchClick(checked); }, true);
  OpMenu->addSeparator();
  ShowPkAction = add(
      OpMenu, "Show Frequency &Peaks", QKeySequence("Ctrl+P"),
      [this](bool checked) { ShowPkClick(checked); }, true);
  GrendoModeAction = add(OpMenu, "Grendoizer Mode", QKeySequence("Ctrl+I"),
                         then_sync([this] { GrendoModeClick(); }), true);
  OpMenu->addSeparator();
  CTrig = add(OpMenu, "Capture &Trigger...", {}, [this](bool) { CTrigClick(); });
  BeaconFF = add(
      OpMenu, "Beacon Text from &File", QKeySequence("Ctrl+F"),
      [this](bool) { BeaconFileOpenClick(); }, true);
  OpMenu->addSeparator();
  BandActivityAction = add(OpMenu, "Band Activity...", QKeySequence("Ctrl+B"),
                           [this](bool) { BandActivityClick(); });

  // The menu's starting marks; the loaded settings set them again.
  for (QAction* a : {SpNormal, COM1, Speed9k6, NativeFormat, TxUSB, RxUSB}) a->setChecked(true);
}

// ---- settings ----

void TMainForm::LoadSettings() {
  const SettingsRecord r = store_.Load(QStringLiteral("Last_Used"));
  StationController& s = *station_;
  s.SelectTxPort(r.TxPort);
  s.SetSerialBaud(static_cast<SerialBaud>(r.SerialSpeed));
  s.SetSpeed(r.SpeedSel);
  s.SetTxLsb(r.TxLsb == 1);
  s.SetRxLsb(r.RxLsb == 1);
  s.SelectDecoder(static_cast<Decoder>(r.DecoderSel));
  s.SetSerialFormat(static_cast<SerialFormat>(r.SerialFormat));
  s.SetDistortion(r.GrendoMode != 0);
  s.SetCarrierNotch(store_.LoadSwitch(QStringLiteral("Carrier_Notch"), false));
  s.SetSquelch(store_.LoadSwitch(QStringLiteral("Squelch"), false));
  s.SetTxCenterHz(r.TxCenterHz);
  s.SetRxCenterHz(r.RxCenterHz);
  s.SetTxShiftMult(r.TxShiftMult);
  s.SetCalibration(r.CalPhase, r.CalAmpl);
  audio_ = store_.LoadAudio();
  if (const RigSettings rig = store_.LoadRig(); rig.model != 0) s.SetRig(rig);
  s.SetFixedDial(store_.LoadFixedDial());
  spot_settings_ = store_.LoadSpotting();
  // Settings that another version stored and the station refuses stay off.
  const std::string refused = s.SetSpotting(spot_settings_);
  if (!refused.empty()) ShowWarning("Spots are not reported: " + refused + ".");
}

bool TMainForm::SaveSettings() {
  QString error;
  const StationSnapshot s = station_->Snapshot();
  if (store_.Save(QStringLiteral("Last_Used"), RecordFromSnapshot(s), &error) &&
      store_.SaveSwitch(QStringLiteral("Carrier_Notch"), s.carrierNotch, &error) &&
      store_.SaveSwitch(QStringLiteral("Squelch"), s.squelch, &error)) {
    return true;
  }
  ShowBoxNow(QStringLiteral("Zerun"), error, true);
  return false;
}

void TMainForm::ApplyMenuState() {
  const StationSnapshot s = station_->Snapshot();
  SetTxPortEntries(s.txPort, s.txPort == kAudioOut, s.txPort >= kCom1 && s.txPort <= kCom3);
  (s.serialBaud == SerialBaud::k19200 ? Speed19k2 : Speed9k6)->setChecked(true);
  QAction* speeds[] = {SpSlow, SpNormal, SpFast};
  if (s.speedSel >= 0 && s.speedSel < 3) speeds[s.speedSel]->setChecked(true);
  TMode->setChecked(s.turboDiv == 2);
  (s.txLsb ? TxLSB : TxUSB)->setChecked(true);
  (s.rxLsb ? RxLSB : RxUSB)->setChecked(true);
  QAction* decoders[] = {NativeDecoderAction, BelkoDecoderAction, SequenceDecoderAction};
  decoders[static_cast<int>(s.decoder)]->setChecked(true);
  (s.serialFormat == SerialFormat::kCorvan ? CorvanFormat : NativeFormat)->setChecked(true);
  GrendoModeAction->setChecked(s.distortion);
  ShowPkAction->setChecked(s.showPeaks);
  CarrierNotchAction->setChecked(s.carrierNotch);
  SquelchAction->setChecked(s.squelch);
  // The alternate decoder rewrites its last characters with every reading:
  // no squelch gates it.
  SquelchAction->setEnabled(s.decoder != Decoder::kAlternate);
}

void TMainForm::ApplyAudioChoice() {
  AudioBackend backend = AudioBackend::kAuto;
  std::string ignored;
  ParseAudioBackend(audio_.backend.toStdString(), &backend, &ignored);
  station_->OpenSoundInput(audio_.input.toStdString(), backend);
  station_->SetTxAudioDevice(audio_.output.toStdString());
}

// ---- the window's handlers ----

void TMainForm::MinButtClick() {
  showMinimized();
}

void TMainForm::QuitButtClick() {
  close();
}

void TMainForm::closeEvent(QCloseEvent* e) {
  if (!closed_) {
    closed_ = true;
    station_->StopReceive();
    station_->ReleaseTxPort();
    SaveSettings();
    station_->Quit();  // what spotting holds goes out too
  }
  e->accept();
}

void TMainForm::HourTimerTimer() {
  LClock->setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
  LClock->repaint();
}

void TMainForm::AboutClick() {
  AboutBox->exec();
}

void TMainForm::OptionsMouseDown() {
  const QPoint at = mapToGlobal(Options->pos());
  OpMenu->popup(QPoint(at.x(), at.y() + 15));
}

void TMainForm::SelInputClick() {
  TAudioSelectForm dialog(this, audio_);
  if (dialog.exec() != QDialog::Accepted) return;
  if (dialog.Choice() == audio_) return;
  audio_ = dialog.Choice();
  QString error;
  if (!store_.SaveAudio(audio_, &error)) ShowWarning(error.toStdString());
  // A live reception moves to the new input at once; playback keeps its file.
  const StationSnapshot s = station_->Snapshot();
  const bool live = s.opState == kReceive && !s.wavPlayback && !s.zerPlayback;
  if (live) station_->Standby();
  ApplyAudioChoice();
  if (live) station_->StartReceive();
}

void TMainForm::RigControlClick() {
  TRigForm dialog(this, *station_);
  const RigSettings before = station_->Snapshot().rig;
  const std::optional<FixedDial> dialBefore = station_->FixedDialSet();
  if (dialog.exec() != QDialog::Accepted) return;
  const RigSettings chosen = station_->Snapshot().rig;
  const std::optional<FixedDial> dial = station_->FixedDialSet();
  if (chosen == before && chosen == store_.LoadRig() && dial == dialBefore &&
      dial == store_.LoadFixedDial())
    return;
  QString error;
  if (!store_.SaveRig(chosen, &error) || !store_.SaveFixedDial(dial, &error))
    ShowWarning(error.toStdString());
}

void TMainForm::AppIdle() {
  if (!AboutBox->isVisible() && !QApplication::activeModalWidget() &&
      !QApplication::activePopupWidget() && !InArea->hasFocus()) {
    InArea->setFocus();
  }
  // A WAV file that has ended is looked at once more when it read next to nothing.
  const bool ending = playback_ && station_->Receiving() && station_->Snapshot().inputEof;
  station_->EndFinishedPlayback();
  if (ending && !station_->Receiving()) PlaybackEnded();
  if (!station_->Receiving()) playback_.reset();
}

void TMainForm::PlayFile(const QString& path) {
  const std::string file = path.toStdString();
  if (station_->PlayFile(file) && !StationController::IsRecordingFile(file)) {
    std::string rows;
    for (const TDRLabel* r : OutR) rows += r->text().toLatin1().toStdString();
    playback_ = Playback{file, rows, {}};
  }
  ApplyMenuState();  // a recording may have set its speed
}

// ---- the dialogs of the Options menu ----

void TMainForm::SaveWaterfallPictureClick() {
  if (picture_->Empty()) {
    ShowWarning("There is no waterfall to save yet: receive or play a file first.");
    return;
  }
  const auto path = AskFileName(FileDialog::kSavePicture);
  if (!path) return;
  std::string error;
  if (!picture_->Save(*path, station_->Snapshot(), &error))
    ShowWarning("Unable to save the waterfall picture: " + error);
}

void TMainForm::CFreqsClick() {
  StationSnapshot s = station_->Snapshot();
  float tx = s.txCenterHz, rx = s.rxCenterHz;
  if (!CFreqsForm->Execute(tx, rx)) return;
  station_->SetTxCenterHz(tx);
  station_->SetRxCenterHz(rx);
}

void TMainForm::AdjustClick() {
  StationSnapshot s = station_->Snapshot();
  float phase = s.calPhase, ampl = s.calAmpl;
  CalibForm->Execute(phase, ampl);
  station_->SetCalibration(phase, ampl);  // Cancel gives back the values it started with
}

void TMainForm::TxShiftMulFactor1Click() {
  StationSnapshot s = station_->Snapshot();
  float mult = s.txShiftMult;
  if (MultAskForm->Execute(s.txCenterHz, s.speed.binWidthHz, mult)) {
    station_->SetTxShiftMult(mult);
  }
}

void TMainForm::CTrigClick() {
  std::string text = station_->Snapshot().triggerText;
  if (CTrigForm->Execute(&text)) station_->SetTriggerText(text);
}

void TMainForm::BeaconFileOpenClick() {
  if (auto path = AskFileName(FileDialog::kOpenBeacon)) {
    BeaconFF->setChecked(station_->LoadBeacon(*path));
  } else {
    station_->ClearBeacon();
  }
}

// ---- StationView ----

void TMainForm::ShowWarning(const std::string& text) {
  PostBox(QStringLiteral("Zerun"), QString::fromStdString(text), true);
}

void TMainForm::ShowError(const std::string& caption, const std::string& text) {
  PostBox(QString::fromStdString(caption), QString::fromStdString(text), false);
}

void TMainForm::PostBox(const QString& caption, const QString& text, bool owned) {
  boxes_.push_back({caption, text, owned});
  if (boxes_scheduled_) return;
  boxes_scheduled_ = true;
  QTimer::singleShot(0, this, [this] { ShowPendingBoxes(); });
}

void TMainForm::ShowPendingBoxes() {
  boxes_scheduled_ = false;
  if (showing_box_) return;  // the box on screen takes the rest in turn
  if (window_.Serving()) {   // never a nested loop inside a worker's call
    boxes_scheduled_ = true;
    QTimer::singleShot(0, this, [this] { ShowPendingBoxes(); });
    return;
  }
  showing_box_ = true;
  while (!boxes_.empty()) {
    const Box b = boxes_.front();
    boxes_.pop_front();
    ShowBoxNow(b.caption, b.text, b.owned);
  }
  showing_box_ = false;
  if (close_pending_) {
    close_pending_ = false;
    close();
  }
}

void TMainForm::ShowBoxNow(const QString& caption, const QString& text, bool owned) {
  if (boxShower) {
    boxShower(caption, text);
    return;
  }
  QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok, owned ? this : nullptr);
  box.exec();
}

void TMainForm::CloseMainWindow() {
  close_pending_ = true;
  if (boxes_scheduled_ || showing_box_) return;
  boxes_scheduled_ = true;
  QTimer::singleShot(0, this, [this] { ShowPendingBoxes(); });
}

void TMainForm::ShowRow(int row, const std::string& text) {
  if (row < 0 || row >= 10) return;
  OutR[row]->setText(QString::fromLatin1(text.data(), static_cast<int>(text.size())));
  if (station_) picture_->RowShown(row, text, station_->Snapshot());
}

void TMainForm::SetCaptureShown(bool shown) {
  LCapt->setVisible(shown);
}

void TMainForm::SetWaterfallShown(bool shown) {
  if (shown && wf_bitmap_) WFall->Fill(&wf_image_);
  WFall->setVisible(shown);
}

void TMainForm::RepaintWaterfall(const WaterfallBitmap& bitmap) {
  if (wf_bitmap_ != &bitmap) {
    // The picture shares the engine's pixels and is only read here.
    wf_bitmap_ = &bitmap;
    wf_image_ = WaterfallImage(const_cast<WaterfallBitmap&>(bitmap));
    WFall->Fill(&wf_image_);
  }
  WFall->update();
}

void TMainForm::WaterfallLineDrawn(const WaterfallBitmap& bitmap) {
  if (station_) picture_->LineDrawn(bitmap, station_->Snapshot());
  RepaintWaterfall(bitmap);
}

void TMainForm::SetRangeText(const std::string& text) {
  LRange->setText(QString::fromStdString(text));
}

void TMainForm::SetPeakCaption(const std::string& text) {
  LCPeak->setText(QString::fromStdString(text));
}

void TMainForm::SetPeakText(const std::string& text) {
  LFPeak->setText(QString::fromStdString(text));
}

void TMainForm::SetLevel(int position, Rgb colour) {
  LevelBar->SetBarColor(QColor(colour.r, colour.g, colour.b));
  LevelBar->SetPosition(position);
}

void TMainForm::SetSpeedTag(const std::string& tag) {
  LSpeed->setText(QString::fromStdString(tag));
}

void TMainForm::SetDistortionLabel(const std::string& text) {
  LGrendo->setText(QString::fromStdString(text));
}

void TMainForm::SetRecLedsShown(bool shown) {
  WavRecLed->setVisible(shown);
  ZerRecLed->setVisible(shown);
}

void TMainForm::SetRecLed(RecLed led, bool on) {
  if (led == RecLed::kWav) {
    WavRecLed->setPixmap(
        QPixmap::fromImage(RecLedPicture(on ? RecSwitch::kWavOn : RecSwitch::kWavOff)));
  } else {
    ZerRecLed->setPixmap(
        QPixmap::fromImage(RecLedPicture(on ? RecSwitch::kZerOn : RecSwitch::kZerOff)));
  }
}

void TMainForm::SetOpButton(int opState) {
  if (opState == kReceive) {
    // A reception starts: a file watched before has stopped playing, and the
    // band monitor starts afresh.
    playback_.reset();
    if (BandForm) BandForm->NewRun();
    band_text_.clear();  // the monitor numbers its signals afresh
  }
  QToolButton* b = opState == kReceive ? RxButt : opState == kTransmit ? TxButt : PauseButt;
  b->setChecked(true);
}

void TMainForm::SetTxIndicator(bool on) {
  LTxLed->setVisible(on);
  TxLed->ChangeBlink(on);
  TxLed->ChangeValue(on);
}

void TMainForm::SetInAreaText(const std::string& text) {
  setting_in_area_ = true;
  InArea->setPlainText(QString::fromLatin1(text.data(), static_cast<int>(text.size())));
  InArea->moveCursor(QTextCursor::End);
  setting_in_area_ = false;
}

void TMainForm::SetBeaconChecked(bool checked) {
  BeaconFF->setChecked(checked);
}

void TMainForm::SetTxPortEntries(int txPort, bool adjustEnabled, bool serialEnabled) {
  QAction* ports[] = {LPT1, LPT2, COM1, COM2, COM3, AudioOut};
  if (txPort >= 0 && txPort < 6) ports[txPort]->setChecked(true);
  Adjust->setEnabled(adjustEnabled);
  for (QAction* a : {Speed9k6, Speed19k2, NativeFormat, CorvanFormat}) a->setEnabled(serialEnabled);
}

std::optional<std::string> TMainForm::AskFileName(FileDialog dialog) {
  std::optional<std::string> chosen;
  if (fileAsker) {
    chosen = fileAsker(dialog);
  } else {
    const FileDialogLook look = LookOf(dialog);
    QFileDialog box(this, QString::fromLatin1(look.title), QStringLiteral("."),
                    QString::fromLatin1(look.filter));
    box.setDefaultSuffix(QString::fromLatin1(look.suffix));
    if (look.save) {
      box.setAcceptMode(QFileDialog::AcceptSave);
      box.setFileMode(QFileDialog::AnyFile);
    } else {
      box.setAcceptMode(QFileDialog::AcceptOpen);
      box.setFileMode(QFileDialog::ExistingFile);
    }
    if (dialog == FileDialog::kOpenBeacon) box.setFilter(box.filter() | QDir::Hidden);
    if (box.exec() == QDialog::Accepted && !box.selectedFiles().isEmpty()) {
      chosen = box.selectedFiles().front().toStdString();
    }
  }
  if (chosen && chosen->size() > kMaxPathLen) {
    ShowWarning("The path " + *chosen + " is longer than 255 characters; choose a shorter one.");
    return std::nullopt;
  }
  return chosen;
}

// ---- the entry area ----

bool TMainForm::eventFilter(QObject* watched, QEvent* e) {
  if (watched == Options && e->type() == QEvent::MouseButtonPress) {
    OptionsMouseDown();
    return true;
  }
  if (watched == About && e->type() == QEvent::MouseButtonRelease) {
    AboutClick();
    return true;
  }
  if ((watched == WavRecLed || watched == ZerRecLed) && e->type() == QEvent::MouseButtonRelease) {
    if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
      watched == WavRecLed ? WavRecLedClick() : ZerRecLedClick();
    }
    return true;
  }
  if (watched == InArea) {
    // The window's Ctrl shortcuts win over the text area's own.
    if (e->type() == QEvent::ShortcutOverride &&
        (static_cast<QKeyEvent*>(e)->modifiers() & Qt::ControlModifier)) {
      e->ignore();
      return true;
    }
    if (e->type() == QEvent::KeyPress) return InAreaKey(static_cast<QKeyEvent*>(e));
  }
  return QWidget::eventFilter(watched, e);
}

// Typed characters go through the station's key filter; keys that type
// nothing (arrows, Home, End, Delete) keep their usual meaning.
bool TMainForm::InAreaKey(QKeyEvent* e) {
  int code = -1;
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  if (ctrl && e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z) {
    code = e->key() - Qt::Key_A + 1;
  } else if (e->key() == Qt::Key_Tab) {
    code = 9;
  } else if (e->key() == Qt::Key_Backspace) {
    code = 8;
  } else if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    code = 13;
  } else if (!e->text().isEmpty()) {
    const QChar c = e->text().front();
    code = c.unicode() < 256 ? c.unicode() : 255;
  }
  if (code < 0) return false;
  const int out = station_->FilterEntryKey(code);
  if (out < 0) {
    ApplyMenuState();  // Tab switches the distortion mode
    return true;
  }
  if (out == 8) return false;  // the area deletes as usual
  InArea->insertPlainText(QString(QChar(out)));
  return true;
}

void TMainForm::InAreaEdited() {
  if (setting_in_area_) return;
  station_->SetEntryText(InArea->toPlainText().toLatin1().toStdString());
}

}  // namespace zerun
