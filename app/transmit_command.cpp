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
  std::fprintf(stderr, "zerun: %s\nrun \"zerun transmit --help\" for its options\n", error.c_str());
  return 2;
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

int RunTransmit(const TransmitOptions& o, int& argc, char** argv) {
  const int port = o.port;
  if (o.serialDeviceOption->count() > 0 && (port < kCom1 || port > kCom3))
    return Usage("--serial-device needs a COM port (--port com1, com2 or com3)");
  if (o.deviceOption->count() > 0 && port != kAudioOut) return Usage("--device needs --port audio");
  if (const std::string mistake = CheckRigOptions(o.rig); !mistake.empty()) return Usage(mistake);
  if (const std::string why = CheckShiftMult(o.shift, o.speed, o.center); !why.empty())
    return Usage(why);

  // The text: queued into the entry area as it empties, so a text of any
  // length goes out in order.
  std::string pending;
  const bool beacon = o.beaconOption->count() > 0;
  if (o.textOption->count() > 0) {
    pending = o.text;
  } else if (!beacon) {
    std::string all((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    // Line ends become spaces; the last one is dropped.
    while (!all.empty() && (all.back() == '\n' || all.back() == '\r')) all.pop_back();
    for (char& c : all)
      if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    pending = all;
  }
  if (!beacon) {
    if (pending.empty()) {
      std::fprintf(stderr, "zerun: nothing to send: the text is empty\n");
      return 1;
    }
    if (const std::string why = UnsendableCharacter(pending, true); !why.empty()) {
      std::fprintf(stderr, "zerun: %s\n", why.c_str());
      return 2;
    }
  } else {
    // The beacon's line by the same rule (a file that cannot be read is
    // reported when it is loaded).
    std::ifstream file(o.beacon, std::ios::binary);
    std::string line;
    if (file && std::getline(file, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (const std::string why = UnsendableCharacter(line, true); !why.empty()) {
        std::fprintf(stderr, "zerun: %s: %s\n", o.beacon.c_str(), why.c_str());
        return 2;
      }
    }
  }

  WindowThread window;
  StopSignals stops(window);
  // Qt SerialPort's notifiers need an application object on this thread.
  QCoreApplication qtApp(argc, argv);
  TransmitView view;
  StationController station(window, view);
  if (station.Failed()) return 1;
  station.SetSpeed(o.speed);
  if (o.turbo) station.SetTurbo(true);
  if (o.lsb) station.SetTxLsb(true);
  station.SetTxCenterHz(static_cast<float>(o.center));
  station.SetTxShiftMult(static_cast<float>(o.shift));
  station.SetCalibration(static_cast<float>(o.phase), static_cast<float>(o.ampl));
  station.SetSerialFormat(static_cast<SerialFormat>(o.format));
  station.SetSerialBaud(static_cast<SerialBaud>(o.baud));
  station.SelectTxPort(port);
  if (o.serialDeviceOption->count() > 0) station.SetTxDevicePath(port, o.serialDevice);

  if (beacon) {
    if (!station.LoadBeacon(o.beacon)) return 1;
    pending = station.EntryText();
    station.SetEntryText("");
  }

  if (port == kAudioOut) station.SetTxAudioDevice(o.device);
  if (o.rig.model->count() > 0) station.SetRig(o.rig.rig);

  // Each tick: the symbol, then what the command needs to know of it.
  using Clock = std::chrono::steady_clock;
  Clock::time_point lastTick = Clock::now();
  uint64_t ticks = 0, sent = 0;
  bool textDone = false;
  int idleAfterText = 0;
  // Every tick after the start tone.
  auto onTick = [&](const TxTick& tick) {
    lastTick = Clock::now();
    ++ticks;
    if (tick.charCompleted) ++sent;
    // Two idle ticks after the whole text: the last character has had its
    // full symbol, and the idle tone after it a whole symbol too, so that
    // the sound output's queued buffers are out and a receiver sees the last
    // tone change completed before the output stops.
    if (!beacon && ticks > 1 && tick.currentChar == 0 && pending.empty() &&
        station.EntryText().empty() && !tick.loop) {
      textDone = ++idleAfterText >= 2;
    } else {
      idleAfterText = 0;
    }
  };
  // The text joins the queue after the start tick and one idle tick: the
  // receiver hears the reference tone for a whole symbol even when the
  // output begins with its silent buffers.
  auto topUp = [&] {
    if (pending.empty() || ticks < 1) return;
    const std::string& area = station.EntryText();
    if (area.size() >= kMaxTxText) return;
    const size_t n = std::min(pending.size(), kMaxTxText - area.size());
    station.SetEntryText(area + pending.substr(0, n));
    pending.erase(0, n);
  };
  const auto started = Clock::now();
  station.StartTransmit();
  if (!station.Transmitting()) {
    station.Quit();
    return 1;  // the rig could not be keyed or the output claimed; the message is out
  }
  station.SetTxTickObserver(onTick);
  const std::string device =
      port == kAudioOut ? "audio out" : station.TxDevicePath(port == kLpt2 ? 1 : port);

  const bool tty = ::isatty(STDERR_FILENO);
  auto lastStatus = Clock::now() - std::chrono::seconds(1);
  const double intervalS = station.Snapshot().txIntervalMs / 1000.0;
  auto done = [&] {
    topUp();
    const auto now = Clock::now();
    if (tty && now - lastStatus >= std::chrono::milliseconds(200)) {
      lastStatus = now;
      const double next =
          std::max(0.0, intervalS - std::chrono::duration<double>(now - lastTick).count());
      const StationSnapshot tx = station.Snapshot();
      const int c = tx.txCurrentChar;
      std::string queued = station.EntryText();
      queued.append(pending, 0, std::min<size_t>(pending.size(), 40));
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
    // A rig that stops answering ends the transmission (the message is out).
    return textDone || stops.Requested() || station.Snapshot().txWriteErrors > 0 ||
           !station.Transmitting();
  };
  // Ticks and stops wake the loop; the deadline keeps the status line going
  // between ticks.
  while (!window.RunUntil(done, Clock::now() + std::chrono::milliseconds(200))) {
  }
  if (tty) std::fprintf(stderr, "\r\033[K");

  const bool ended = !station.Transmitting();
  const StationSnapshot end = station.Snapshot();
  const uint64_t writeErrors = end.txWriteErrors;
  const std::string writeError = end.txLastWriteError;
  station.Standby();  // releases the port
  station.Quit();
  const double secs = std::chrono::duration<double>(Clock::now() - started).count();
  if (writeErrors > 0) {
    std::fprintf(stderr, "zerun: a tone could not be written (%s); transmission ended\n",
                 writeError.c_str());
    return 1;
  }
  if ((stops.Requested() || ended) && !beacon && !textDone) {
    std::fprintf(stderr, "zerun: stopped with %zu characters unsent (%llu sent in %.1f s)\n",
                 station.EntryText().size() + pending.size(), static_cast<unsigned long long>(sent),
                 secs);
    return 1;
  }
  std::fprintf(stderr, "zerun: %llu characters sent in %.1f s\n",
               static_cast<unsigned long long>(sent), secs);
  return ended ? 1 : 0;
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
