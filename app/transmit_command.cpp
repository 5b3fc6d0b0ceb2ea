// zerun transmit: the transmitter without a window. Sends a text (from
// --text or standard input) or runs a beacon (--beacon FILE, repeated until
// stopped) through a parallel port, a serial port or the audio output,
// keying a rig through Hamlib around it when --rig names one. The port is
// released and the rig unkeyed on every way out: end of text, Ctrl+C,
// SIGTERM, SIGHUP, a write error and a rig that stops answering.
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>

#include "app/cli_args.h"
#include "app/cli_view.h"
#include "app/commands.h"
#include "app/rig_options.h"
#include "app/stop_signals.h"
#include "station/station_controller.h"
#include "tx/tone_encoder.h"
#include "tx/tx_text.h"

namespace zerun::cli {
namespace {

struct TransmitOptions {
  std::string text, beacon, serialDevice, device;
  int port = kCom1;  // index in kPortNames
  int format = 0, baud = 0, speed = kNormal;
  bool turbo = false, lsb = false;
  double center = 800, shift = 1, phase = 0, ampl = 1;
  RigOptions rig;
  CLI::Option *textOption, *beaconOption, *serialDeviceOption, *deviceOption;
};

// The ports --port takes, in the order of their numbers.
const std::vector<std::string> kPortNames = {"lpt1", "lpt2", "com1", "com2", "com3", "audio"};
static_assert(kLpt1 == 0 && kLpt2 == 1 && kCom1 == 2 && kCom2 == 3 && kCom3 == 4 && kAudioOut == 5);

int Usage(const std::string& error) {
  return UsageError("transmit", error);
}

// The terminal view of a transmission: the entry area is the queue shown on
// the status line, not printed.
class TransmitView : public CliView {
 public:
  void SetInAreaText(const std::string&) override {}
};

std::string Printable(int c) {
  return c >= 32 && c < 127 ? std::string(1, char(c)) : " ";
}

// The options' mistakes, for a usage error; empty when they go together.
std::string TransmitOptionsMistake(const TransmitOptions& o) {
  const int port = o.port;
  if (o.serialDeviceOption->count() > 0 && (port < kCom1 || port > kCom3))
    return "--serial-device needs a COM port (--port com1, com2 or com3)";
  if (o.deviceOption->count() > 0 && port != kAudioOut) return "--device needs --port audio";
  if (std::string mistake = CheckRigOptions(o.rig); !mistake.empty()) return mistake;
  return CheckShiftMult(o.shift, o.speed, o.center);
}

// The text to send: the option's, or standard input's with its line ends
// as spaces. A beacon's line is checked by the same rule (a file that
// cannot be read is reported when it is loaded). The exit status when the
// text cannot be sent.
std::optional<int> ReadTextToSend(const TransmitOptions& o, std::string* pending) {
  if (o.beaconOption->count() > 0) {
    std::ifstream file(o.beacon, std::ios::binary);
    std::string line;
    if (file && std::getline(file, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (const std::string why = UnsendableCharacter(line, true); !why.empty()) {
        std::fprintf(stderr, "zerun: %s: %s\n", o.beacon.c_str(), why.c_str());
        return 2;
      }
    }
    return std::nullopt;
  }
  if (o.textOption->count() > 0) {
    *pending = o.text;
  } else {
    std::string all((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    // Line ends become spaces; the last one is dropped.
    while (!all.empty() && (all.back() == '\n' || all.back() == '\r')) all.pop_back();
    for (char& c : all)
      if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    *pending = all;
  }
  if (pending->empty()) {
    std::fprintf(stderr, "zerun: nothing to send: the text is empty\n");
    return 1;
  }
  if (const std::string why = UnsendableCharacter(*pending, true); !why.empty()) {
    std::fprintf(stderr, "zerun: %s\n", why.c_str());
    return 2;
  }
  return std::nullopt;
}

// The transmitter as the options set it.
void SetUpTransmitter(const TransmitOptions& o, StationController& station) {
  station.SetSpeed(o.speed);
  if (o.turbo) station.SetTurbo(true);
  if (o.lsb) station.SetTxLsb(true);
  station.SetTxCenterHz(static_cast<float>(o.center));
  station.SetTxShiftMult(static_cast<float>(o.shift));
  station.SetCalibration(static_cast<float>(o.phase), static_cast<float>(o.ampl));
  station.SetSerialFormat(static_cast<SerialFormat>(o.format));
  station.SetSerialBaud(static_cast<SerialBaud>(o.baud));
  station.SelectTxPort(o.port);
  if (o.serialDeviceOption->count() > 0) station.SetTxDevicePath(o.port, o.serialDevice);
}

// One transmission: the text queued into the entry area as it empties, so
// that a text of any length goes out in order, a status line on a
// terminal, and the figures at the end.
class TransmitRun {
 public:
  using Clock = std::chrono::steady_clock;

  TransmitRun(const TransmitOptions& o, StationController& station, WindowThread& window,
              const StopSignals& stops, std::string pending)
      : o_(o),
        station_(station),
        window_(window),
        stops_(stops),
        beacon_(o.beaconOption->count() > 0),
        pending_(std::move(pending)) {}

  int Run();

 private:
  // Every tick after the start tone.
  void OnTick(const TxTick& tick);
  // The text joins the queue after the start tick and one idle tick: the
  // receiver hears the reference tone for a whole symbol even when the
  // output begins with its silent buffers.
  void TopUp();
  void ShowStatus(const std::string& device, double intervalS);
  int Finish();

  const TransmitOptions& o_;
  StationController& station_;
  WindowThread& window_;
  const StopSignals& stops_;
  const bool beacon_;
  std::string pending_;
  Clock::time_point started_ = Clock::now();
  Clock::time_point last_tick_ = Clock::now();
  Clock::time_point last_status_ = Clock::now() - std::chrono::seconds(1);
  uint64_t ticks_ = 0, sent_ = 0;
  bool text_done_ = false;
  int idle_after_text_ = 0;
};

void TransmitRun::OnTick(const TxTick& tick) {
  last_tick_ = Clock::now();
  ++ticks_;
  if (tick.charCompleted) ++sent_;
  // Two idle ticks after the whole text: the last character has had its
  // full symbol, and the idle tone after it a whole symbol too, so that
  // the sound output's queued buffers are out and a receiver sees the last
  // tone change completed before the output stops.
  if (!beacon_ && ticks_ > 1 && tick.currentChar == 0 && pending_.empty() &&
      station_.EntryText().empty() && !tick.loop) {
    text_done_ = ++idle_after_text_ >= 2;
  } else {
    idle_after_text_ = 0;
  }
}

void TransmitRun::TopUp() {
  if (pending_.empty() || ticks_ < 1) return;
  const std::string& area = station_.EntryText();
  if (area.size() >= kMaxTxText) return;
  const size_t n = std::min(pending_.size(), kMaxTxText - area.size());
  station_.SetEntryText(area + pending_.substr(0, n));
  pending_.erase(0, n);
}

void TransmitRun::ShowStatus(const std::string& device, double intervalS) {
  const auto now = Clock::now();
  if (now - last_status_ < std::chrono::milliseconds(200)) return;
  last_status_ = now;
  const double next =
      std::max(0.0, intervalS - std::chrono::duration<double>(now - last_tick_).count());
  const StationSnapshot tx = station_.Snapshot();
  const int c = tx.txCurrentChar;
  std::string queued = station_.EntryText();
  queued.append(pending_, 0, std::min<size_t>(pending_.size(), 40));
  if (queued.size() > 40) {
    queued.resize(37);
    queued.append("...");
  }
  std::string sending = "idle    ";
  if (c) {
    sending = "\"";
    sending += Printable(c);
    sending.append(tx.txSecondHalf ? "\" 1/2" : "\" 2/2");
  }
  std::fprintf(stderr, "\r%s  sending %s  tone %2d  next in %5.1f s  queued: %s\033[K",
               device.c_str(), sending.c_str(), tx.txLastTone, next, queued.c_str());
  std::fflush(stderr);
}

int TransmitRun::Run() {
  started_ = Clock::now();
  station_.StartTransmit();
  if (!station_.Transmitting()) {
    station_.Quit();
    return 1;  // the rig could not be keyed or the output claimed; the message is out
  }
  station_.SetTxTickObserver([this](const TxTick& tick) { OnTick(tick); });
  const int port = o_.port;
  const std::string device =
      port == kAudioOut ? "audio out" : station_.TxDevicePath(port == kLpt2 ? 1 : port);
  const bool tty = ::isatty(STDERR_FILENO);
  const double intervalS = station_.Snapshot().txIntervalMs / 1000.0;
  auto done = [&] {
    TopUp();
    if (tty) ShowStatus(device, intervalS);
    // A rig that stops answering ends the transmission (the message is out).
    return text_done_ || stops_.Requested() || station_.Snapshot().txWriteErrors > 0 ||
           !station_.Transmitting();
  };
  // Ticks and stops wake the loop; the deadline keeps the status line going
  // between ticks.
  while (!window_.RunUntil(done, Clock::now() + std::chrono::milliseconds(200))) {
  }
  if (tty) std::fprintf(stderr, "\r\033[K");
  return Finish();
}

int TransmitRun::Finish() {
  const bool ended = !station_.Transmitting();
  const StationSnapshot end = station_.Snapshot();
  station_.Standby();  // releases the port
  station_.Quit();
  const double secs = std::chrono::duration<double>(Clock::now() - started_).count();
  if (end.txWriteErrors > 0) {
    std::fprintf(stderr, "zerun: a tone could not be written (%s); transmission ended\n",
                 end.txLastWriteError.c_str());
    return 1;
  }
  if ((stops_.Requested() || ended) && !beacon_ && !text_done_) {
    std::fprintf(stderr, "zerun: stopped with %zu characters unsent (%llu sent in %.1f s)\n",
                 station_.EntryText().size() + pending_.size(),
                 static_cast<unsigned long long>(sent_), secs);
    return 1;
  }
  std::fprintf(stderr, "zerun: %llu characters sent in %.1f s\n",
               static_cast<unsigned long long>(sent_), secs);
  return ended ? 1 : 0;
}

int RunTransmit(const TransmitOptions& o, int& argc, char** argv) {
  if (const std::string mistake = TransmitOptionsMistake(o); !mistake.empty())
    return Usage(mistake);
  std::string pending;
  if (const std::optional<int> status = ReadTextToSend(o, &pending)) return *status;

  WindowThread window;
  StopSignals stops(window);
  // Qt SerialPort's notifiers need an application object on this thread.
  QCoreApplication qtApp(argc, argv);
  TransmitView view;
  StationController station(window, view);
  if (station.Failed()) return 1;
  SetUpTransmitter(o, station);
  if (o.beaconOption->count() > 0) {
    if (!station.LoadBeacon(o.beacon)) return 1;
    pending = station.EntryText();
    station.SetEntryText("");
  }
  if (o.port == kAudioOut) station.SetTxAudioDevice(o.device);
  if (o.rig.model->count() > 0) station.SetRig(o.rig.rig);
  return TransmitRun(o, station, window, stops, std::move(pending)).Run();
}

}  // namespace

Command AddTransmitCommand(CLI::App& zerun) {
  auto o = std::make_shared<TransmitOptions>();
  Command c;
  c.app = zerun.add_subcommand("transmit", "send a text or run a beacon on a transmit port");
  CLI::App& cmd = *c.app;
  o->textOption = cmd.add_option("--text", o->text, "the text to send")->type_name("TEXT");
  o->beaconOption =
      cmd.add_option("--beacon", o->beacon, "repeat the first line of FILE until stopped")
          ->type_name("FILE")
          ->excludes(o->textOption);
  AddChoice(cmd, "--port", kPortNames, &o->port, "the transmit output (default com1)");
  o->serialDeviceOption =
      cmd.add_option("--serial-device", o->serialDevice,
                     "device of the chosen COM port (default: com1 /dev/ttyS0,\n"
                     "com2 /dev/ttyS1, com3 /dev/ttyS2)")
          ->type_name("PATH");
  AddChoice(cmd, "--serial-format", {"native", "corvan"}, &o->format,
            "tone commands on the serial port (default native)");
  AddChoice(cmd, "--baud", {"9600", "19200"}, &o->baud, "serial speed (default 9600)");
  AddSpeed(cmd, &o->speed, "speed of the signal (default normal)");
  cmd.add_flag("--turbo", o->turbo, "Turbo Mode (symbols of half the length)");
  cmd.add_flag("--lsb", o->lsb, "transmit on the lower sideband");
  AddNumber(cmd, "--center", 50, 5000, &o->center, "HZ",
            "audio centre frequency, 50 to 5000 (default 800)");
  AddShiftMult(cmd, &o->shift);
  o->deviceOption =
      cmd.add_option("--device", o->device, "the sound output for --port audio (see zerun devices)")
          ->type_name("NAME|INDEX");
  AddNumber(cmd, "--cal-phase", -1, 1, &o->phase, "DEG",
            "audio out phase correction of Q, -1 to 1 (default 0)");
  AddNumber(cmd, "--cal-ampl", 0.95, 1.05, &o->ampl, "A",
            "audio out amplitude correction of Q, 0.95 to 1.05 (default 1)");
  AddRigOptions(cmd, &o->rig, "key the transmitter through");
  c.usage = "transmit [--text TEXT | --beacon FILE] [options]";
  c.about =
      "Sends a text (from --text, else from standard input) and ends when it has been sent,\n"
      "or repeats the first line of a beacon file until Ctrl+C, SIGTERM or SIGHUP.\n"
      "The alphabet is the codes 32 to 95 (lower case is sent as upper case); text in\n"
      "braces, {LIKE THIS}, is repeated for ever.\n";
  c.wrongArguments = "transmit takes its text with --text";
  c.run = [o](int& argc, char** argv) { return RunTransmit(*o, argc, argv); };
  return c;
}

}  // namespace zerun::cli
