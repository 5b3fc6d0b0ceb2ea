// The waterfall pictures of a "zerun decode" or "zerun listen" run: the
// toolkit that draws their text (Qt on its offscreen platform), the times and
// places of the decoded text, the picture of the whole run (--waterfall) and
// listen's periodic grabs (--grab-dir). A file's pictures count time from its
// start; live pictures are on the UTC clock.
//
// Threads: the main thread, which is the tools' window thread.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "app/cli_view.h"
#include "app/picture_options.h"
#include "station/station_controller.h"

// Qt's headers stay out of the commands' files (its keywords clash with
// their names).
class QGuiApplication;

namespace zerun {
class TextTimeline;
class SignalTexts;
class WaterfallGrabber;
struct PictureLabel;
}  // namespace zerun

namespace zerun::cli {

// Why --waterfall cannot take path (empty when it can): a picture's format
// follows its name, PNG for .png and JPEG for .jpg or .jpeg.
std::string WaterfallNameProblem(const std::string& path);

class RunPictures {
 public:
  // wanted: a picture will be drawn (the toolkit starts only then); live:
  // the input is a sound card. argc and argv are the program's.
  RunPictures(const PictureOptions& options, bool wanted, bool live, int& argc, char** argv);
  ~RunPictures();

  // Follows the run: the decoded text's times and places, and the lines for
  // the grabs. The view and station outlive this object's use of them.
  void Attach(CliView& view, StationController& station);

  // Makes the grab folder ready, before the sound card opens: false with
  // *error saying why.
  bool PrepareGrabs(std::string* error);
  // Reception has started, goes on (call often), has ended.
  void StartGrabs();
  void PollGrabs();
  void FinishGrabs();

  // A signal of the band (numbered by its reader) has settled text, all of
  // it so far; its centre is at audioHz. Its labels join the single-signal
  // decoder's on every picture of the run.
  void SignalText(int signal, double audioHz, const std::string& settled);
  // The band monitor's news: each piece of text joins its signal's.
  void BandNews(const zerun::BandNews& news);

  // Draws the run's waterfall with its scales, caption and text into path.
  // source names the file played (empty for live input). False with *error.
  bool SaveWholeRun(const std::string& path, const std::string& source, std::string* error);

 private:
  double Now() const;  // on the run's clock
  std::vector<PictureLabel> Labels() const;
  std::map<int, std::string> band_text_;  // each band signal's text so far

  const PictureOptions& options_;
  bool live_;
  std::unique_ptr<QGuiApplication> app_;
  CliView* view_ = nullptr;
  StationController* station_ = nullptr;
  std::unique_ptr<TextTimeline> text_;
  std::unique_ptr<SignalTexts> signals_;
  double last_row_utc_ = 0.0;  // live: when the newest line came
  std::unique_ptr<WaterfallGrabber> grabber_;
};

}  // namespace zerun::cli
