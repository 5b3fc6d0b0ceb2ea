// The rig through Hamlib against a real rigctld (its dummy rig, reached as
// model 2), read back with rigctl: keying and unkeying, the dial frequency
// turned into radio frequency, a rig that is not there, one that refuses its
// PTT, one that stops answering while keyed, and the station keying the rig
// around a transmission on every way out.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "core/radio_frequency.h"
#include "io/rig_control.h"
#include "rigctld.h"
#include "station/station_controller.h"
#include "test_support.h"
#include "tx/port_io.h"

namespace zerun {
namespace {

using namespace std::chrono_literals;
using test::Rigctld;
using test::WaitFor;

#define NEED_RIGCTLD()                                                                     \
  do {                                                                                     \
    if (const std::string why = test::RigctldMissing(); !why.empty()) GTEST_SKIP() << why; \
  } while (0)

RigSettings NetRig(const std::string& address, PttType ptt = PttType::kCat) {
  RigSettings r;
  r.model = 2;
  r.port = address;
  r.ptt = ptt;
  return r;
}

TEST(RadioFrequency, DialPlusAudioOnTheUpperSidebandMinusOnTheLower) {
  struct Case {
    Sideband sideband;
    double dial, audio;
    std::optional<double> rf;
  } cases[] = {
      {Sideband::kUpper, 473400, 800, 474200},
      {Sideband::kLower, 473400, 800, 472600},
      {Sideband::kUpper, 14074000, 1500.5, 14075500.5},
      {Sideband::kUnknown, 145000000, 800, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(RadioFrequencyHz(c.dial, c.sideband, c.audio), c.rf);
  EXPECT_EQ(RadioFrequencyText(474200), "474200.0 Hz");
}

TEST(RigSettingsCheck, NamesWhatIsMissingBeforeAnythingOpens) {
  struct Case {
    RigSettings rig;
    std::string why;  // a part of the reason; empty: accepted
  } cases[] = {
      {RigSettings{}, ""},
      {NetRig("127.0.0.1:4532"), ""},
      {NetRig(""), ""},  // Hamlib's own default address
      {RigSettings{999999, "", 0, PttType::kCat, ""}, "not a rig model that Hamlib knows"},
      // A serial rig without its port would open the first serial port.
      {RigSettings{3073, "", 0, PttType::kCat, ""}, "serial port: name its device"},
      {RigSettings{3073, "/dev/ttyUSB0", 4800, PttType::kRts, ""}, ""},
      {RigSettings{3073, "/dev/ttyUSB0", 4801, PttType::kCat, ""}, "not a serial speed"},
      {NetRig("127.0.0.1:4532", PttType::kDtr), "needs the serial device whose line keys"},
      {RigSettings{2, "127.0.0.1:4532", 0, PttType::kRts, "host:1"}, "is not a serial device"},
  };
  for (const Case& c : cases) {
    const std::string why = CheckRigSettings(c.rig);
    if (c.why.empty()) {
      EXPECT_EQ(why, "") << c.rig.model;
    } else {
      EXPECT_NE(why.find(c.why), std::string::npos) << c.rig.model << ": " << why;
    }
  }
  EXPECT_EQ(RigDescription(NetRig("127.0.0.1:4532")),
            "Hamlib NET rigctl (model 2) at 127.0.0.1:4532");
}

TEST(RigControl, KeysAndUnkeysARigctldAndReadsItsDial) {
  NEED_RIGCTLD();
  Rigctld rig;
  ASSERT_TRUE(rig.Ok());
  ASSERT_EQ(rig.Rigctl("F 473400"), "");
  ASSERT_EQ(rig.Rigctl("M USB 2400"), "");
  RigControl control;
  control.SetRig(NetRig(rig.Address()));

  EXPECT_EQ(control.Key(), "");
  EXPECT_EQ(rig.Ptt(), "1");
  EXPECT_TRUE(control.Status().keyed);
  EXPECT_EQ(control.Unkey(), "");
  EXPECT_EQ(rig.Ptt(), "0");
  EXPECT_FALSE(control.Status().keyed);

  // The dial and the sideband follow the rig, read once a second.
  struct Case {
    const char* mode;
    Sideband sideband;
    std::optional<double> rfOf800;
  } cases[] = {{"USB", Sideband::kUpper, 474200},
               {"LSB", Sideband::kLower, 472600},
               {"PKTUSB", Sideband::kUpper, 474200},
               {"FM", Sideband::kUnknown, std::nullopt}};
  for (const Case& c : cases) {
    ASSERT_EQ(rig.Rigctl(std::string("M ") + c.mode + " 0"), "");
    // The reading that brought the mode: a later one may time out on a
    // loaded machine, and a rig that does not answer has no dial.
    RigStatus s;
    ASSERT_TRUE(WaitFor(
        [&] {
          s = control.Status();
          return s.mode == c.mode;
        },
        3s))
        << c.mode;
    EXPECT_TRUE(s.answering);
    EXPECT_TRUE(s.dialKnown);
    EXPECT_EQ(s.dialHz, 473400);
    EXPECT_EQ(s.sideband, c.sideband) << c.mode;
    EXPECT_EQ(RadioFrequencyHz(s.dialHz, s.sideband, 800), c.rfOf800) << c.mode;
  }

  // Stopping the control unkeys a keyed rig.
  EXPECT_EQ(control.Key(), "");
  EXPECT_EQ(rig.Ptt(), "1");
  EXPECT_EQ(control.Stop(), "");
  EXPECT_EQ(rig.Ptt(), "0");
}

TEST(RigControl, ARigThatIsNotThereIsNamedWithHamlibsReason) {
  const int port = test::FreeLoopbackPort();
  RigControl control;
  const RigSettings settings = NetRig("127.0.0.1:" + std::to_string(port));
  control.SetRig(settings);
  const std::string why = control.Key();
  EXPECT_NE(why.find("cannot be opened: IO error"), std::string::npos) << why;
  EXPECT_NE(why.find("127.0.0.1:" + std::to_string(port)), std::string::npos) << why;
  ASSERT_TRUE(WaitFor([&] { return !control.Status().error.empty(); }, 3s));
  EXPECT_FALSE(control.Status().keyed);  // nothing reached a rig
  EXPECT_FALSE(control.Status().dialKnown);
  EXPECT_EQ(control.Stop(), "");
}

TEST(RigControl, ARigThatRefusesItsPttIsNotLeftMarkedKeyed) {
  NEED_RIGCTLD();
  Rigctld rig(/*keyable=*/false);
  ASSERT_TRUE(rig.Ok());
  RigControl control;
  control.SetRig(NetRig(rig.Address()));
  const std::string why = control.Key();
  EXPECT_NE(why.find("did not key: Invalid parameter"), std::string::npos) << why;
  EXPECT_FALSE(control.Status().keyed);  // a refusal changed nothing: no unkey to retry
  EXPECT_EQ(control.Unkey(), "");
}

TEST(RigControl, ARigThatStopsAnsweringWhileKeyedIsUnkeyedOnTheNextTry) {
  NEED_RIGCTLD();
  Rigctld rig;
  ASSERT_TRUE(rig.Ok());
  RigControl control;
  std::atomic<int> lost{0};
  std::string lostWhy;
  uint64_t lostRequest = 0;
  std::mutex mu;
  control.SetLostHandler([&](const std::string& why, uint64_t keyRequest) {
    std::lock_guard<std::mutex> lock(mu);
    lostWhy = why;
    lostRequest = keyRequest;
    ++lost;
  });
  control.SetRig(NetRig(rig.Address()));
  // A PTT test's spell first: the news names the transmission's request.
  control.PulsePtt(200ms);
  ASSERT_TRUE(WaitFor([&] { return control.Status().keyed; }, 2s));
  ASSERT_TRUE(WaitFor([&] { return !control.Status().keyed; }, 3s));
  uint64_t keyRequest = 0;
  ASSERT_EQ(control.Key(&keyRequest), "");
  ASSERT_EQ(rig.Ptt(), "1");

  rig.Pause();  // the daemon hears nothing now
  EXPECT_TRUE(WaitFor([&] { return lost.load() == 1; }, 5s));
  {
    std::lock_guard<std::mutex> lock(mu);
    EXPECT_NE(lostWhy.find("timed out"), std::string::npos) << lostWhy;
    EXPECT_EQ(lostRequest, keyRequest);
  }
  const std::string why = control.Unkey();
  EXPECT_FALSE(why.empty());
  EXPECT_TRUE(control.Status().keyed);  // perhaps still keyed: the worker keeps trying

  rig.Resume();
  EXPECT_TRUE(WaitFor([&] { return !control.Status().keyed; }, 6s));
  EXPECT_EQ(rig.Ptt(), "0");
  EXPECT_EQ(lost.load(), 1);
}

TEST(RigControl, APttTestKeysForASecond) {
  NEED_RIGCTLD();
  Rigctld rig;
  ASSERT_TRUE(rig.Ok());
  // Read over a connection opened beforehand: an answer takes milliseconds,
  // where starting rigctl may take most of the second on a loaded machine.
  test::RigctldLink link(rig.Port());
  ASSERT_TRUE(link.Ok());
  RigControl control;
  control.SetRig(NetRig(rig.Address()));
  const auto start = std::chrono::steady_clock::now();
  control.PulsePtt(1000ms);
  // The worker opens the rig first, which may take a while on a loaded machine.
  ASSERT_TRUE(WaitFor([&] { return control.Status().keyed; }, 5s))
      << control.Status().pttError << " " << control.Status().error;
  EXPECT_EQ(link.Ask("t"), "1");
  ASSERT_TRUE(WaitFor([&] { return !control.Status().keyed; }, 3s));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1000ms);
  EXPECT_EQ(rig.Ptt(), "0");
}

// ---- the station ----

// A parallel port that notes the rig's PTT, as rigctl reads it, when it is
// claimed and released, and counts the register writes.
class PttNotingPort : public PortIo {
 public:
  PttNotingPort(const Rigctld* rig, std::vector<std::string>* log) : rig_(rig), log_(log) {}
  bool OpenDriver(const std::string&, int, std::string*) override {
    log_->push_back("open ptt=" + (rig_ ? rig_->Ptt() : std::string("-")));
    return true;
  }
  bool WriteByte(uint16_t, uint8_t) override {
    if (log_->empty() || log_->back() != "write") log_->push_back("write");
    return true;
  }
  void CloseDriver() override {
    log_->push_back("close ptt=" + (rig_ ? rig_->Ptt() : std::string("-")));
  }
  void SleepMs(int) override {}
  std::string LastError() const override { return ""; }

 private:
  const Rigctld* rig_;
  std::vector<std::string>* log_;
};

struct Station {
  explicit Station(const Rigctld* rig) {
    StationOptions options;
    options.makePortIo = [this, rig] { return std::make_unique<PttNotingPort>(rig, &log); };
    station = std::make_unique<StationController>(window, view, options);
    station->SelectTxPort(kLpt1);
    station->SetEntryText("CQ");
  }
  ~Station() { station->Quit(); }
  WindowThread window;
  test::RecorderView view;
  std::vector<std::string> log;
  std::unique_ptr<StationController> station;
};

TEST(StationRig, KeysBeforeThePortIsClaimedAndUnkeysAfterItIsReleased) {
  NEED_RIGCTLD();
  Rigctld rig;
  ASSERT_TRUE(rig.Ok());
  ASSERT_EQ(rig.Rigctl("F 473400"), "");
  ASSERT_EQ(rig.Rigctl("M LSB 2400"), "");
  Station s(&rig);
  s.station->SetRig(NetRig(rig.Address()));
  // Each way out of transmission that the station has: standby, receive
  // (playback of a file) and quitting.
  for (const std::string way : {"standby", "playback", "quit"}) {
    s.log.clear();
    s.station->StartTransmit();
    ASSERT_TRUE(s.station->Transmitting()) << way;
    EXPECT_EQ(rig.Ptt(), "1") << way;
    if (way == "standby") s.station->Standby();
    if (way == "playback") {
      const test::ScratchDir d;
      test::WriteFile(d / "quiet.wav", test::WavBytes(std::vector<int16_t>(11025)));
      s.station->PlayFile(d / "quiet.wav");
      s.station->Standby();
    }
    if (way == "quit") s.station->Quit();
    EXPECT_EQ(rig.Ptt(), "0") << way;
    EXPECT_EQ(s.log, (std::vector<std::string>{"open ptt=1", "write", "close ptt=1"})) << way;
  }
  EXPECT_TRUE(s.view.warnings.empty()) << s.view.warnings.front();
}

TEST(StationRig, ARigThatCannotBeKeyedStopsTheTransmissionBeforeAnyTone) {
  Station s(nullptr);
  const std::string address = "127.0.0.1:" + std::to_string(test::FreeLoopbackPort());
  s.station->SetRig(NetRig(address));
  s.station->StartTransmit();
  EXPECT_FALSE(s.station->Transmitting());
  EXPECT_EQ(s.view.opButton, kStandby);
  EXPECT_TRUE(s.log.empty());  // the port was never claimed
  ASSERT_EQ(s.view.warnings.size(), 1u);
  EXPECT_EQ(s.view.warnings[0].rfind("Unable to key the rig: Hamlib NET rigctl (model 2) at " +
                                         address + " cannot be opened: IO error",
                                     0),
            0u)
      << s.view.warnings[0];
}

TEST(StationRig, ARigThatStopsAnsweringEndsTheTransmission) {
  NEED_RIGCTLD();
  Rigctld rig;
  ASSERT_TRUE(rig.Ok());
  Station s(&rig);
  s.station->SetRig(NetRig(rig.Address()));
  s.station->StartTransmit();
  ASSERT_TRUE(s.station->Transmitting());
  rig.Kill();
  const bool ended = s.window.RunUntil([&] { return !s.station->Transmitting(); },
                                       std::chrono::steady_clock::now() + 6s);
  EXPECT_TRUE(ended);
  EXPECT_EQ(s.view.opButton, kStandby);
  ASSERT_EQ(s.view.warnings.size(), 1u);  // no second message for the failed unkey
  EXPECT_NE(s.view.warnings[0].find("stopped answering while keyed"), std::string::npos)
      << s.view.warnings[0];
  EXPECT_EQ(s.log.back().rfind("close", 0), 0u);  // the port was released
  EXPECT_TRUE(s.station->Snapshot().rigKeyed);    // not known to be unkeyed: tried again
}

TEST(StationRig, TheSnapshotCarriesTheDialAndItsRadioFrequency) {
  NEED_RIGCTLD();
  Rigctld rig;
  ASSERT_TRUE(rig.Ok());
  ASSERT_EQ(rig.Rigctl("F 473400"), "");
  ASSERT_EQ(rig.Rigctl("M USB 2400"), "");
  Station s(&rig);
  EXPECT_FALSE(s.station->Snapshot().RadioHz(800));  // no rig yet
  s.station->SetRig(NetRig(rig.Address(), PttType::kNone));
  // The first snapshot with the dial read: a later reading may time out on a
  // loaded machine, and a rig that does not answer has no dial.
  StationSnapshot snap;
  ASSERT_TRUE(WaitFor(
      [&] {
        snap = s.station->Snapshot();
        return snap.dialKnown;
      },
      10s));
  EXPECT_EQ(snap.RadioHz(800), 474200);
  EXPECT_EQ(snap.dialMode, "USB");
  EXPECT_EQ(snap.rigName, "Hamlib NET rigctl (model 2) at " + rig.Address());
  // Without PTT the rig is not keyed for a transmission.
  s.station->StartTransmit();
  EXPECT_TRUE(s.station->Transmitting());
  EXPECT_EQ(rig.Ptt(), "0");
  s.station->Standby();
}

}  // namespace
}  // namespace zerun
