#include "ui/log_form.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

#include "core/callsign.h"
#include "core/speed_params.h"
#include "core/utc_text.h"
#include "io/logbook_file.h"
#include "ui/dialog_frame.h"

namespace zerun {
namespace {

constexpr int kRecentContacts = 10;
constexpr const char* kTimeFormat = "%Y-%m-%d %H:%M:%S";

}  // namespace

Contact ContactOfRow(const BandRow& row, double utcNow, double clockNow,
                     const std::string& ownCall) {
  Contact c;
  c.call = CallInText(row.text, ownCall);
  c.timeOn = utcNow - std::max(0.0, clockNow - row.foundAt);
  c.timeOff = utcNow;
  c.freqHz = row.radioHz;
  c.speed = SpeedText(row.speedSel, row.turbo, row.lsb);
  c.rstRcvd = std::to_string(static_cast<int>(std::lround(row.snrDb)));
  return c;
}

TLogForm::TLogForm(QWidget* parent, const Contact& prefill, std::string logbook,
                   std::string version, std::function<double()> utcNow)
    : QDialog(parent),
      prefill_(prefill),
      logbook_(std::move(logbook)),
      version_(std::move(version)),
      utc_now_(std::move(utcNow)) {
  setWindowTitle(QStringLiteral("Log Contact"));
  auto edit = [this](const std::string& text, const char* hint) {
    auto* e = new QLineEdit(QString::fromStdString(text), this);
    e->setPlaceholderText(QString::fromLatin1(hint));
    return e;
  };
  Call = edit(prefill.call, "the other station's call, such as PA3ABC");
  TimeOn = edit(UtcText(prefill.timeOn, kTimeFormat), "YYYY-MM-DD HH:MM:SS, UTC");
  TimeOff = edit(UtcText(prefill.timeOff, kTimeFormat), "YYYY-MM-DD HH:MM:SS, UTC");
  Freq = edit(prefill.freqHz ? AdifFreq(*prefill.freqHz) : "",
              "MHz at radio frequency (no rig or dial: empty)");
  RstSent = edit(prefill.rstSent, "the report sent");
  RstRcvd = edit(prefill.rstRcvd, "the report received");
  Name = edit(prefill.name, "");
  Qth = edit(prefill.qth, "");
  Grid = edit(prefill.grid, "Maidenhead locator, such as JO22DB");
  Comment = edit(prefill.comment, "");
  Band = new QLabel(this);
  Mode = new QLabel(QStringLiteral("MFSK (ZERUN %1)").arg(QString::fromStdString(prefill.speed)),
                    this);
  Worked = new QLabel(this);
  Note = new QLabel(QString::fromStdString("Logbook: " + logbook_), this);
  Note->setWordWrap(true);
  Recent = new QTreeWidget(this);
  Recent->setRootIsDecorated(false);
  Recent->setHeaderLabels({QStringLiteral("Date"), QStringLiteral("Time"), QStringLiteral("Call"),
                           QStringLiteral("MHz"), QStringLiteral("Band"), QStringLiteral("Mode"),
                           QStringLiteral("Sent"), QStringLiteral("Rcvd")});
  Recent->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

  auto* callRow = new QHBoxLayout;
  callRow->addWidget(Call);
  callRow->addWidget(Worked);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Call:"), callRow);
  form->addRow(QStringLiteral("Time on (UTC):"), TimeOn);
  form->addRow(QStringLiteral("Time off (UTC):"), TimeOff);
  form->addRow(QStringLiteral("Frequency (MHz):"), Freq);
  form->addRow(QStringLiteral("Band:"), Band);
  form->addRow(QStringLiteral("Mode:"), Mode);
  form->addRow(QStringLiteral("Report sent:"), RstSent);
  form->addRow(QStringLiteral("Report received:"), RstRcvd);
  form->addRow(QStringLiteral("Name:"), Name);
  form->addRow(QStringLiteral("QTH:"), Qth);
  form->addRow(QStringLiteral("Locator:"), Grid);
  form->addRow(QStringLiteral("Comment:"), Comment);
  const ButtonRow buttons = AcceptCancelRow(this, QStringLiteral("Save"));
  SaveButt = buttons.ok;
  CancButt = buttons.cancel;
  auto* all = new QVBoxLayout(this);
  all->addLayout(form);
  all->addWidget(Note);
  all->addLayout(buttons.layout);
  all->addWidget(new QLabel(QStringLiteral("recent contacts"), this));
  all->addWidget(Recent);
  connect(Call, &QLineEdit::textChanged, this, [this] { ShowWorked(); });
  auto showBand = [this] {
    bool ok = false;
    const double mhz = Freq->text().trimmed().toDouble(&ok);
    Band->setText(ok ? QString::fromStdString(AdifBand(mhz * 1e6)) : QString());
  };
  connect(Freq, &QLineEdit::textChanged, this, showBand);
  showBand();
  resize(560, 640);
  ReadLog();
}

void TLogForm::ReadLog() {
  std::string error;
  if (!LoadAdif(logbook_, &log_, &error)) {
    Note->setText(QString::fromStdString(error));
  } else if (!log_.damage.empty()) {
    Note->setText(QString::fromStdString(logbook_ + " is damaged at " + log_.damage +
                                         "; the contacts before it are shown"));
  }
  Recent->clear();
  const size_t n = log_.records.size();
  for (size_t i = n > kRecentContacts ? n - kRecentContacts : 0; i < n; ++i) {
    const LogRow row = LogRowOf(log_.records[i]);
    auto* item = new QTreeWidgetItem(Recent);
    const std::string cells[] = {row.date, row.time, row.call,    row.freq,
                                 row.band, row.mode, row.rstSent, row.rstRcvd};
    for (int c = 0; c < 8; ++c) item->setText(c, QString::fromStdString(cells[c]));
  }
  if (Recent->topLevelItemCount() > 0)
    Recent->scrollToItem(Recent->topLevelItem(Recent->topLevelItemCount() - 1));
  ShowWorked();
}

void TLogForm::ShowWorked() {
  const AdifRecord* last = LastContactWith(log_, Call->text().trimmed().toStdString());
  Worked->setText(last ? QStringLiteral("worked before, last %1")
                             .arg(QString::fromStdString(LogRowOf(*last).date))
                       : QString());
}

std::optional<Contact> TLogForm::Edited(QString* problem) const {
  Contact c = prefill_;
  c.call = Call->text().trimmed().toUpper().toStdString();
  if (!IsCallsign(c.call)) {
    *problem = QStringLiteral("Give the other station's call (such as PA3ABC or PA/G4XYZ/P).");
    return std::nullopt;
  }
  std::string onWrong, offWrong;
  const std::optional<double> on =
      ReadUtcTime(TimeOn->text().trimmed().toStdString(), std::nullopt, &onWrong);
  const std::optional<double> off =
      ReadUtcTime(TimeOff->text().trimmed().toStdString(), std::nullopt, &offWrong);
  if (!onWrong.empty() || !offWrong.empty()) {
    *problem = QStringLiteral("The time %1 names no real time: %2.")
                   .arg(onWrong.empty() ? "off" : "on",
                        QString::fromStdString(onWrong.empty() ? offWrong : onWrong));
    return std::nullopt;
  }
  if (!on || !off) {
    *problem = QStringLiteral("Give the times as YYYY-MM-DD HH:MM:SS, in UTC.");
    return std::nullopt;
  }
  if (*off < *on) {
    *problem = QStringLiteral("The time off is before the time on.");
    return std::nullopt;
  }
  c.timeOn = *on;
  c.timeOff = *off;
  c.freqHz.reset();
  if (const QString f = Freq->text().trimmed(); !f.isEmpty()) {
    bool ok = false;
    const double mhz = f.toDouble(&ok);
    if (!ok || !(mhz > 0)) {
      *problem = QStringLiteral("Give the frequency in MHz, such as 14.0705 (or leave it empty).");
      return std::nullopt;
    }
    c.freqHz = mhz * 1e6;
  }
  c.grid = Grid->text().trimmed().toUpper().toStdString();
  if (!c.grid.empty() && !IsLocator(c.grid)) {
    *problem = QStringLiteral("The locator is not a Maidenhead locator (such as JO22 or JO22DB).");
    return std::nullopt;
  }
  c.rstSent = RstSent->text().trimmed().toStdString();
  c.rstRcvd = RstRcvd->text().trimmed().toStdString();
  c.name = Name->text().trimmed().toStdString();
  c.qth = Qth->text().trimmed().toStdString();
  c.comment = Comment->text().trimmed().toStdString();
  return c;
}

bool TLogForm::Save() {
  QString problem;
  const std::optional<Contact> c = Edited(&problem);
  if (!c) {
    Note->setText(problem);
    return false;
  }
  std::string error;
  if (!AppendAdif(logbook_, ContactRecord(*c), version_, utc_now_(), &error)) {
    Note->setText(QStringLiteral("Not saved: %1").arg(QString::fromStdString(error)));
    return false;
  }
  return true;
}

void TLogForm::done(int result) {
  if (result == QDialog::Accepted && !Save()) return;
  QDialog::done(result);
}

}  // namespace zerun
