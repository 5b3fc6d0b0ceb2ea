// Periodic waterfall grabs of live reception: every period a picture of the
// last period's waterfall (scales, caption, decoded text) goes into a folder
// under a name with its UTC time, the oldest beyond a count are removed, and
// the folder's index.html is written anew. Grabs fall on whole multiples of
// the period (a 10-minute period grabs at :00, :10, ...).
//
// A picture is drawn and written on a worker thread of its own, so that the
// caller's thread (the window thread, which the processing thread waits on)
// never waits for the disk. Every file goes through a temporary name and a
// rename: a web server never serves half a file. A grab that cannot be
// written is told once (and that grabs work again once they do); reception
// is never stopped by it.
//
// Threads: every call on the caller's thread (the window thread); the label
// source and the news are called there too. The program's fonts must be
// registered (RegisterFonts) before the first grab.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ui/grab_folder.h"
#include "ui/picture_file.h"
#include "ui/waterfall_picture.h"

namespace zerun {

struct GrabSettings {
  std::string dir;             // made ready with PrepareGrabFolder
  double periodSeconds = 600;  // between grabs, and the span each shows
  size_t keep = 48;            // grabs kept in the folder
  std::string station;         // the operator's caption
};

// What the rows mean and the caption says besides the station's text.
struct GrabScale {
  double firstColumnHz = 0.0, hzPerColumn = 1.0, secondsPerRow = 1.0;
  std::string speed;
  double centreHz = 0.0;
  std::optional<PictureDial> dial;
};

class WaterfallGrabber {
 public:
  // tell hears what the operator must know, one line of text each time.
  WaterfallGrabber(GrabSettings settings, std::function<void(const std::string&)> tell);
  // Waits for a grab being written.
  ~WaterfallGrabber();
  WaterfallGrabber(const WaterfallGrabber&) = delete;
  WaterfallGrabber& operator=(const WaterfallGrabber&) = delete;

  // The decoded text to show, on the UTC clock; asked for at each grab.
  void SetLabelSource(std::function<std::vector<PictureLabel>()> labels) {
    labels_ = std::move(labels);
  }
  // The text decoded last, for the page; asked for at each grab.
  void SetTextSource(std::function<std::string()> text) { text_ = std::move(text); }
  // A change of columns or row time starts the waterfall afresh.
  void SetScale(const GrabScale& scale);
  // Reception starts: the page says when the first grab comes.
  void Start(double utcNow);
  // A new waterfall line, received up to utcNow.
  void AddRow(const uint8_t* row, double utcNow);
  // Takes the grab that is due, if one is.
  void Poll(double utcNow);
  // Reception has ended: a last grab of what came since the one before, and
  // a page that no longer reloads. Waits until both are written.
  void Finish(double utcNow);

  double NextGrab() const { return next_; }
  // A grab is being drawn or written on the worker.
  bool Writing() const { return worker_.joinable() && !done_.load(); }

 private:
  struct Job {
    std::vector<WaterfallRow> rows;
    WaterfallPicture picture;
    std::string file;
    PictureText text;
    GrabPage page;  // the page's settings; its entries are found when written
  };
  // Makes the job of a grab at utc of the rows held.
  Job MakeJob(double utc);
  // Draws and writes the job's picture, prunes and writes the page: the
  // worker's part (or the caller's, at the end). Returns the failure, or "".
  std::string Write(Job& job);
  std::string WritePage(GrabPage page);
  // Takes the finished worker's result and tells what changed.
  void Collect();
  // Tells a failure (once for each reason) or that grabs work again.
  void Report(const std::string& failure, const std::string& file);

  GrabSettings settings_;
  std::function<void(const std::string&)> tell_;
  std::function<std::vector<PictureLabel>()> labels_;
  std::function<std::string()> text_;
  GrabScale scale_;
  bool scaled_ = false;
  std::deque<WaterfallRow> rows_;
  size_t capacity_ = 0;
  double newest_ = 0.0;    // UTC end of the newest row
  size_t since_grab_ = 0;  // rows added since the last grab began
  double next_ = 0.0;      // UTC of the next grab
  // The captions and texts of this run's grabs, by file name: the worker's
  // while it runs, the caller's once it has been joined.
  std::map<std::string, GrabPage::Entry> known_;
  std::thread worker_;
  std::atomic<bool> done_{true};
  std::string result_, result_file_;  // set by the worker before done_
  std::string failing_;               // the reason of the failure told last; empty while grabs work
};

}  // namespace zerun
