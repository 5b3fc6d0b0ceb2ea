// Web access from the window, on Qt's offscreen platform: the
// "Web Access..." dialog refuses what cannot be served, and the window,
// with web access kept on in its settings, serves the page on loopback
// beside itself until it is closed.
#include "ui/web_form.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <string>

#include "test_support.h"
#include "ui/main_form.h"
#include "ui/settings_store.h"
#include "web/web_face.h"
#include "web/web_password.h"
#include "widget_support.h"

namespace zerun {
namespace {

using test::ScratchDir;

// One form goes through all the rows, so each row sets all four inputs and nothing is left over
// from the row before. Each row has one thing wrong: the last has a good address and no passwords
// that could differ, but it turns access on.
TEST(WebForm, RefusesWhatCannotBeServed) {
  TWebForm form(nullptr, WebAccessSettings{}, false, [] { return std::string("off"); });
  EXPECT_EQ(form.Listen->text(), "127.0.0.1:8073");
  EXPECT_EQ(form.Status->text(), "off");
  const struct {
    const char *listen, *password, *again;
    bool on;
    const char* why;
  } refused[] = {
      {"localhost", "", "", false, "The address is not ADDR:PORT"},
      {"127.0.0.1:99999", "", "", false, "The address is not ADDR:PORT"},
      {"127.0.0.1:8073", "station one", "station two", false, "The passwords differ"},
      {"127.0.0.1:8073", "short", "short", false, "The password is shorter"},
      {"127.0.0.1:8073", "", "", true, "Set the operator's password"},
  };
  for (const auto& r : refused) {
    form.Listen->setText(r.listen);
    form.Password->setText(r.password);
    form.Again->setText(r.again);
    form.On->setChecked(r.on);
    form.accept();
    // A dialog that has not been closed has the result Rejected too, so this shows only that
    // accept() did not take the input; the note's text shows which check stopped it.
    EXPECT_EQ(form.result(), QDialog::Rejected) << r.listen << " stays open";
    EXPECT_TRUE(form.Note->text().startsWith(r.why)) << form.Note->text().toStdString();
  }
  // On is still checked from the last refused row, which is why s.on is true below although
  // nothing sets it here.
  form.Listen->setText("0.0.0.0:8080");
  form.Viewers->setCurrentIndex(1);
  form.Password->setText("station one");
  form.Again->setText("station one");
  form.show();
  test::SaveShot(test::Grab(&form), "web_form");
  form.accept();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  const WebAccessSettings s = form.Settings();
  EXPECT_TRUE(s.on);
  EXPECT_EQ(s.listen, "0.0.0.0:8080");
  EXPECT_TRUE(s.viewersLogin);
  EXPECT_EQ(form.NewPassword(), "station one");
}

// The page's first line, from a port on loopback.
std::string FirstLine(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    const std::string get = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    ::send(fd, get.data(), get.size(), MSG_NOSIGNAL);
    char buf[256];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n > 0) answer.assign(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  // Without a line end find gives npos and substr keeps the whole answer, so a refused connection
  // comes back as an empty string.
  return answer.substr(0, answer.find("\r\n"));
}

TEST(WebForm, TheWindowServesTheStationWhileWebAccessIsOn) {
  ScratchDir d;
  const QString ini = QString::fromStdString(d / "Zerun.ini");
  QString error;
  // Both the settings and the password go to disk before the window is made, because the server is
  // expected to be running once the window's constructor returns. Port 0 lets the system pick a
  // free port, so the real one is read from Url().
  ASSERT_TRUE(
      SettingsStore(ini).SaveWebAccess(WebAccessSettings{true, "127.0.0.1:0", false}, &error));
  std::string why;
  ASSERT_TRUE(web::PasswordFile(SettingsStore(ini).WebPasswordPath().toStdString())
                  .Set("station one", &why))
      << why;
  WindowThread window;
  TMainForm form(window, test::QuietWindow(d, ini));
  ASSERT_NE(form.Web(), nullptr);
  ASSERT_TRUE(form.Web()->Running());
  const std::string url = form.Web()->Url();
  EXPECT_EQ(url.rfind("http://127.0.0.1:", 0), 0u) << url;
  EXPECT_NE(form.WebStatus().find("serving " + url), std::string::npos) << form.WebStatus();
  // The scheme, the loopback address and the colon take 7 + 9 + 1 = 17 characters; stoi reads the
  // digits after them. The port is kept here because Web() is null once the window is closed.
  const uint16_t port = static_cast<uint16_t>(std::stoi(url.substr(17)));
  EXPECT_EQ(FirstLine(port), "HTTP/1.1 200 OK");
  EXPECT_TRUE(form.close());
  EXPECT_EQ(form.Web(), nullptr);
  EXPECT_EQ(FirstLine(port), "") << "closing the window ends serving";
}

}  // namespace
}  // namespace zerun
