/*
 * Builds the rig dialog and moves settings between its fields and the StationController. On
 * opening, the station's rig and fixed dial are remembered and shown through SetSettings and
 * SetDial; Settings and Dial read the fields back. OK and Test PTT both go through Apply, which
 * hands the values to the station or leaves the reason for a refusal in problem_. Closing with any
 * other result puts the remembered values back. A timer redraws the status line from problem_ or,
 * without one, mostly from the station's snapshot.
 */
#include "ui/rig_form.h"

#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "core/radio_frequency.h"
#include "station/station_controller.h"
#include "ui/dialog_frame.h"

namespace zerun {

namespace {

// The serial devices a rig or its PTT line may hang on: the stable names
// under /dev/serial/by-id first, then USB adapters and modems. Only listed,
// never opened.
QStringList SerialDevices() {
  QStringList found;
  // Device files, and the links that lead to them, are listed by Qt on Unix only under the System
  // filter.
  for (const QFileInfo& f : QDir(QStringLiteral("/dev/serial/by-id")).entryInfoList(QDir::System))
    found << f.absoluteFilePath();
  // An adapter that also has a by-id link turns up a second time here, under its kernel name.
  for (const QFileInfo& f :
       QDir(QStringLiteral("/dev"))
           .entryInfoList({QStringLiteral("ttyUSB*"), QStringLiteral("ttyACM*")}, QDir::System,
                          QDir::Name))
    found << f.absoluteFilePath();
  return found;
}

// The list item of a receiver without rig control.
constexpr int kFixedDialItem = -1;

// An editable box, since a port may be typed as well as picked. NoInsert keeps typed text out of
// the list when Enter is pressed.
QComboBox* DeviceBox(QWidget* parent, const QString& hint) {
  auto* box = new QComboBox(parent);
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  box->addItems(SerialDevices());
  // Adding items to an empty box selects the first one. Clearing that keeps a device from being
  // chosen unasked and lets the hint show.
  box->setCurrentIndex(-1);
  box->lineEdit()->setPlaceholderText(hint);
  return box;
}

}  // namespace

// The station's rig and dial are copied before anything can be applied, because done() needs them
// to undo a Test PTT.
TRigForm::TRigForm(QWidget* parent, StationController& station)
    : QDialog(parent),
      station_(station),
      start_(station.Snapshot().rig),
      start_dial_(station.FixedDialSet()) {
  setWindowTitle(QStringLiteral("Rig control"));
  Search = new QLineEdit(this);
  Search->setPlaceholderText(QStringLiteral("maker, model or number"));
  Search->setClearButtonEnabled(true);
  Models = new QListWidget(this);
  Models->setMinimumSize(360, 160);
  // "No rig" must stay row 0: SetSettings falls back to that row. Items made with the list as
  // parent are added to it and owned by it.
  auto* none = new QListWidgetItem(QStringLiteral("No rig"), Models);
  none->setData(Qt::UserRole, 0);
  auto* fixed = new QListWidgetItem(QStringLiteral("no rig, fixed dial"), Models);
  fixed->setData(Qt::UserRole, kFixedDialItem);
  // The item text is what FilterModels searches, and the user role holds the number that Settings
  // returns. The number is padded to six places, so a four-digit model gets two leading spaces and
  // the columns line up.
  for (const RigModelInfo& m : RigModels()) {
    auto* item = new QListWidgetItem(
        QStringLiteral("%1  %2 %3")
            .arg(m.model, 6)
            .arg(QString::fromStdString(m.maker), QString::fromStdString(m.name)),
        Models);
    item->setData(Qt::UserRole, m.model);
  }
  Port = DeviceBox(this, QStringLiteral("serial device, or HOST:PORT of a rigctld"));
  Baud = new QComboBox(this);
  Baud->addItem(QStringLiteral("The model's default"), 0);
  for (int b : kRigBauds) Baud->addItem(QString::number(b), b);
  Ptt = new QComboBox(this);
  Ptt->addItem(QStringLiteral("CAT command"), static_cast<int>(PttType::kCat));
  Ptt->addItem(QStringLiteral("RTS line of a serial port"), static_cast<int>(PttType::kRts));
  Ptt->addItem(QStringLiteral("DTR line of a serial port"), static_cast<int>(PttType::kDtr));
  Ptt->addItem(QStringLiteral("None (VOX, or the station's own port)"),
               static_cast<int>(PttType::kNone));
  PttPort = DeviceBox(this, QStringLiteral("the rig's port"));
  DialHz = new QLineEdit(this);
  DialHz->setPlaceholderText(QStringLiteral("the receiver's dial frequency in Hz"));
  DialSideband = new QComboBox(this);
  DialSideband->addItem(QStringLiteral("USB"), static_cast<int>(Sideband::kUpper));
  DialSideband->addItem(QStringLiteral("LSB"), static_cast<int>(Sideband::kLower));

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Search:"), Search);
  form->addRow(QStringLiteral("Model:"), Models);
  form->addRow(QStringLiteral("Port:"), Port);
  form->addRow(QStringLiteral("Serial speed:"), Baud);
  form->addRow(QStringLiteral("PTT:"), Ptt);
  form->addRow(QStringLiteral("PTT port:"), PttPort);
  form->addRow(QStringLiteral("Dial (Hz):"), DialHz);
  form->addRow(QStringLiteral("Sideband:"), DialSideband);
  Status = new QLabel(this);
  Status->setWordWrap(true);
  Status->setMinimumHeight(36);
  TestButt = new QPushButton(QStringLiteral("Test PTT"), this);
  TestButt->setToolTip(QStringLiteral("Keys the rig for one second"));
  const ButtonRow buttons = AcceptCancelRow(this, QStringLiteral("OK"), TestButt);
  OkButt = buttons.ok;
  CancButt = buttons.cancel;
  auto* all = new QVBoxLayout(this);
  all->addLayout(form);
  all->addWidget(Status);
  all->addLayout(buttons.layout);

  connect(Search, &QLineEdit::textChanged, this, [this](const QString& t) { FilterModels(t); });
  connect(Ptt, &QComboBox::currentIndexChanged, this, [this] { PttChanged(); });
  connect(TestButt, &QPushButton::clicked, this, [this] { TestPtt(); });
  // A change of the fields makes a refusal stale.
  for (QComboBox* box : {Port, Baud, Ptt, PttPort})
    connect(box, &QComboBox::currentTextChanged, this, [this] { problem_.clear(); });
  // Also fires when FilterModels, SetSettings or SetDial moves the row, so the enabled fields
  // follow every change of the choice, not just clicks.
  connect(Models, &QListWidget::currentRowChanged, this, [this] {
    problem_.clear();
    ModelChanged();
  });
  connect(DialHz, &QLineEdit::textChanged, this, [this] { problem_.clear(); });

  // The connections exist by now, so choosing a row here already enables the right fields. SetDial
  // comes second because it looks at the model SetSettings has chosen.
  SetSettings(start_);
  SetDial(start_dial_);
  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, [this] { ShowStatus(); });
  // Four times a second; the direct call below fills the line without waiting for the first tick.
  timer_->start(250);
  ShowStatus();
}

// With no rig chosen, the result is a default RigSettings whatever the other fields hold, so
// leftover text in them cannot make two "no rig" settings differ.
RigSettings TRigForm::Settings() const {
  RigSettings r;
  // The fixed dial item carries -1, which max turns into 0: to the station it is simply no rig.
  if (const QListWidgetItem* item = Models->currentItem())
    r.model = std::max(0, item->data(Qt::UserRole).toInt());
  if (r.model == 0) return r;
  r.port = Port->currentText().trimmed().toStdString();
  r.baud = Baud->currentData().toInt();
  r.ptt = static_cast<PttType>(Ptt->currentData().toInt());
  // The PTT port counts only for RTS and DTR. Text left in the disabled box after a switch to CAT
  // is not passed on.
  if (r.ptt == PttType::kRts || r.ptt == PttType::kDtr)
    r.pttPort = PttPort->currentText().trimmed().toStdString();
  return r;
}

void TRigForm::SetSettings(const RigSettings& rig) {
  // Row 0 stands when the loop finds no match, so a model missing from the list is shown as "No
  // rig".
  Models->setCurrentRow(0);
  for (int i = 0; i < Models->count(); ++i) {
    if (Models->item(i)->data(Qt::UserRole).toInt() == rig.model) Models->setCurrentRow(i);
  }
  Port->setEditText(QString::fromStdString(rig.port));
  // findData gives -1 for a value the box does not hold; max makes that index 0, which is the
  // model's default speed here and the CAT command in the next line.
  Baud->setCurrentIndex(std::max(0, Baud->findData(rig.baud)));
  Ptt->setCurrentIndex(std::max(0, Ptt->findData(static_cast<int>(rig.ptt))));
  PttPort->setEditText(QString::fromStdString(rig.pttPort));
  // Called directly because the box emits no signal when its index stays the same.
  PttChanged();
}

bool TRigForm::FixedChosen() const {
  const QListWidgetItem* item = Models->currentItem();
  return item && item->data(Qt::UserRole).toInt() == kFixedDialItem;
}

std::optional<FixedDial> TRigForm::Dial() const {
  if (!FixedChosen()) return std::nullopt;
  bool ok = false;
  const double hz = DialHz->text().trimmed().toDouble(&ok);
  // Written as !(hz > 0) so that a NaN, which fails every comparison, is refused along with zero
  // and negative numbers. The upper limit also stops infinity.
  if (!ok || !(hz > 0) || hz > 1e12) return std::nullopt;
  return FixedDial{hz, static_cast<Sideband>(DialSideband->currentData().toInt())};
}

void TRigForm::SetDial(const std::optional<FixedDial>& dial) {
  if (!dial) return;
  // Format 'f' avoids an exponent: 7074000 is shown as "7074000" and 7074000.5 as "7074000.5".
  // Fractions are rounded to one decimal.
  DialHz->setText(QString::number(dial->hz, 'f', dial->hz == std::floor(dial->hz) ? 0 : 1));
  DialSideband->setCurrentIndex(
      std::max(0, DialSideband->findData(static_cast<int>(dial->sideband))));
  // A real rig keeps its row; the dial is then only filled in, in fields that stay disabled until
  // the fixed dial is chosen.
  if (Settings().model == 0) {
    for (int i = 0; i < Models->count(); ++i) {
      if (Models->item(i)->data(Qt::UserRole).toInt() == kFixedDialItem) Models->setCurrentRow(i);
    }
  }
}

// The dial fields and the rig fields exclude each other. Plain "No rig" counts as not fixed, so
// the rig fields stay enabled for it.
void TRigForm::ModelChanged() {
  const bool fixed = FixedChosen();
  DialHz->setEnabled(fixed);
  DialSideband->setEnabled(fixed);
  for (QWidget* w : std::initializer_list<QWidget*>{Port, Baud, Ptt, TestButt})
    w->setEnabled(!fixed);
  if (fixed) {
    PttPort->setEnabled(false);
  } else {
    // The PTT port depends on the PTT type as well, so PttChanged decides instead of the loop
    // above.
    PttChanged();
  }
}

// Rows are hidden, not removed, so row numbers stay valid for the other methods. If nothing fits,
// the choice stays where it is, though hidden. Typing "fixed" while "No rig" is chosen hides row
// 0, makes firstShown 1 and moves the choice to the fixed dial, which enables its fields.
void TRigForm::FilterModels(const QString& text) {
  const QString want = text.trimmed();
  int firstShown = -1;
  for (int i = 0; i < Models->count(); ++i) {
    QListWidgetItem* item = Models->item(i);
    const bool fits = want.isEmpty() || item->text().contains(want, Qt::CaseInsensitive);
    item->setHidden(!fits);
    if (fits && firstShown < 0) firstShown = i;
  }
  // The choice follows the search when the chosen model is no longer shown.
  if (firstShown >= 0 && (!Models->currentItem() || Models->currentItem()->isHidden()))
    Models->setCurrentRow(firstShown);
  if (Models->currentItem()) Models->scrollToItem(Models->currentItem());
}

void TRigForm::PttChanged() {
  const auto ptt = static_cast<PttType>(Ptt->currentData().toInt());
  PttPort->setEnabled(ptt == PttType::kRts || ptt == PttType::kDtr);
}

// Shared by OK and Test PTT. The dial is handed over before the rig is checked, so a refused rig
// still leaves the new dial at the station until the dialog is cancelled.
bool TRigForm::Apply() {
  const RigSettings rig = Settings();
  const std::optional<FixedDial> dial = Dial();
  if (FixedChosen() && !dial) {
    problem_ = QStringLiteral("Give the receiver's dial frequency in Hz.");
    ShowStatus();
    return false;
  }
  // An empty dial is passed on too: that is how choosing a rig or "No rig" removes an earlier
  // fixed dial.
  station_.SetFixedDial(dial);
  // An unchanged rig is not set again, so OK also works during a transmission if only the dial was
  // edited.
  if (rig == station_.Snapshot().rig) return true;
  if (station_.Transmitting()) {
    problem_ = QStringLiteral("The rig cannot be changed while transmitting.");
  } else if (const std::string why = CheckRigSettings(rig); !why.empty()) {
    problem_ = QString::fromStdString(why);
    // This branch runs only when the reason is not empty, so there is a first character to raise.
    problem_[0] = problem_[0].toUpper();
  } else {
    station_.SetRig(rig);
    problem_.clear();
    return true;
  }
  ShowStatus();
  return false;
}

bool TRigForm::TestPtt() {
  // Tested ahead of Apply, so nothing reaches the station when it is already transmitting.
  if (station_.Transmitting()) {
    problem_ = QStringLiteral("Not while transmitting: the rig is keyed already.");
    ShowStatus();
    return false;
  }
  if (!Apply()) return false;
  // Read after Apply has succeeded, so these are the settings the station now holds. They stay
  // there after the test unless the dialog is cancelled.
  const RigSettings rig = Settings();
  if (rig.model == 0 || rig.ptt == PttType::kNone) {
    problem_ = QStringLiteral("This rig is not keyed by Zerun: choose a rig and a PTT.");
    ShowStatus();
    return false;
  }
  station_.TestRigPtt();
  return true;
}

// The first case that holds wins: a refusal, then the fixed dial, then no rig, then the rig's own
// state. The model tested is the station's, so a newly picked rig does not show here until it has
// been applied.
void TRigForm::ShowStatus() {
  const StationSnapshot s = station_.Snapshot();
  QString text;
  if (!problem_.isEmpty()) {
    // Put first so that the timer's next tick does not wipe the reason off the line.
    text = problem_;
  } else if (s.rig.model == 0 && FixedChosen()) {
    // Taken from the fields, so the text follows the typing before anything is applied.
    const std::optional<FixedDial> dial = Dial();
    text = dial ? QStringLiteral(
                      "No rig: fixed dial %1 %2; frequencies are told at radio "
                      "frequency.")
                      .arg(QString::fromStdString(RadioFrequencyText(dial->hz)),
                           QString::fromLatin1(SidebandModeName(dial->sideband)))
                : QStringLiteral("No rig: give the receiver's dial frequency in Hz.");
  } else if (s.rig.model == 0) {
    text = QStringLiteral("No rig: the transmitter is keyed by its own port, or by VOX.");
  } else {
    // A prefix to whichever text follows, for instance "PTT keyed. Dial ...".
    if (s.rigKeyed) text = QStringLiteral("PTT keyed. ");
    const QString name = QString::fromStdString(s.rigName);
    const QString error = QString::fromStdString(s.rigError);
    if (s.dialKnown) {
      text += QStringLiteral("Dial %1 %2")
                  .arg(QString::fromStdString(RadioFrequencyText(s.dialHz)),
                       QString::fromStdString(s.dialMode));
      // A known dial stays visible beside an error; the error stands alone, after the rig's name,
      // only when no dial is known.
      if (!error.isEmpty()) text += QStringLiteral("; the rig ") + error;
    } else if (!error.isEmpty()) {
      text += name + " " + error;
    } else {
      text += QStringLiteral("Opening ") + name + QStringLiteral("...");
    }
  }
  Status->setText(text);
}

// Escape and the window's close button arrive here as well, through QDialog::reject. Returning
// without the base call keeps the dialog open after a refusal.
void TRigForm::done(int result) {
  if (result == QDialog::Accepted) {
    if (!Apply()) return;  // the reason is on the status line
  } else {
    station_.SetFixedDial(start_dial_);
    // SetRig is skipped when the station still has the old rig, and also during a transmission.
    if (station_.Snapshot().rig != start_ && !station_.Transmitting()) station_.SetRig(start_);
  }
  QDialog::done(result);
}

}  // namespace zerun
