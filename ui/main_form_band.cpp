// The main window's side of the band window, and the second look at a WAV
// file whose playback read next to nothing.
#include <QFileInfo>
#include <QMessageBox>
#include <QScreen>
#include <algorithm>

#include "controls/dr_label.h"
#include "station/station_controller.h"
#include "ui/band_form.h"
#include "ui/main_form.h"
#include "ui/playback_survey.h"
#include "ui/window_picture.h"

namespace zerun {
namespace {

constexpr int kGap = 8;              // between the main window and the band window
constexpr int kMinBandHeight = 240;  // the band window's frame, at the least

}  // namespace

void TMainForm::ShowBandNews(const std::vector<BandNews>& news) {
  // News of a played WAV file come while it plays, and with its end.
  if (BandForm) BandForm->TakeNews(news, playback_ ? playback_->path : std::string());
  // Each signal's text so far goes on the waterfall picture beside its trace.
  for (const BandNews& n : news) {
    if (n.kind != BandNews::kText) continue;
    std::string& text = band_text_[n.signal];
    text += n.text;
    picture_->SignalText(n.signal, n.freqHz, text);
  }
}

void TMainForm::RowScrolledOff(const std::string& text) {
  picture_->RowScrolledOff();
  if (playback_) playback_->scrolledOff += text;
}

void TMainForm::BandActivityClick() {
  if (!band_form_placed_) {
    // First shown above or below the main window, where there is more room,
    // made shorter where the room is less than its height.
    band_form_placed_ = true;
    const QRect main = frameGeometry();
    QRect at(main.topLeft(), BandForm->frameGeometry().size());
    const QRect room = screen() ? screen()->availableGeometry() : QRect(main.topLeft(), at.size());
    const int above = main.top() - room.top() - kGap, below = room.bottom() - main.bottom() - kGap;
    const int frame = at.height() - BandForm->height();
    at.setHeight(std::min(at.height(), std::max(std::max(above, below), kMinBandHeight)));
    if (below >= above) {
      at.moveTop(main.bottom() + kGap);
    } else {
      at.moveBottom(main.top() - kGap);
    }
    at.moveLeft(
        std::clamp(at.left(), room.left(), std::max(room.left(), room.right() - at.width())));
    BandForm->resize(BandForm->width(), at.height() - frame);
    BandForm->move(at.topLeft());
  }
  BandForm->show();
  BandForm->raise();
  BandForm->activateWindow();
}

void TMainForm::TuneToBandSignal(const BandRow& row) {
  const StationSnapshot s = station_->Snapshot();
  if (s.opState == kTransmit) {
    BandForm->Note(
        QStringLiteral("The station is transmitting: double-click the signal again "
                       "once the transmission has ended."));
    return;
  }
  // A signal is received where it was heard: one heard live on the live
  // input, one heard in a WAV file in that file. The input that runs goes
  // on where it is that input (retuned in place); a new speed restarts it,
  // once for the speed and Turbo Mode together, a file from its start.
  const bool sameRate = s.speedSel == row.speedSel && (s.turboDiv == 2) == row.turbo;
  const bool live = s.opState == kReceive && !s.wavPlayback && !s.zerPlayback;
  const bool playingIt = s.opState == kReceive && s.wavPlayback && playback_ &&
                         playback_->path == row.source && !row.source.empty();
  const bool goesOn = sameRate && (row.source.empty() ? live : playingIt);
  if (!goesOn) station_->Standby();
  station_->TuneTo({row.speedSel, row.turbo, row.lsb, row.freqHz});
  if (!goesOn) {
    if (row.source.empty()) {
      station_->StartReceive();
    } else {
      PlayFile(QString::fromStdString(row.source));
    }
  }
  ApplyMenuState();
}

void TMainForm::PlaybackEnded() {
  const Playback p = *playback_;
  playback_.reset();
  const StationSnapshot used = station_->Snapshot();
  const QString name = QFileInfo(QString::fromStdString(p.path)).fileName();
  if (used.blocksCompleted == 0) {
    ShowWarning(QStringLiteral("%1 holds no audio to decode (fewer than %2 samples).")
                    .arg(name)
                    .arg(used.speed.blockLen)
                    .toStdString());
    return;
  }
  // What this playback added to the screen.
  std::string all = p.scrolledOff;
  for (const TDRLabel* r : OutR) all += r->text().toLatin1().toStdString();
  const std::string decoded = all.compare(0, p.rowsAtStart.size(), p.rowsAtStart) == 0
                                  ? all.substr(p.rowsAtStart.size())
                                  : all;
  const double seconds =
      static_cast<double>(used.blocksCompleted) * used.speed.blockLen / kSampleRate;
  if (!NothingDecoded(decoded, seconds, CharSeconds(used.speed), used.squelch)) return;
  const bool blank = decoded.find_first_not_of(' ') == std::string::npos;
  survey_.reset();
  survey_ = std::make_unique<PlaybackSurvey>(
      this, p.path, name, used, [this, path = p.path, used, blank](const FileSurvey& f) {
        OfferReplay(f, path, used, blank);
      });
}

void TMainForm::OfferReplay(const FileSurvey& f, const std::string& path,
                            const StationSnapshot& used, bool decodedBlank) {
  if (ReadAsPlayed(f, used)) return;  // short text, but the file's own
  const SurveyAdvice a =
      AdviceFor(f, QFileInfo(QString::fromStdString(path)).fileName(), used, decodedBlank);
  if (!a.offer) {
    PostBox(QStringLiteral("Zerun"), a.text, true);
    return;
  }
  if (!AskYesNo(a.text)) return;
  station_->Standby();
  if (a.squelchOff) station_->SetSquelch(false);
  if (a.sequence) station_->SelectDecoder(Decoder::kSequence);
  station_->TuneTo({f.speedSel, f.turbo, f.lsb, f.centerHz});
  PlayFile(QString::fromStdString(path));
}

bool TMainForm::AskYesNo(const QString& text) {
  if (questionAsker) return questionAsker(text);
  return QMessageBox::question(this, QStringLiteral("Zerun"), text,
                               QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::Yes) == QMessageBox::Yes;
}

}  // namespace zerun
