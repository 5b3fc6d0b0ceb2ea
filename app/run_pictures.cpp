#include "app/run_pictures.h"

#include <unistd.h>

#include <QGuiApplication>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "core/utc_text.h"
#include "ui/fonts.h"
#include "ui/picture_file.h"
#include "ui/text_timeline.h"
#include "ui/waterfall_grabber.h"
#include "ui/waterfall_picture.h"
#include "ui/window_picture.h"

namespace zerun::cli {
namespace {

// When a file's picture was drawn: SOURCE_DATE_EPOCH when set (as the tools
// of reproducible builds use it), so that the same file draws the same
// picture byte for byte; now otherwise.
double DrawingDate() {
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
    char* end = nullptr;
    const double t = std::strtod(epoch, &end);
    if (end != epoch && *end == '\0' && t >= 0) return t;
  }
  return UtcNow();
}

// The text of the labels, one piece after the other.
std::string Decoded(const std::vector<PictureLabel>& labels) {
  std::string text;
  for (const PictureLabel& l : labels) text += (text.empty() ? "" : " ") + l.text;
  return text;
}

int single_argc = 1;

// Qt's notes on its own set-up (a missing runtime folder, a font cache) are
// nothing a user of the tools can act on; its errors still show.
void QtMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtCriticalMsg || type == QtFatalMsg)
    std::fprintf(stderr, "zerun: %s\n", text.toLocal8Bit().constData());
}

GrabScale Scale(const StationSnapshot& s) {
  GrabScale g;
  g.firstColumnHz = s.displayLowHz;
  g.hzPerColumn = s.speed.binWidthHz;
  g.secondsPerRow = SecondsPerRow(s);
  g.speed = SpeedCaption(s);
  g.centreHz = s.rxCenterHz;
  g.dial = DialOf(s);
  return g;
}

}  // namespace

RunPictures::RunPictures(const PictureOptions& options, bool wanted, bool live, int&, char** argv)
    : options_(options),
      live_(live),
      text_(std::make_unique<TextTimeline>()),
      signals_(std::make_unique<SignalTexts>()) {
  if (!wanted) return;
  // Text is drawn with the program's fonts on Qt's offscreen platform: no
  // display is needed or used. Qt's own options are none of the tool's.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  qInstallMessageHandler(QtMessages);
  app_ = std::make_unique<QGuiApplication>(single_argc, argv);
  // The tools print numbers with the C library: keep its decimal point.
  std::setlocale(LC_NUMERIC, "C");
  // The fonts are registered here, on the main thread, before a grab's
  // worker draws with them.
  RegisterFonts();
}

RunPictures::~RunPictures() = default;

double RunPictures::Now() const {
  if (live_) return UtcNow();
  return static_cast<double>(view_->Blocks()) * SecondsPerRow(station_->Snapshot());
}

void RunPictures::Attach(CliView& view, StationController& station) {
  view_ = &view;
  station_ = &station;
  view.OnRowShown([this](size_t row, const std::string& text) {
    text_->RowShown(row, text, Now(), ReadingHz(station_->Snapshot()));
  });
  if (live_) {
    view.OnWaterfallLine([this](const uint8_t* row) {
      last_row_utc_ = UtcNow();
      if (grabber_) grabber_->AddRow(row, last_row_utc_);
    });
  }
}

std::vector<PictureLabel> RunPictures::Labels() const {
  const StationSnapshot s = station_->Snapshot();
  // With the band monitor, its signals are the text of the run (the
  // station's own decoder prints nothing then, and its text would stand
  // beside the band's on the same trace).
  if (!band_text_.empty()) return DecodedLabels(*signals_, s);
  std::vector<PictureLabel> labels = DecodedLabels(*text_, s);
  for (PictureLabel& l : DecodedLabels(*signals_, s)) labels.push_back(std::move(l));
  return labels;
}

void RunPictures::BandNews(const zerun::BandNews& news) {
  if (news.kind != zerun::BandNews::kText) return;
  std::string& text = band_text_[news.signal];
  text += news.text;
  SignalText(news.signal, news.freqHz, text);
}

void RunPictures::SignalText(int signal, double audioHz, const std::string& settled) {
  signals_->SignalText(signal, settled, Now(), audioHz);
}

bool RunPictures::PrepareGrabs(std::string* error) {
  if (!options_.Grabs()) return true;
  if (!PrepareGrabFolder(options_.grabDir, error)) return false;
  GrabSettings settings;
  settings.dir = options_.grabDir;
  settings.periodSeconds = options_.grabEveryMinutes * 60.0;
  settings.keep = static_cast<size_t>(options_.grabKeep);
  settings.station = options_.caption;
  const bool tty = ::isatty(STDERR_FILENO);
  grabber_ = std::make_unique<WaterfallGrabber>(settings, [tty](const std::string& text) {
    // On a terminal the line goes above the status line.
    std::fprintf(stderr, "%szerun: %s\n", tty ? "\r\033[K" : "", text.c_str());
    std::fflush(stderr);
  });
  grabber_->SetLabelSource([this] { return Labels(); });
  // The page shows the last ten screen rows.
  grabber_->SetTextSource([this] {
    const std::vector<std::string> rows = view_->Transcript();
    std::string text;
    for (size_t i = rows.size() > 10 ? rows.size() - 10 : 0; i < rows.size(); ++i)
      text += rows[i] + "\n";
    return text;
  });
  return true;
}

void RunPictures::StartGrabs() {
  if (!grabber_) return;
  grabber_->SetScale(Scale(station_->Snapshot()));
  grabber_->Start(UtcNow());
}

void RunPictures::PollGrabs() {
  if (!grabber_) return;
  grabber_->SetScale(Scale(station_->Snapshot()));
  grabber_->Poll(UtcNow());
}

void RunPictures::FinishGrabs() {
  if (grabber_) grabber_->Finish(UtcNow());
}

std::string WaterfallNameProblem(const std::string& path) {
  return PictureNameProblem(path);
}

bool RunPictures::SaveWholeRun(const std::string& path, const std::string& source,
                               std::string* error) {
  const std::vector<WaterfallRow>& rows = view_->WaterfallRows();
  if (rows.empty()) {
    *error = "no waterfall lines to draw (the input held no whole block)";
    return false;
  }
  const StationSnapshot s = station_->Snapshot();
  WaterfallPicture p;
  p.rows = rows;
  p.firstColumnHz = s.displayLowHz;
  p.hzPerColumn = s.speed.binWidthHz;
  p.secondsPerRow = SecondsPerRow(s);
  p.utc = live_;
  p.startSeconds = live_ ? last_row_utc_ - static_cast<double>(rows.size()) * p.secondsPerRow : 0.0;
  // A file's dial is known only when the operator gave it (--dial): the
  // rig's dial now says nothing of when the file was recorded.
  if (live_ || s.dialFixed) p.dial = DialOf(s);
  p.station = options_.caption;
  p.source = source;
  p.speed = SpeedCaption(s);
  p.centreHz = s.rxCenterHz;
  p.drawnAt = live_ ? UtcNow() : DrawingDate();
  p.labels = Labels();
  PictureText text;
  text.title = options_.caption.empty() ? "Zerun waterfall" : options_.caption;
  text.description = PictureCaptionLine(p);
  text.comment = Decoded(p.labels);
  text.created = p.drawnAt;
  return SavePicture(DrawWaterfallPicture(p), text, path, error);
}

}  // namespace zerun::cli
