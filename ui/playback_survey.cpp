/*
 * Finds out why a playback gave next to nothing and words the answer. PlaybackSurvey runs
 * SurveyWavFile on its own thread and posts the result back to the window thread, where done
 * receives it. AdviceFor turns such a result into a message and flags for a second playback. The
 * stop flag is shared by the Cancel button, the destructor and the worker.
 */
#include "ui/playback_survey.h"

#include <QProgressDialog>
#include <cmath>

#include "station/station_controller.h"

namespace zerun {

QString SettingsText(int speedSel, bool turbo, bool lsb, double centerHz) {
  QString s = QString::fromStdString(SpeedText(speedSel, false, false));
  if (turbo) s += QStringLiteral(", Turbo Mode");
  if (lsb) s += QStringLiteral(", Rx LSB");
  return s + QStringLiteral(", centre %1 Hz").arg(centerHz, 0, 'f', 2);
}

SurveyAdvice AdviceFor(const FileSurvey& f, const QString& fileName, const StationSnapshot& used,
                       bool decodedBlank) {
  // The cases run from least to most usable, and each early return leaves offer false. It is set
  // only once the signal is known to decode and playing again would change something.
  SurveyAdvice a;
  const bool usedTurbo = used.turboDiv == 2;
  // One arg call inserts all three texts, so a "%1" inside a file name is not taken for a marker.
  a.text = QStringLiteral("%1 was decoded from %2 at %3.\n\n")
               .arg(decodedBlank ? QStringLiteral("Nothing")
                                 : QStringLiteral("Next to nothing but noise"),
                    fileName, SettingsText(used.speedSel, usedTurbo, used.rxLsb, used.rxCenterHz));
  if (!f.read) {
    a.text += QStringLiteral("The file can no longer be read to see what it holds.");
    return a;
  }
  const SurveyResult& s = f.signal;
  if (!f.heard) {
    if (!s.found) {
      a.text += QStringLiteral(
                    "No narrow-band signal stands above the noise in it (the strongest is "
                    "%1 dB above it).")
                    .arg(s.levelDb, 0, 'f', 1);
    } else {
      a.text += QStringLiteral(
                    "Its strongest narrow-band signal, at %1 Hz, about %2 dB SNR, does not read "
                    "at any speed, with or without Turbo Mode, on either sideband: it may be "
                    "another mode, or too weak.")
                    .arg(s.peakHz, 0, 'f', 2)
                    .arg(s.snr2500Db, 0, 'f', 0);
    }
    return a;
  }
  const QString snr = QStringLiteral("about %1 dB SNR").arg(f.snrDb, 0, 'f', 0);
  if (!f.decodes) {
    a.text += QStringLiteral(
                  "It holds a signal of the mode, %1, at %2, that only the band monitor reads: "
                  "Band Activity... (Ctrl+B) lists it while the file plays again.")
                  .arg(snr, SettingsText(f.speedSel, f.turbo, f.lsb, f.centerHz));
    return a;
  }
  const bool same = AtSettingsUsed(f, used);
  a.sequence = f.sequenceOnly;
  // With the same settings, no squelch and no need for the sequence decoder, a second playback
  // would run as the first did, so none is offered.
  if (same && !used.squelch && !f.sequenceOnly) {
    a.text += QStringLiteral("Its signal, %1, reads at these settings (%2 characters).")
                  .arg(snr)
                  .arg(f.chars);
    return a;
  }
  a.offer = true;
  // The squelch is named only when the settings already match, as nothing else there would explain
  // the silence except the decoder.
  a.squelchOff = same && used.squelch;
  const QString decoder = f.sequenceOnly ? QStringLiteral(" with the Sequence Decoder") : QString();
  if (same) {
    a.text +=
        QStringLiteral("Its signal, %1, reads at these settings%2%3.\n\nPlay it again%2%3?")
            .arg(snr, decoder, a.squelchOff ? QStringLiteral(" with the Squelch off") : QString());
  } else {
    a.text += QStringLiteral(
                  "It holds a signal %1 that reads at other settings.\n\n"
                  "Play it again at %2%3?")
                  .arg(snr, SettingsText(f.speedSel, f.turbo, f.lsb, f.centerHz), decoder);
  }
  return a;
}

PlaybackSurvey::PlaybackSurvey(QWidget* parent, const std::string& path, const QString& fileName,
                               const StationSnapshot& used,
                               std::function<void(const FileSurvey&)> done) {
  // The range 0 to 0 makes it a busy indicator, since the survey reports no progress.
  Progress = new QProgressDialog(
      QStringLiteral("Next to nothing was decoded from %1.\nLooking at what it holds...")
          .arg(fileName),
      QStringLiteral("Cancel"), 0, 0, parent);
  Progress->setWindowTitle(QStringLiteral("Zerun"));
  Progress->setWindowModality(Qt::WindowModal);
  Progress->setMinimumDuration(0);
  Progress->setAutoClose(false);
  Progress->setAutoReset(false);
  // Cancel only raises the flag and hides the box. It does not join the worker, so the window does
  // not freeze while the survey winds down.
  QObject::connect(Progress, &QProgressDialog::canceled, Progress, [this] {
    stop_ = true;
    Progress->hide();
  });
  Progress->show();
  // path, used and done are captured by value because the worker outlives the constructor's
  // arguments. this is safe to hold, as the destructor joins the thread before the members go.
  worker_ = std::thread([this, path, used, done = std::move(done)] {
    const FileSurvey f = SurveyWavFile(path, used, &stop_);
    // Set before the result is posted, so Running() can already be false while done has yet to be
    // called.
    finished_ = true;
    // Dropped with the box when this survey has been destroyed meanwhile.
    QMetaObject::invokeMethod(
        Progress,
        [this, f, done] {
          Progress->hide();
          // Checked again on the window thread: Cancel may be pressed after the survey has ended
          // but before this queued call runs.
          if (!stop_) done(f);
        },
        Qt::QueuedConnection);
  });
}

PlaybackSurvey::~PlaybackSurvey() {
  // The order matters. The worker posts to Progress, so it must be joined before the box is
  // deleted; deleting the box then discards a call still in the queue, and done is not run.
  stop_ = true;
  if (worker_.joinable()) worker_.join();
  delete Progress;
}

}  // namespace zerun
