#include "app/desktop.h"

#include <unistd.h>

#include <CLI/App.hpp>
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/receive_options.h"
#include "core/window_thread.h"
#include "ui/main_form.h"

namespace zerun::desktop {
namespace {

bool HaveDisplay() {
  for (const char* var : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* v = std::getenv(var);
    if (v && *v) return true;
  }
  return false;
}

// "zerun --play FILE [receive options]": the file and the options the
// station takes before it plays, the same as zerun decode's.
struct PlayLine {
  std::string file;
  std::vector<std::string> options;  // as given, for zerun decode
  cli::ReceiveOptions rx;
};

// Parses the line; empty when it is right, otherwise the mistake.
std::string ParsePlayLine(int argc, char** argv, PlayLine* line) {
  CLI::App app{"", "zerun"};
  app.set_help_flag();
  // As on the commands' line, an option given twice takes the last value.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_option("--play", line->file)->required();
  cli::AddReceiveOptions(app, &line->rx);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return line->file.empty() ? "--play needs a FILE" : e.what();
  }
  if (line->rx.speedSel == cli::ReceiveOptions::kAutoSpeed || line->rx.centerAuto)
    return "the window plays at a speed and centre given: --speed auto and --center auto are "
           "for zerun decode";
  if (line->rx.recordZerOption->count() > 0)
    return "--record-zer is for zerun decode; the window records with Zer Recording Setup";
  if (std::string why = cli::CheckReceiveOptions(line->rx); !why.empty()) return why;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--play") {
      ++i;
    } else if (a.rfind("--play=", 0) != 0) {
      line->options.push_back(a);
    }
  }
  return "";
}

// Runs `zerun decode [options] FILE` in this process's place.
int DecodeInstead(const PlayLine& line) {
  std::vector<std::string> words = {"zerun", "decode"};
  words.insert(words.end(), line.options.begin(), line.options.end());
  words.push_back("--");  // a file name that begins with "-" stays a file name
  words.push_back(line.file);
  std::vector<char*> args;
  for (std::string& w : words) args.push_back(w.data());
  args.push_back(nullptr);
  execv("/proc/self/exe", args.data());
  std::perror("zerun: cannot run zerun decode");
  return 2;
}

}  // namespace

int RunDesktop(int argc, char** argv) {
  PlayLine line;
  const bool play = argc > 1;
  if (play) {
    if (const std::string mistake = ParsePlayLine(argc, argv, &line); !mistake.empty()) {
      std::fprintf(stderr,
                   "zerun: %s\nusage: zerun --play FILE [options]   (a WAV or recording file; "
                   "the receive options of zerun decode)\n",
                   mistake.c_str());
      return 2;
    }
  }
  if (!HaveDisplay()) {
    if (play) {
      std::fprintf(stderr,
                   "zerun: no display for the window (DISPLAY is not set); decoding %s on the "
                   "terminal instead\n",
                   line.file.c_str());
      std::fflush(stderr);
      return DecodeInstead(line);
    }
    std::fputs(
        "zerun: no display for the window (DISPLAY is not set); the command-line tools work "
        "without one: see zerun --help\n",
        stderr);
    return 2;
  }

  int qargc = 1;
  char* qargv[] = {argv[0], nullptr};
  QApplication app(qargc, qargv);
  QApplication::setApplicationName(QStringLiteral("Zerun"));
  QApplication::setDesktopFileName(QStringLiteral("zerun"));
  // The toolkit takes the C library's locale from the environment; numbers
  // in files and messages keep the point.
  std::setlocale(LC_NUMERIC, "C");

  if (const QScreen* screen = QGuiApplication::primaryScreen(); screen && screen->depth() <= 8) {
    QMessageBox::critical(
        nullptr, QStringLiteral("Zerun"),
        QStringLiteral("Sorry, Zerun needs more than 256 colors...                   "
                       "\n    Please change your screen settings"));
    return 1;
  }

  WindowThread window;
  TMainForm form(window);
  if (form.Failed()) {
    // The front end could not be set up: its message, then the end.
    QTimer::singleShot(0, &form, [&form] { form.close(); });
    form.show();
    return app.exec() == 0 ? 1 : 1;
  }
  form.show();
  if (play) {
    // The options apply to the station as the saved settings left it.
    cli::ApplyReceiveOptions(line.rx, form.Station());
    form.ApplyMenuState();
    const QString path = QString::fromLocal8Bit(line.file.c_str());
    QTimer::singleShot(0, &form, [&form, path] { form.PlayFile(path); });
  }
  return app.exec();
}

}  // namespace zerun::desktop
