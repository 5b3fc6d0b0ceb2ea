// zerun serve [options]: the station served to browsers. It receives as
// listen does (live input with listen's options, or a file played in real
// time with --play FILE), runs the band monitor, and serves the page, the
// waterfall and the band's signals on --listen ADDR:PORT (loopback by
// default); the operator logs in with the password set by
// "zerun serve --set-password" to tune, receive and send.
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>

#include "app/band_report.h"
#include "app/cli_args.h"
#include "app/cli_view.h"
#include "app/commands.h"
#include "app/receive_options.h"
#include "app/rig_options.h"
#include "app/spot_options.h"
#include "app/stop_signals.h"
#include "core/view_tee.h"
#include "station/station_controller.h"
#include "ui/settings_store.h"
#include "web/web_face.h"
#include "web/web_page.h"
#include "web/web_password.h"

namespace zerun::cli {
namespace {

// CLI11 writes into these fields through the pointers AddServeCommand hands it, so the object has
// to stay in place until the command has run. The option pointers tell a value that was given from
// a default: count() is above zero only for the former.
struct ServeOptions {
  AudioBackend backend = AudioBackend::kAuto;
  std::string device, play, listen = "127.0.0.1:8073", cert, key, origin, passwordFile, page;
  int viewers = 0;  // open, login
  // An index into kServePorts: kCom1 is 2, the place of "com1".
  int port = kCom1;
  std::string txDevice;
  // Zero seconds means that --seconds was not given, since the option's least value is 0.001.
  double txCenter = 800, seconds = 0;
  bool setPassword = false;
  bool stats = false;
  ReceiveOptions rx;
  BandCliOptions band;
  RigOptions rig;
  DialOptions dial;
  SpotCliOptions spot;
  CLI::Option *listenOption = nullptr, *txDeviceOption = nullptr, *playOption = nullptr;
};

// The order is the port numbering itself: the index of the chosen name goes unchanged to
// SelectTxPort, and "audio" at 5 has to equal kAudioOut. A name inserted in the middle would shift
// the later ones to the wrong port.
const std::vector<std::string> kServePorts = {"lpt1", "lpt2", "com1", "com2", "com3", "audio"};

// Setting the password and serving both take the path from here. A password stored with
// --password-file is therefore found only by a run given the same option.
std::string PasswordPath(const ServeOptions& o) {
  if (!o.passwordFile.empty()) return o.passwordFile;
  return SettingsStore().WebPasswordPath().toStdString();
}

// The new password from standard input, without echo on a terminal.
int SetPassword(const ServeOptions& o) {
  // Piped input has no echo to turn off and nobody to prompt, so the prompt and the terminal
  // settings are left out for it.
  const bool tty = ::isatty(STDIN_FILENO);
  termios saved{};
  if (tty) {
    std::fprintf(stderr, "new operator's password: ");
    std::fflush(stderr);
    ::tcgetattr(STDIN_FILENO, &saved);
    // A changed copy, so that saved keeps the settings to put back after the line is read.
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::string password;
  // One line is the whole password; getline drops its '\n', and later lines are not read.
  std::getline(std::cin, password);
  if (tty) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::fprintf(stderr, "\n");
  }
  // Text piped with CRLF line ends still has its '\r' here, which would become part of the
  // password: "abc\r\n" arrives as "abc\r" and is stored as "abc".
  if (!password.empty() && password.back() == '\r') password.pop_back();
  const web::PasswordFile file(PasswordPath(o));
  // The settings folder may not exist yet; a folder named by --password-file must.
  std::error_code ec;
  // The error code overload keeps a failure from throwing. Its result is not looked at, because
  // Set below decides whether the password was stored.
  if (o.passwordFile.empty())
    std::filesystem::create_directories(std::filesystem::path(file.Path()).parent_path(), ec);
  std::string error;
  if (!file.Set(password, &error)) {
    std::fprintf(stderr, "zerun: %s\n", error.c_str());
    return 1;
  }
  std::fprintf(stderr, "zerun: the operator's password is set (its hash is in %s)\n",
               file.Path().c_str());
  return 0;
}

// Returns the first mistake found, or an empty string. Each later check runs only while none has
// been found, so one usage error is shown at a time. It also fills in face's listening address and
// port, which are to be relied on only when the result is empty.
std::string ServeOptionsMistake(const ServeOptions& o, web::FaceOptions* face) {
  std::string mistake = CheckReceiveOptions(o.rx);
  if (mistake.empty() && o.rx.speedSel == ReceiveOptions::kAutoSpeed)
    mistake = "serve watches the whole band: --speed auto has no signal to choose";
  if (mistake.empty() && o.rx.centerAuto)
    mistake = "serve watches the whole band: --center auto has no signal to choose";
  if (mistake.empty()) mistake = CheckRigOptions(o.rig);
  if (mistake.empty()) mistake = CheckDialOptions(o.dial, &o.rig);
  // The two fixed arguments say that reception is live and that the band monitor runs, as it does
  // on each serve run. Of the conditions between options, --spot can thus still lack a dial, from
  // --rig or --dial, or its locator.
  if (mistake.empty())
    mistake =
        CheckSpotOptions(o.spot, true, o.rig.model->count() > 0 || o.dial.dial->count() > 0, true);
  if (mistake.empty() && o.txDeviceOption->count() > 0 && o.port != kAudioOut)
    mistake = "--tx-device needs --port audio";
  if (mistake.empty() && o.playOption->count() > 0 && StationController::IsRecordingFile(o.play))
    mistake = "--play plays a WAV file in real time: " + o.play +
              " is a recording file (zerun decode or the window plays it)";
  if (mistake.empty() && o.playOption->count() > 0 && !o.device.empty())
    mistake = "--play plays a file: --device has no input to choose";
  if (mistake.empty() &&
      !web::ParseListenAddress(o.listen, &face->server.address, &face->server.port))
    mistake = "--listen " + o.listen + " is not ADDR:PORT";
  // The two tests differ exactly when one of the files is named without the other. Both together
  // give TLS, neither gives plain serving, and both cases pass.
  if (mistake.empty() && o.cert.empty() != o.key.empty()) mistake = "TLS needs --cert and --key";
  return mistake;
}

// Returns 2 for options that do not go together or are refused, 1 when something cannot start, and
// 0 after an ordinary stop. The order of the locals matters: they are destroyed in reverse, so the
// web face goes before the station, and the station before the views and the window it was built
// on.
int RunServe(ServeOptions& o, int& argc, char** argv) {
  // Setting the password comes before the checks, so it works whatever the other options say, and
  // nothing of the station is started.
  if (o.setPassword) return SetPassword(o);
  web::FaceOptions face;
  if (const std::string mistake = ServeOptionsMistake(o, &face); !mistake.empty()) {
    return UsageError("serve", mistake);
  }
  face.server.pageDir = o.page.empty() ? web::PageDir(argv[0]) : o.page;
  face.server.certFile = o.cert;
  face.server.keyFile = o.key;
  face.server.publicOrigin = o.origin;
  // 1 is the index of "login" in the choices of --viewers; 0 is "open".
  face.server.viewersLogin = o.viewers == 1;
  face.server.passwordFile = PasswordPath(o);
  face.playFile = o.play;
  // A missing password is a warning and not an error: the run goes on for viewing.
  if (!web::PasswordFile(face.server.passwordFile).IsSet()) {
    std::fprintf(stderr,
                 "zerun: no operator's password is set: the page can be viewed, and nothing "
                 "changed from it, until \"zerun serve --set-password\" sets one\n");
  }

  // The window comes first because the signal thread wakes it. Both precede Qt and the station, so
  // that threads started by those inherit the blocked signals.
  WindowThread window;
  StopSignals signals(window);
  // Qt SerialPort's notifiers need an application object on this thread.
  QCoreApplication qtApp(argc, argv);
  CliView terminal;
  // The station reports to the tee and not to the terminal view directly; the web face is later
  // handed the same tee.
  ViewTee view(terminal);
  StationController station(window, view);
  if (station.Failed()) return 1;
  // With --play no sound input is opened, so a file can be served on a machine without a sound
  // card.
  if (o.playOption->count() == 0) station.OpenSoundInput(o.device, o.backend);
  if (o.rig.model->count() > 0) station.SetRig(o.rig.rig);
  station.SetFixedDial(o.dial.Dial());
  ApplyReceiveOptions(o.rx, station);
  station.SetShowPeaks(true);
  station.SelectTxPort(o.port);
  station.SetTxCenterHz(static_cast<float>(o.txCenter));
  if (o.port == kAudioOut) station.SetTxAudioDevice(o.txDevice);
  // The band monitor is part of serving, so it is switched on here as if --band had been given.
  o.band.band = true;
  std::string error;
  // -1 says that no --speed was given. The count has to be asked, since speedSel holds a value
  // either way and cannot tell a default from a choice.
  const std::optional<BandOptions> band =
      MakeBandOptions(o.band, o.rx.speed->count() == 0 ? -1 : o.rx.speedSel, o.rx.lsb, &error);
  // The error text is what tells a failure, not an empty optional.
  if (!error.empty()) {
    std::fprintf(stderr, "zerun: %s\n", error.c_str());
    return 2;
  }
  station.SetBandMonitor(band);
  if (o.spot.Spotting()) {
    // Set before spotting is switched on, so that a failure reported early already has its
    // handler. Such a failure only prints a line, while a refusal of the settings below ends the
    // run.
    terminal.OnSpotFailed([](const std::string& why) {
      std::fprintf(stderr, "zerun: %s; reception goes on\n", why.c_str());
    });
    if (const std::string refused = station.SetSpotting(SpotSettingsOf(o.spot)); !refused.empty()) {
      std::fprintf(stderr, "zerun: %s\n", refused.c_str());
      return 2;
    }
  }

  web::WebFace web(window, station, view, face);
  // The server starts before reception, so a server that cannot start ends the run before any
  // input is running.
  if (!web.Start(&error)) {
    std::fprintf(stderr, "zerun: %s\n", error.c_str());
    return 1;
  }
  std::fprintf(stderr, "zerun: serving the station at %s\n", web.Url().c_str());
  if (o.play.empty()) {
    station.StartReceive();
  } else {
    station.PlayFile(o.play, StationController::PlaybackThreads::kRealTime);
  }
  // Neither way of starting returns a result that is used here, so whether the station is
  // receiving is the test for both. The server is already up by now and has to be stopped again.
  if (!station.Receiving()) {
    web.Stop();
    station.Quit();
    return 1;  // the input could not start; its messages are out
  }

  // The station runs until it is told to stop; the page's news go out a
  // few times a second.
  const auto end = DeadlineAfter(o.seconds);
  // Each round waits for a stop, for 250 ms or for the end, whichever comes first. With --seconds
  // 0.6 the waits end at about 250, 500 and 600 ms, and the next test leaves the loop. A file that
  // has played out does not end it: the page stays served until a stop or the deadline.
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (signals.Requested() || now >= end) break;
    window.RunUntil([&] { return signals.Requested(); },
                    std::min(end, now + std::chrono::milliseconds(250)));
    // Playback is closed before the page is polled, so that the same round's news can already show
    // the end of the file.
    station.EndFinishedPlayback();
    web.Poll();
  }
  // The server's figures are read before it is stopped. The station's are read after Standby, so
  // that they cover the whole reception, and before Quit.
  const web::WebServer::Figures served = web.Figures();
  web.Stop();
  station.Standby();
  const StationSnapshot figures = station.Snapshot();
  station.Quit();
  std::fprintf(stderr, "zerun: the station has stopped\n");
  // The casts make the counters fit %llu whatever their own width; historyRows is passed as it is
  // and so has to remain a size_t.
  if (o.stats) {
    std::fprintf(stderr,
                 "blocks: %llu captured, %llu dropped by processing, %llu lost for want of a "
                 "buffer\n"
                 "web: %llu waterfall rows sent, %llu dropped for viewers that read slowly, "
                 "%zu rows of history\n",
                 static_cast<unsigned long long>(figures.blocksCompleted),
                 static_cast<unsigned long long>(figures.blocksDropped),
                 static_cast<unsigned long long>(station.SoundInputOverruns()),
                 static_cast<unsigned long long>(served.rowsSent),
                 static_cast<unsigned long long>(served.rowsDropped), served.historyRows);
  }
  return 0;
}

}  // namespace

// Registers the options and returns the command; nothing is run yet. The parser fills the options
// after this function has returned, so they live in a shared object that the run function holds
// too.
Command AddServeCommand(CLI::App& zerun) {
  auto o = std::make_shared<ServeOptions>();
  Command c;
  c.app = zerun.add_subcommand("serve", "serve the station to web browsers");
  CLI::App& cmd = *c.app;
  o->listenOption = cmd.add_option("--listen", o->listen,
                                   "serve on ADDR:PORT (default 127.0.0.1:8073; another\n"
                                   "address only when given, such as 0.0.0.0:8073)")
                        ->type_name("ADDR:PORT");
  cmd.add_flag("--set-password", o->setPassword,
               "read the operator's new password from standard input, store\n"
               "its hash and exit");
  cmd.add_option("--password-file", o->passwordFile,
                 "where the password's hash is kept (default: beside the settings)")
      ->type_name("FILE");
  AddChoice(cmd, "--viewers", {"open", "login"}, &o->viewers,
            "who may view: anyone who reaches the port (open, the default),\n"
            "or only after the operator's login");
  cmd.add_option("--cert", o->cert, "serve over TLS with this certificate chain (PEM)")
      ->type_name("FILE");
  cmd.add_option("--key", o->key, "the certificate's private key (PEM)")->type_name("FILE");
  cmd.add_option("--origin", o->origin,
                 "the page's origin behind a reverse proxy, such as\n"
                 "https://radio.example.org (changing requests must come from it)")
      ->type_name("URL");
  cmd.add_option("--page", o->page, "serve the page from DIR (default: the installed page)")
      ->type_name("DIR");
  // The pointer is kept because the checks and the choice of input ask whether --play was given,
  // apart from its text.
  o->playOption =
      cmd.add_option("--play", o->play, "play a WAV file in real time instead of live input")
          ->type_name("FILE");
  AddAudioBackend(cmd, &o->backend);
  cmd.add_option("--device", o->device,
                 "the sound input (see zerun devices; default: the system's)")
      ->type_name("NAME|INDEX");
  AddNumber(cmd, "--seconds", 0.001, 1e9, &o->seconds, "S", "stop after S seconds");
  cmd.add_flag("--stats", o->stats, "print processing and serving figures at the end");
  AddReceiveOptions(cmd, &o->rx);
  AddBandOptions(cmd, &o->band);
  AddRigOptions(cmd, &o->rig, "read the dial of and key the transmitter through");
  AddDialOptions(cmd, &o->dial);
  // The live set is needed: CheckSpotOptions, when told that reception is live, reads the locator,
  // antenna and server options, which the other set leaves null.
  AddSpotOptions(cmd, &o->spot, true);
  AddChoice(cmd, "--port", kServePorts, &o->port,
            "the transmit output of what the page sends (default com1)");
  o->txDeviceOption = cmd.add_option("--tx-device", o->txDevice,
                                     "the sound output for --port audio (see zerun devices)")
                          ->type_name("NAME|INDEX");
  AddNumber(cmd, "--tx-center", 50, 5000, &o->txCenter, "HZ",
            "audio centre of what the page sends, 50 to 5000 (default 800)");
  c.usage = "serve [options]";
  c.about =
      "Receives as listen does, with the band monitor on, and serves the station to web\n"
      "browsers: the waterfall, the band's signals and the tuned channel's text. The\n"
      "operator logs in on the page to tune, receive and send. Ctrl+C ends it.\n";
  c.wrongArguments = "serve takes no file (--play FILE plays one)";
  // argc is passed on by reference because QCoreApplication keeps that reference for its whole
  // life and may change the count.
  c.run = [o](int& argc, char** argv) { return RunServe(*o, argc, argv); };
  return c;
}

}  // namespace zerun::cli
