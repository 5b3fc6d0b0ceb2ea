// Helpers shared by the widget tests.
#pragma once

#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

#include "test_paths.h"
#include "test_support.h"
#include "ui/main_form.h"

namespace zerun::test {

// A window of the tests: its settings (settingsIni, "" for Zerun.ini) and
// log in the scratch folder, no sound input opened.
inline MainFormOptions QuietWindow(const ScratchDir& d, const QString& settingsIni = {}) {
  MainFormOptions o;
  o.settingsPath = settingsIni.isEmpty() ? QString::fromStdString(d / "Zerun.ini") : settingsIni;
  o.logPath = d / "Zerun.log";
  o.openSoundInput = false;
  return o;
}

// Saves a picture into the build's screenshot folder and returns its path.
inline QString SaveShot(const QImage& image, const QString& name) {
  const QString dir = QString::fromStdString(ScreenshotDir());
  QDir().mkpath(dir);
  const QString path = dir + "/" + name + ".png";
  image.save(path);
  return path;
}

inline QImage Grab(QWidget* w) {
  return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace zerun::test

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTimer>
#include <functional>

namespace zerun::test {

// Runs open(), which shows a modal dialog of class Dialog, and hands the
// dialog to answer() once it is the active modal widget. A dialog still
// open after answer() (a failed ASSERT returns from it early, a refused OK
// keeps it) is rejected, and so is any other modal dialog still up after
// ten seconds, so that a failing test goes on instead of waiting in the
// dialog's event loop. False when no Dialog came up.
template <class Dialog>
bool AnswerModal(const std::function<void()>& open, const std::function<void(Dialog*)>& answer) {
  bool answered = false;
  QElapsedTimer waited;
  waited.start();
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    auto* dialog = dynamic_cast<Dialog*>(modal);
    if (!dialog) {
      if (waited.elapsed() < 10000) return;
      poll.stop();
      if (auto* other = dynamic_cast<QDialog*>(modal)) other->reject();
      return;
    }
    poll.stop();
    answered = true;
    answer(dialog);
    if (dialog->isVisible()) dialog->reject();
  });
  poll.start();
  open();
  poll.stop();
  return answered;
}

// Delivers one mouse event with exactly the given buttons and modifiers.
inline void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button,
                  Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, buttons, mods);
  QApplication::sendEvent(w, &e);
}

inline void Click(QWidget* w, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
  Mouse(w, QEvent::MouseButtonPress, at, button, button);
  Mouse(w, QEvent::MouseButtonRelease, at, button, Qt::NoButton);
}

}  // namespace zerun::test
