/*
 * Keeps the latest waterfall rows and, at every whole multiple of the period, saves them as a
 * picture and rewrites an index page listing the pictures in the folder. SetScale fixes how many
 * rows are held and Start sets the first due time; after that AddRow collects and Poll, called
 * repeatedly, starts the grabs. Drawing and writing run on a worker thread with its own copy of
 * the rows, one worker at a time. Poll and Finish build a job only when no worker is running,
 * because both sides use known_. Finish writes the last picture or page and ends the schedule.
 */
#include "ui/waterfall_grabber.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "core/utc_text.h"

namespace zerun {
namespace {

std::string Join(const std::string& dir, const std::string& name) {
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

// The first whole multiple of period after t.
double NextMultiple(double t, double period) {
  // A t already on a multiple gives the next one: 600 with period 600 gives 1200. The small term
  // keeps a quotient just below a whole number, through rounding, from returning t itself.
  return (std::floor(t / period + 1e-9) + 1) * period;
}

}  // namespace

WaterfallGrabber::WaterfallGrabber(GrabSettings settings,
                                   std::function<void(const std::string&)> tell)
    : settings_(std::move(settings)), tell_(std::move(tell)) {}

WaterfallGrabber::~WaterfallGrabber() {
  // A std::thread must not be destroyed while joinable, so this waits for a picture in progress;
  // its result is not reported.
  if (worker_.joinable()) worker_.join();
}

void WaterfallGrabber::SetScale(const GrabScale& scale) {
  if (!scaled_ || scale.firstColumnHz != scale_.firstColumnHz ||
      scale.hzPerColumn != scale_.hzPerColumn || scale.secondsPerRow != scale_.secondsPerRow) {
    // One picture has one scale, so rows of another scale cannot stay. A change of dial, speed or
    // centre alone keeps them.
    rows_.clear();
    // Rounded up to cover the full period: 600 s at 0.7 s per row needs 858 rows.
    capacity_ = static_cast<size_t>(std::ceil(settings_.periodSeconds / scale.secondsPerRow));
  }
  scale_ = scale;
  scaled_ = true;
}

void WaterfallGrabber::Start(double utcNow) {
  next_ = NextMultiple(utcNow, settings_.periodSeconds);
  GrabPage page;
  page.station = settings_.station;
  page.periodSeconds = settings_.periodSeconds;
  page.nextGrab = next_;
  // Written on the calling thread, so a folder that cannot be written is reported at the start and
  // not at the first grab.
  Report(WritePage(page), "index.html");
}

void WaterfallGrabber::AddRow(const uint8_t* row, double utcNow) {
  // Rows that come before the first SetScale are dropped.
  if (capacity_ == 0) return;
  if (rows_.size() == capacity_) rows_.pop_front();
  rows_.emplace_back();
  // The caller's row must hold at least as many bytes as a stored row.
  std::memcpy(rows_.back().data(), row, rows_.back().size());
  newest_ = utcNow;
  ++since_grab_;
}

// Runs on the calling thread and copies all the worker needs, so AddRow can go on while the
// picture is drawn.
WaterfallGrabber::Job WaterfallGrabber::MakeJob(double utc) {
  Job job;
  job.rows.assign(rows_.begin(), rows_.end());
  job.file = GrabFileName(utc);
  WaterfallPicture& p = job.picture;
  p.rows = job.rows;
  p.firstColumnHz = scale_.firstColumnHz;
  p.hzPerColumn = scale_.hzPerColumn;
  p.secondsPerRow = scale_.secondsPerRow;
  p.utc = true;
  // Counts back from the newest row, taking the rows as evenly spaced: 100 rows of 0.5 s ending at
  // 1000 start at 950.
  p.startSeconds = newest_ - static_cast<double>(job.rows.size()) * scale_.secondsPerRow;
  p.dial = scale_.dial;
  p.station = settings_.station;
  p.speed = scale_.speed;
  p.centreHz = scale_.centreHz;
  p.drawnAt = utc;
  std::string decoded;
  if (labels_) {
    for (PictureLabel& l : labels_()) {
      if (l.seconds < p.startSeconds || l.seconds > newest_) continue;
      decoded += (decoded.empty() ? "" : " ") + l.text;
      p.labels.push_back(std::move(l));
    }
  }
  job.text.title = settings_.station.empty() ? "Zerun waterfall" : settings_.station;
  job.text.description = PictureCaptionLine(p);
  job.text.comment = decoded;
  job.text.created = utc;
  job.page.station = settings_.station;
  job.page.periodSeconds = settings_.periodSeconds;
  job.page.nextGrab = NextMultiple(utc, settings_.periodSeconds);
  if (text_) job.page.recent = text_();
  // Entered before the picture exists, so that the page written after it has the caption; Write
  // takes it out again if saving fails.
  known_[job.file] = {job.file, job.text.description, decoded};
  since_grab_ = 0;
  return job;
}

std::string WaterfallGrabber::Write(Job& job) {
  const QImage image = DrawWaterfallPicture(job.picture);
  std::string error;
  if (!SavePicture(image, job.text, Join(settings_.dir, job.file), &error)) {
    known_.erase(job.file);
    // The page still tells when the next grab comes.
    WritePage(job.page);
    return error;
  }
  std::string failure = PruneGrabs(settings_.dir, settings_.keep);
  const std::string page = WritePage(job.page);
  return failure.empty() ? page : failure;
}

std::string WaterfallGrabber::WritePage(GrabPage page) {
  for (const std::string& name : ListGrabs(settings_.dir)) {
    const auto k = known_.find(name);
    // Pictures not in known_, such as those of an earlier run, are listed by file name alone.
    page.grabs.push_back(k == known_.end() ? GrabPage::Entry{name, "", ""} : k->second);
  }
  // Forget what the folder no longer holds.
  for (auto k = known_.begin(); k != known_.end();) {
    const bool held = std::any_of(page.grabs.begin(), page.grabs.end(),
                                  [&](const GrabPage::Entry& e) { return e.file == k->first; });
    k = held ? std::next(k) : known_.erase(k);
  }
  std::string error;
  const std::string html = GrabPageHtml(page);
  WriteFileReplacing(Join(settings_.dir, "index.html"),
                     QByteArray(html.data(), static_cast<qsizetype>(html.size())), &error);
  return error;
}

void WaterfallGrabber::Report(const std::string& failure, const std::string& file) {
  if (!failure.empty()) {
    // The system's reason, after the file's name: the same reason at the
    // next grab is no news.
    const size_t colon = failure.rfind(": ");
    const std::string reason = colon == std::string::npos ? failure : failure.substr(colon + 2);
    if (reason != failing_) {
      tell_("waterfall grab: " + failure + "; reception goes on, and the next grab is tried at " +
            UtcText(next_, "%H:%M:%S") + " UTC");
    }
    failing_ = reason;
  } else if (!failing_.empty()) {
    tell_("waterfall grabs are written again (" + Join(settings_.dir, file) + ")");
    failing_.clear();
  }
}

void WaterfallGrabber::Collect() {
  // done_ is set as the worker's last step, after its results, so this join does not hold up the
  // caller.
  if (!worker_.joinable() || !done_.load()) return;
  worker_.join();
  Report(result_, result_file_);
}

void WaterfallGrabber::Poll(double utcNow) {
  Collect();
  if (next_ == 0.0 || utcNow < next_) return;
  // The picture carries the time it was due, not the time of the poll. After a long pause the
  // missed times are skipped: period 600, due at 600 and polled at 1900 gives one grab for 600,
  // the next at 2400.
  const double due = next_;
  while (next_ <= utcNow) next_ += settings_.periodSeconds;
  if (worker_.joinable()) {
    tell_("the waterfall grab of " + UtcText(due, "%H:%M:%S") +
          " UTC is left out: the one before is still being written");
    return;
  }
  if (rows_.empty()) return;
  // Cleared before the thread starts; a value left from the last grab would make Collect wait for
  // the new one.
  done_ = false;
  worker_ = std::thread([this, job = MakeJob(due)]() mutable {
    job.picture.rows = job.rows;  // the span follows the moved rows
    result_ = Write(job);
    result_file_ = job.file;
    done_ = true;
  });
}

void WaterfallGrabber::Finish(double utcNow) {
  if (worker_.joinable()) {
    worker_.join();
    Report(result_, result_file_);
  }
  // Zero means not started or already finished, so a second call writes nothing.
  if (next_ == 0.0) return;
  std::string failure, file = "index.html";
  // Rows since the last grab get a final picture, which may also show older rows still held;
  // without new rows only the page is written.
  if (since_grab_ > 0 && !rows_.empty()) {
    Job job = MakeJob(utcNow);
    job.picture.rows = job.rows;
    // Replaces the next time set by MakeJob, as no further grab follows.
    job.page.nextGrab = 0;
    job.page.endedAt = utcNow;
    file = job.file;
    failure = Write(job);
  } else {
    GrabPage page;
    page.station = settings_.station;
    page.periodSeconds = settings_.periodSeconds;
    page.endedAt = utcNow;
    if (text_) page.recent = text_();
    failure = WritePage(page);
  }
  next_ = 0.0;
  Report(failure, file);
}

}  // namespace zerun
