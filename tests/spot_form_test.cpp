// Spotting in the window, on Qt's offscreen platform: the "Spotting..."
// dialog refuses settings that cannot be reported and shows how reporting
// goes; the settings are kept beside the record; and the window, spotting
// with a fixed dial, sends what the band monitor heard when it is quit, to
// a UDP socket of the test's on loopback (never the network's server).
#include "ui/spot_form.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <string>

#include "test_support.h"
#include "ui/main_form.h"
#include "ui/settings_store.h"
#include "widget_support.h"

namespace zerun {
namespace {

using test::ScratchDir;

TEST(SpotForm, RefusesWhatCannotBeReportedAndShowsHowItGoes) {
  SpotSettings start;
  start.callsign = "ZS1OWN";
  SpotStatus status{true, 17,
                    "cannot find the spot server nowhere.invalid:4739: Name or service not known"};
  TSpotForm form(nullptr, start, [&] { return status; });
  EXPECT_EQ(form.Callsign->text(), "ZS1OWN");
  EXPECT_EQ(form.Server->text(), "") << "the network's own server shows as the hint";
  EXPECT_EQ(form.Sent->text(), "17");
  EXPECT_TRUE(form.Error->text().startsWith("cannot find the spot server"));

  const struct {
    const char *call, *locator, *server, *why;
  } refused[] = {
      {"ZS1 OWN", "KF05", "", "Give your callsign"},
      {"ZS1OWN", "KF5", "", "Give your Maidenhead locator"},
      {"ZS1OWN", "KF05", "localhost", "The server is not HOST:PORT"},
  };
  form.On->setChecked(true);
  for (const auto& r : refused) {
    form.Callsign->setText(r.call);
    form.Locator->setText(r.locator);
    form.Server->setText(r.server);
    form.accept();
    EXPECT_EQ(form.result(), QDialog::Rejected) << r.call << " stays open";
    EXPECT_TRUE(form.Note->text().startsWith(r.why)) << form.Note->text().toStdString();
  }
  form.Callsign->setText("zs1own");
  form.Locator->setText("kf05ab");
  form.Antenna->setText("loop on the roof");
  form.Server->setText("127.0.0.1:14739");
  status = SpotStatus{true, 18, ""};
  form.ShowStatus();
  form.show();
  test::SaveShot(test::Grab(&form), "spot_form");
  EXPECT_TRUE(form.Note->text().startsWith("Spots come from")) << "the refusal goes with a change";
  form.accept();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  const SpotSettings s = form.Settings();
  EXPECT_TRUE(s.on);
  EXPECT_EQ(s.callsign, "ZS1OWN");
  EXPECT_EQ(s.locator, "KF05AB");
  EXPECT_EQ(s.antenna, "loop on the roof");
  EXPECT_EQ(SpotServerText(s.server), "127.0.0.1:14739");
  EXPECT_EQ(form.Error->text(), "none");
}

// A socket on loopback that the window reports to.
struct Receiver {
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  int port = 0;
  Receiver() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    timeval t{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
  }
  ~Receiver() { ::close(fd); }
  std::string Next() {
    char buf[2048];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
  }
};

TEST(SpotForm, TheWindowReportsWhatTheBandMonitorHeardWhenItIsQuit) {
  ScratchDir d;
  Receiver server;
  const QString ini = QString::fromStdString(d / "Zerun.ini");
  SpotSettings kept;
  kept.on = true;
  kept.callsign = "ZS1OWN";
  kept.locator = "KF05";
  kept.server = SpotServer{"127.0.0.1", std::to_string(server.port)};
  QString error;
  ASSERT_TRUE(SettingsStore(ini).SaveSpotting(kept, &error)) << error.toStdString();
  ASSERT_TRUE(SettingsStore(ini).SaveFixedDial(FixedDial{473400, Sideband::kUpper}, &error));
  const SpotSettings loaded = SettingsStore(ini).LoadSpotting();
  EXPECT_TRUE(loaded.on);
  EXPECT_EQ(SpotServerText(loaded.server), SpotServerText(kept.server));

  WindowThread window;
  const MainFormOptions options = test::QuietWindow(d, ini);
  TMainForm form(window, options);
  EXPECT_TRUE(form.Spotting().running);
  BandNews piece;
  piece.kind = BandNews::kText;
  piece.signal = 1;
  piece.freqHz = 800;
  piece.snrDb = -12;
  piece.text = "CQ CQ DE ZR1ABC ZR1ABC K";
  form.ShowBandNews({piece});
  piece.signal = 2;
  piece.text = "CQ CQ DE ZS1OWN ZS1OWN K";  // the own call, from another station's window
  form.ShowBandNews({piece});
  EXPECT_TRUE(form.close());
  const std::string message = server.Next();
  ASSERT_FALSE(message.empty()) << "nothing was sent at the end";
  EXPECT_NE(message.find("ZR1ABC"), std::string::npos);
  EXPECT_EQ(message.find("ZS1OWN", message.find("ZR1ABC")), std::string::npos);
  EXPECT_EQ(form.Spotting().sent, 1u);
}

}  // namespace
}  // namespace zerun
