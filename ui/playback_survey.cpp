#include "ui/playback_survey.h"

#include <QProgressDialog>
#include <cmath>

#include "ui/station/station_controller.h"

namespace zerun {

QString SettingsText(int speedSel, bool turbo, bool lsb, double centerHz) {
  QString s = QString::fromStdString(SpeedText(speedSel, false, false));
  if (turbo) s += QStringLiteral(", Turbo Mode");
  if (lsb) s += QStringLiteral(", Rx LSB");
  return s + QStringLiteral(", centre %1 Hz").arg(centerHz, 0, 'f', 2);
}

SurveyAdvice AdviceFor(const FileSurvey& f, const QString& fileName, const StationSnapshot& used,
                       bool decodedBlank) {
  SurveyAdvice a;
  const bool usedTurbo = used.turboDiv == 2;
  a.text = QStringLiteral("%1 was decoded from %2 at %3.\n\n")
               .arg(decodedBlank ? QStringLiteral("Nothing")
                                 : QStringLiteral("Next to nothing but noise"),
                    fileName, SettingsText(used.speedSel, usedTurbo, used.rxLsb, used.rxCenterHz));
  const SurveyResult& s = f.signal;
  if (!f.read) {
    a.text += QStringLiteral("The file can no longer be read to see what it holds.");
    return a;
  }
  if (!s.found) {
    a.text += QStringLiteral(
                  "No narrow-band signal stands above the noise in it (the strongest is "
                  "%1 dB above it).")
                  .arg(s.levelDb, 0, 'f', 1);
    return a;
  }
  const QString above = QStringLiteral("%1 dB above the noise").arg(s.levelDb, 0, 'f', 0);
  if (!f.decodes) {
    a.text += QStringLiteral(
                  "Its strongest narrow-band signal, at %1 Hz, %2, does not read at any speed, "
                  "with or without Turbo Mode, on either sideband: it may be another mode, or "
                  "too weak.")
                  .arg(s.peakHz, 0, 'f', 2)
                  .arg(above);
    return a;
  }
  // Settings within a tone step of those used are the same settings.
  const bool same = f.speedSel == used.speedSel && f.turbo == usedTurbo && f.lsb == used.rxLsb &&
                    std::fabs(f.centerHz - used.rxCenterHz) < 3.0 * used.speed.binWidthHz;
  if (same && !used.squelch) {
    a.text += QStringLiteral(
                  "Its signal, %1, reads at these settings with the Native Decoder (%2 "
                  "characters in a trial).")
                  .arg(above)
                  .arg(f.chars);
    return a;
  }
  a.offer = true;
  a.squelchOff = same;
  if (same) {
    a.text += QStringLiteral(
                  "Its signal, %1, reads at these settings once the Squelch is off.\n\n"
                  "Play it again with the Squelch off?")
                  .arg(above);
  } else {
    a.text += QStringLiteral(
                  "It holds a signal %1 that reads at other settings.\n\n"
                  "Play it again at %2?")
                  .arg(above, SettingsText(f.speedSel, f.turbo, f.lsb, f.centerHz));
  }
  return a;
}

PlaybackSurvey::PlaybackSurvey(QWidget* parent, const std::string& path, const QString& fileName,
                               std::function<void(const FileSurvey&)> done) {
  Progress = new QProgressDialog(
      QStringLiteral("Next to nothing was decoded from %1.\nLooking at what it holds...")
          .arg(fileName),
      QStringLiteral("Cancel"), 0, 0, parent);
  Progress->setWindowTitle(QStringLiteral("Zerun"));
  Progress->setWindowModality(Qt::WindowModal);
  Progress->setMinimumDuration(0);
  Progress->setAutoClose(false);
  Progress->setAutoReset(false);
  QObject::connect(Progress, &QProgressDialog::canceled, Progress, [this] {
    stop_ = true;
    Progress->hide();
  });
  Progress->show();
  worker_ = std::thread([this, path, done = std::move(done)] {
    const FileSurvey f = SurveyWavFile(path, &stop_);
    finished_ = true;
    // Dropped with the box when this survey has been destroyed meanwhile.
    QMetaObject::invokeMethod(
        Progress,
        [this, f, done] {
          Progress->hide();
          if (!stop_) done(f);
        },
        Qt::QueuedConnection);
  });
}

PlaybackSurvey::~PlaybackSurvey() {
  stop_ = true;
  if (worker_.joinable()) worker_.join();
  delete Progress;
}

}  // namespace zerun
