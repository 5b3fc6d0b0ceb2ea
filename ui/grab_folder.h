// The folder of periodic waterfall grabs: pictures named for their UTC time,
// the oldest of them removed beyond a count, and index.html, a static page
// that shows the latest grab on top and the earlier ones below and reloads
// itself. The page links its pictures by name only, so it works opened from
// the disk and served by any web server; every text on it is escaped.
//
// Threads: any thread, one caller per folder at a time.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zerun {

// "zerun-20241216-045000Z.png": the grab of the span that ends at utcSeconds.
std::string GrabFileName(double utcSeconds);
// Whether a file name is one that GrabFileName makes: the only files of the
// folder that are ever removed.
bool IsGrabFileName(const std::string& name);

// Makes the folder if its parent exists, and checks that files can be made
// in it. False with *error saying why.
bool PrepareGrabFolder(const std::string& dir, std::string* error);

// The grabs in the folder, newest first.
std::vector<std::string> ListGrabs(const std::string& dir);
// Removes the oldest grabs beyond keep. Returns what could not be removed and
// why, or an empty string.
std::string PruneGrabs(const std::string& dir, size_t keep);

struct GrabPage {
  std::string station;  // the operator's caption (may be empty)
  struct Entry {
    std::string file;     // a name from ListGrabs
    std::string caption;  // the picture's caption line; empty for grabs of earlier runs
    std::string text;     // the text decoded in its span
  };
  std::vector<Entry> grabs;  // newest first
  std::string recent;        // the text decoded last, lines apart (may be empty)
  double periodSeconds = 600;
  double nextGrab = 0;  // UTC seconds of the next grab; 0 once reception has ended
  double endedAt = 0;   // UTC seconds when reception ended
};

// The page as HTML: the latest grab at full size with its caption and text,
// the text decoded last, the earlier grabs smaller below, the time of the
// next grab, and a reload at the period while reception runs.
std::string GrabPageHtml(const GrabPage& page);

}  // namespace zerun
