#include "app/desktop.h"

#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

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

// Runs `zerun decode FILE` in this process's place.
int DecodeInstead(const char* file) {
  char self[] = "zerun";
  char decode[] = "decode";
  char endOfOptions[] = "--";  // a file name that begins with "-" stays a file name
  std::string f = file;
  char* args[] = {self, decode, endOfOptions, f.data(), nullptr};
  execv("/proc/self/exe", args);
  std::perror("zerun: cannot run zerun decode");
  return 2;
}

}  // namespace

int RunDesktop(int argc, char** argv) {
  const char* play = nullptr;
  if (argc > 1) {
    if (std::string(argv[1]) != "--play" || argc != 3) {
      std::fputs("usage: zerun --play FILE   (a WAV or recording file)\n", stderr);
      return 2;
    }
    play = argv[2];
  }
  if (!HaveDisplay()) {
    if (play) {
      std::fprintf(stderr,
                   "zerun: no display for the window (DISPLAY is not set); decoding %s on the "
                   "terminal instead\n",
                   play);
      std::fflush(stderr);
      return DecodeInstead(play);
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
    const QString path = QString::fromLocal8Bit(play);
    QTimer::singleShot(0, &form, [&form, path] { form.PlayFile(path); });
  }
  return app.exec();
}

}  // namespace zerun::desktop
