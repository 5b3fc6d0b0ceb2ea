#include "ui/spot_form.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/callsign.h"
#include "ui/dialog_frame.h"

namespace zerun {

TSpotForm::TSpotForm(QWidget* parent, const SpotSettings& settings,
                     std::function<SpotStatus()> status)
    : QDialog(parent), status_(std::move(status)) {
  setWindowTitle(QStringLiteral("Spotting"));
  On = new QCheckBox(QStringLiteral("Report the stations heard to the reception-report network"),
                     this);
  Callsign = new QLineEdit(this);
  Callsign->setPlaceholderText(QStringLiteral("your callsign, such as PA3ABC"));
  Locator = new QLineEdit(this);
  Locator->setPlaceholderText(QStringLiteral("Maidenhead locator, such as JO22DB"));
  Antenna = new QLineEdit(this);
  Antenna->setPlaceholderText(QStringLiteral("the receiving antenna, in words (may be empty)"));
  Antenna->setMaxLength(64);
  Server = new QLineEdit(this);
  Server->setPlaceholderText(QString::fromStdString(SpotServerText(SpotServer{})));
  Sent = new QLabel(this);
  Error = new QLabel(this);
  Error->setWordWrap(true);
  const QString hint = QStringLiteral(
      "Spots come from the Band Activity monitor during live reception, at "
      "radio frequency: choose a rig or a fixed dial in Rig Control.");
  Note = new QLabel(this);

  auto* form = new QFormLayout;
  form->addRow(On);
  form->addRow(QStringLiteral("Callsign:"), Callsign);
  form->addRow(QStringLiteral("Locator:"), Locator);
  form->addRow(QStringLiteral("Antenna:"), Antenna);
  form->addRow(QStringLiteral("Server:"), Server);
  form->addRow(QStringLiteral("Spots sent:"), Sent);
  form->addRow(QStringLiteral("Last error:"), Error);
  const ButtonRow buttons =
      FormWithNote(this, form, Note, hint, {Callsign, Locator, Antenna, Server}, On);
  OkButt = buttons.ok;
  CancButt = buttons.cancel;

  On->setChecked(settings.on);
  Callsign->setText(QString::fromStdString(settings.callsign));
  Locator->setText(QString::fromStdString(settings.locator));
  Antenna->setText(QString::fromStdString(settings.antenna));
  if (SpotServerText(settings.server) != SpotServerText(SpotServer{}))
    Server->setText(QString::fromStdString(SpotServerText(settings.server)));
  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, [this] { ShowStatus(); });
  timer_->start(250);
  ShowStatus();
}

SpotSettings TSpotForm::Settings() const {
  SpotSettings s;
  s.on = On->isChecked();
  s.callsign = Callsign->text().trimmed().toUpper().toStdString();
  s.locator = Locator->text().trimmed().toUpper().toStdString();
  s.antenna = Antenna->text().trimmed().toStdString();
  const QString server = Server->text().trimmed();
  if (!server.isEmpty()) ParseSpotServer(server.toStdString(), &s.server);
  return s;
}

QString TSpotForm::Problem() const {
  const SpotSettings s = Settings();
  SpotServer server;
  const QString typed = Server->text().trimmed();
  if (!typed.isEmpty() && !ParseSpotServer(typed.toStdString(), &server))
    return QStringLiteral("The server is not HOST:PORT.");
  // The station's own rule; the callsign and locator matter once it is on.
  switch (CheckSpotReceiver(s.callsign, s.locator, Antenna->text().toStdString(), s.server)) {
    case SpotFault::kAntennaText:
      return QStringLiteral("The antenna takes printable ASCII text only.");
    case SpotFault::kCallsign:
      if (s.on) return QStringLiteral("Give your callsign (such as PA3ABC or PA/G4XYZ/P).");
      break;
    case SpotFault::kLocator:
      if (s.on) return QStringLiteral("Give your Maidenhead locator (such as JO22 or JO22DB).");
      break;
    case SpotFault::kAntennaLength:
    case SpotFault::kServer:
    case SpotFault::kNone:
      break;
  }
  return {};
}

void TSpotForm::ShowStatus() {
  const SpotStatus s = status_ ? status_() : SpotStatus{};
  Sent->setText(s.running ? QString::number(s.sent)
                          : QStringLiteral("%1 (not reporting)").arg(s.sent));
  Error->setText(s.lastError.empty() ? QStringLiteral("none")
                                     : QString::fromStdString(s.lastError));
}

void TSpotForm::done(int result) {
  if (result == QDialog::Accepted) {
    if (const QString why = Problem(); !why.isEmpty()) {
      Note->setText(why);
      return;
    }
  }
  QDialog::done(result);
}

}  // namespace zerun
