/*
 * Lets the operator edit the web access settings and enter a new password, while a status line
 * refreshes itself. The constructor fills the fields from the given settings; nothing is applied
 * or stored here, so the result has to be read through Settings() and NewPassword(). Accepting
 * goes through done(), which keeps the dialog open as long as Problem() returns a message.
 */
#include "ui/web_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/dialog_frame.h"
#include "web/web_password.h"
#include "web/web_server.h"

namespace zerun {

TWebForm::TWebForm(QWidget* parent, const WebAccessSettings& settings, bool passwordSet,
                   std::function<std::string()> status)
    : QDialog(parent), password_set_(passwordSet), status_(std::move(status)) {
  setWindowTitle(QStringLiteral("Web Access"));
  On = new QCheckBox(QStringLiteral("Serve the station to web browsers"), this);
  Listen = new QLineEdit(this);
  Listen->setPlaceholderText(QStringLiteral("127.0.0.1:8073"));
  Viewers = new QComboBox(this);
  Viewers->addItem(QStringLiteral("anyone who reaches the port"));
  Viewers->addItem(QStringLiteral("only after the operator's login"));
  Password = new QLineEdit(this);
  Password->setEchoMode(QLineEdit::Password);
  Password->setPlaceholderText(passwordSet ? QStringLiteral("leave empty to keep the one set")
                                           : QStringLiteral("at least 8 characters"));
  Again = new QLineEdit(this);
  Again->setEchoMode(QLineEdit::Password);
  Status = new QLabel(this);
  Status->setWordWrap(true);
  Status->setTextInteractionFlags(Qt::TextSelectableByMouse);
  const QString hint = QStringLiteral(
      "Viewers see the station at this address (or log in first, as chosen above); "
      "changing it needs the operator's password. Another address than 127.0.0.1 opens "
      "it to the network.");
  Note = new QLabel(this);

  auto* form = new QFormLayout;
  form->addRow(On);
  form->addRow(QStringLiteral("Address:"), Listen);
  form->addRow(QStringLiteral("Viewers:"), Viewers);
  form->addRow(QStringLiteral("Operator's password:"), Password);
  form->addRow(QStringLiteral("Again:"), Again);
  form->addRow(QStringLiteral("Now:"), Status);
  const ButtonRow buttons = FormWithNote(this, form, Note, hint, {Listen, Password, Again});
  OkButt = buttons.ok;
  CancButt = buttons.cancel;

  On->setChecked(settings.on);
  Listen->setText(QString::fromStdString(settings.listen));
  Viewers->setCurrentIndex(settings.viewersLogin ? 1 : 0);
  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, [this] { ShowStatus(); });
  // Twice a second; the direct call below fills the line at once instead of after the first 500
  // ms.
  timer_->start(500);
  ShowStatus();
}

WebAccessSettings TWebForm::Settings() const {
  WebAccessSettings w;
  w.on = On->isChecked();
  const QString listen = Listen->text().trimmed();
  // A blank field means the default address, and Problem() checks that default too, since it reads
  // the address through here.
  w.listen = listen.isEmpty() ? std::string("127.0.0.1:8073") : listen.toStdString();
  w.viewersLogin = Viewers->currentIndex() == 1;
  return w;
}

// Empty when nothing was typed, which stands for keeping the password already set.
std::string TWebForm::NewPassword() const {
  return Password->text().toStdString();
}

// Returns the first problem found, or an empty string when the input can be accepted.
QString TWebForm::Problem() const {
  std::string address;
  uint16_t port = 0;
  if (!web::ParseListenAddress(Settings().listen, &address, &port))
    return QStringLiteral("The address is not ADDR:PORT, such as 127.0.0.1:8073.");
  // Compared before the empty case, so text typed only in the second field is caught as well.
  if (Password->text() != Again->text()) return QStringLiteral("The passwords differ.");
  if (!Password->text().isEmpty() &&
      Password->text().size() < static_cast<int>(web::PasswordFile::kMinLength))
    return QStringLiteral("The password is shorter than 8 characters.");
  // An empty password passes if one is already set or if serving is switched off.
  if (On->isChecked() && Password->text().isEmpty() && !password_set_)
    return QStringLiteral(
        "Set the operator's password: without it nothing can be changed "
        "from the page.");
  return {};
}

// The check matters because calling an empty std::function throws.
void TWebForm::ShowStatus() {
  Status->setText(QString::fromStdString(status_ ? status_() : std::string()));
}

// QDialog's accept() and reject() both end here. Returning before the base call leaves the dialog
// open with the problem in the note; cancelling skips the checks.
void TWebForm::done(int result) {
  if (result == QDialog::Accepted) {
    const QString problem = Problem();
    if (!problem.isEmpty()) {
      Note->setText(problem);
      return;
    }
  }
  QDialog::done(result);
}

}  // namespace zerun
