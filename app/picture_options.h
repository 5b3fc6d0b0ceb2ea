// The waterfall picture options: --caption TEXT on "zerun decode" and
// "zerun listen", and listen's periodic grabs: --grab-dir DIR,
// --grab-every MINUTES and --grab-keep N.
#pragma once

#include <CLI/App.hpp>
#include <string>

namespace zerun::cli {

struct PictureOptions {
  std::string caption;
  std::string grabDir;
  double grabEveryMinutes = 10;
  int grabKeep = 48;
  // Set by the Add functions; their count() says whether they were given.
  CLI::Option *captionOption = nullptr, *grabDirOption = nullptr, *grabEveryOption = nullptr,
              *grabKeepOption = nullptr;

  bool Grabs() const { return grabDirOption && grabDirOption->count() > 0; }
};

// --caption; the values land in *o, which must outlive the parse and the run.
void AddCaptionOption(CLI::App& cmd, PictureOptions* o);
// --grab-dir, --grab-every, --grab-keep.
void AddGrabOptions(CLI::App& cmd, PictureOptions* o);

// Empty when the grab options go together; otherwise the mistake, for a
// usage error ("--grab-every needs --grab-dir").
std::string CheckGrabOptions(const PictureOptions& o);

}  // namespace zerun::cli
