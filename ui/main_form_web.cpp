// The main window's side of serving the station to browsers: the
// "Web Access..." dialog, and the web face that watches the station beside
// the window while it is on.
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include "core/view_tee.h"
#include "station/station_controller.h"
#include "ui/main_form.h"
#include "ui/web_form.h"
#include "web/web_face.h"
#include "web/web_page.h"
#include "web/web_password.h"

namespace zerun {

// Carries the web access dialog's result into the settings and the running web face. An accepted
// dialog stores a newly typed password, saves the settings, then stops and starts the face as they
// ask. StartWeb builds the face and has a window timer poll it; StopWeb halts that timer before
// destroying the face. A null web_ stands for "off" in both the poll and the status text.
void TMainForm::WebAccessClick() {
  const web::PasswordFile password(store_.WebPasswordPath().toStdString());
  TWebForm dialog(this, web_settings_, password.IsSet(), [this] { return WebStatus(); });
  if (dialog.exec() != QDialog::Accepted) return;
  std::string error;
  if (!dialog.NewPassword().empty()) {
    QDir().mkpath(QFileInfo(store_.WebPasswordPath()).absolutePath());
    if (!password.Set(dialog.NewPassword(), &error))
      ShowWarning("The password is not set: " + error);
  }
  const WebAccessSettings chosen = dialog.Settings();
  QString saveError;
  if (!store_.SaveWebAccess(chosen, &saveError)) ShowWarning(saveError.toStdString());
  // Compared before web_settings_ is overwritten, while the old values are still there. A changed
  // address or viewer login needs StopWeb first, because StartWeb returns at once while web_ is
  // set and the face would keep its old options.
  const bool again =
      chosen.listen != web_settings_.listen || chosen.viewersLogin != web_settings_.viewersLogin;
  web_settings_ = chosen;
  if (!chosen.on || again) StopWeb();
  if (chosen.on) StartWeb();
}

void TMainForm::StartWeb() {
  if (web_) return;
  web::FaceOptions o;
  if (!web::ParseListenAddress(web_settings_.listen, &o.server.address, &o.server.port)) {
    ShowWarning("The station is not served: " + web_settings_.listen + " is not ADDR:PORT.");
    return;
  }
  o.server.pageDir = web::PageDir(nullptr);
  o.server.viewersLogin = web_settings_.viewersLogin;
  o.server.passwordFile = store_.WebPasswordPath().toStdString();
  web_ = std::make_unique<web::WebFace>(window_, *station_, *tee_, o);
  std::string error;
  if (!web_->Start(&error)) {
    // A face that did not start must not stay in web_: WebStatus would report it as serving, and
    // the next StartWeb would return without trying.
    web_.reset();
    ShowWarning("The station is not served: " + error + ".");
    return;
  }
  // Made once and kept across stops, so the timeout is connected a single time.
  if (!WebTimer) {
    WebTimer = new QTimer(this);
    connect(WebTimer, &QTimer::timeout, this, [this] {
      if (web_) web_->Poll();
    });
  }
  WebTimer->start(250);
}

void TMainForm::StopWeb() {
  if (WebTimer) WebTimer->stop();
  web_.reset();  // the page's transmission, if any, ends with it
}

std::string TMainForm::WebStatus() const {
  if (!web_) return "off";
  const web::WebServer::Figures f = web_->Figures();
  std::string s = "serving " + web_->Url() + ", " + std::to_string(f.viewers) +
                  (f.viewers == 1 ? " viewer" : " viewers");
  if (!web_->PageTransmitter().empty()) s += "; sending for " + web_->PageTransmitter();
  return s;
}

}  // namespace zerun
