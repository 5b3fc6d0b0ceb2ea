#include "ui/grab_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/text_escape.h"
#include "core/utc_text.h"
#include "zerun_version.h"

namespace zerun {
namespace {

constexpr char kPrefix[] = "zerun-";
constexpr char kSuffix[] = "Z.png";

// "2024-12-16 04:50:00" from a grab's name.
std::string TimeOfGrab(const std::string& name) {
  const std::string d = name.substr(6, 8), t = name.substr(15, 6);
  return d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2) + " " + t.substr(0, 2) + ":" +
         t.substr(2, 2) + ":" + t.substr(4, 2);
}

std::string Join(const std::string& dir, const std::string& name) {
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::string Period(double seconds) {
  char buf[48];
  if (seconds < 120) {
    std::snprintf(buf, sizeof buf, "%.0f s", seconds);
  } else {
    std::snprintf(buf, sizeof buf, "%.3g min", seconds / 60);
  }
  return buf;
}

}  // namespace

std::string GrabFileName(double utcSeconds) {
  return kPrefix + UtcText(utcSeconds, "%Y%m%d-%H%M%S") + kSuffix;
}

bool IsGrabFileName(const std::string& name) {
  // zerun-YYYYMMDD-HHMMSSZ.png
  if (name.size() != 26 || name.compare(0, 6, kPrefix) != 0 || name.compare(21, 5, kSuffix) != 0 ||
      name[14] != '-')
    return false;
  for (size_t i : {6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17, 18, 19, 20}) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

bool PrepareGrabFolder(const std::string& dir, std::string* error) {
  if (dir.empty()) {
    *error = "--grab-dir needs a folder";
    return false;
  }
  struct stat sb;
  if (::stat(dir.c_str(), &sb) != 0) {
    if (errno != ENOENT || ::mkdir(dir.c_str(), 0755) != 0) {
      *error = "cannot make the grab folder " + dir + ": " + std::strerror(errno);
      return false;
    }
  } else if (!S_ISDIR(sb.st_mode)) {
    *error = "the grab folder " + dir + " is not a folder";
    return false;
  }
  // A file made and removed again: the only sure test of a folder's
  // permissions, its file system's state and the user's rights.
  const std::string probe = Join(dir, ".zerun-probe.tmp");
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = "cannot write into the grab folder " + dir + ": " + std::strerror(errno);
    return false;
  }
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

std::vector<std::string> ListGrabs(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      if (IsGrabFileName(e->d_name)) names.emplace_back(e->d_name);
    }
    ::closedir(d);
  }
  // The names sort by time.
  std::sort(names.rbegin(), names.rend());
  return names;
}

std::string PruneGrabs(const std::string& dir, size_t keep) {
  std::string failed;
  const std::vector<std::string> names = ListGrabs(dir);
  for (size_t i = keep; i < names.size(); ++i) {
    const std::string path = Join(dir, names[i]);
    if (::unlink(path.c_str()) != 0 && errno != ENOENT && failed.empty())
      failed = "cannot remove the old grab " + path + ": " + std::strerror(errno);
  }
  return failed;
}

std::string GrabPageHtml(const GrabPage& page) {
  const std::string station = HtmlEscaped(page.station);
  const std::string title = station.empty() ? "Zerun waterfall" : station + " - Zerun waterfall";
  std::string h;
  h += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  // No script, no style sheet, no frame: only the pictures beside the page.
  h += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src 'self'; "
       "style-src 'unsafe-inline'\">\n";
  if (page.nextGrab > 0) {
    char refresh[32];
    std::snprintf(refresh, sizeof refresh, "%.0f", std::max(1.0, std::round(page.periodSeconds)));
    h += std::string("<meta http-equiv=\"refresh\" content=\"") + refresh + "\">\n";
  }
  h += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  h += "<title>" + title + "</title>\n";
  h += "<style>\n"
       "body{font-family:\"DejaVu Sans\",sans-serif;background:#ebedf3;color:#000080;"
       "margin:1em auto;max-width:880px;padding:0 8px}\n"
       "h1{font-size:1.4em;margin:.2em 0}h2{font-size:1.1em;margin:1.2em 0 .4em}\n"
       "img{max-width:100%;height:auto;border:1px solid #283c46}\n"
       "figure{margin:0 0 1em}figcaption{font-size:.9em;margin:.3em 0}\n"
       ".text{font-family:\"DejaVu Sans Mono\",monospace;white-space:pre-wrap;margin:0;"
       "overflow-wrap:anywhere}\n"
       ".earlier{display:flex;flex-wrap:wrap;gap:12px}.earlier figure{width:280px}\n"
       ".status{font-size:.95em}footer{font-size:.8em;margin-top:2em;color:#404060}\n"
       "</style>\n</head>\n<body>\n";
  h += "<h1>" + (station.empty() ? std::string("Zerun waterfall") : station) + "</h1>\n";
  h += "<p class=\"status\">";
  if (page.nextGrab > 0) {
    h += "Next grab at " + UtcText(page.nextGrab, "%H:%M:%S") + " UTC; a new picture every " +
         Period(page.periodSeconds) + ", and this page reloads itself as often.";
  } else {
    h += "Reception ended";
    if (page.endedAt > 0) h += " at " + UtcText(page.endedAt, "%Y-%m-%d %H:%M:%S") + " UTC";
    h += "; no more grabs are coming.";
  }
  h += "</p>\n";
  auto figure = [&](const GrabPage::Entry& e, bool latest) {
    // The names are ours (IsGrabFileName): digits, letters and dashes only.
    const std::string when = TimeOfGrab(e.file) + " UTC";
    std::string f = "<figure>\n<a href=\"" + e.file + "\"><img src=\"" + e.file + "\" alt=\"" +
                    "Waterfall up to " + when + "\"" + (latest ? "" : " loading=\"lazy\"") +
                    "></a>\n<figcaption>";
    f += e.caption.empty() ? "Up to " + when : HtmlEscaped(e.caption);
    if (!e.text.empty())
      f += "<br>Decoded: <span class=\"text\">" + HtmlEscaped(e.text) + "</span>";
    f += "</figcaption>\n</figure>\n";
    return f;
  };
  if (page.grabs.empty()) {
    h += "<p>No grab yet.</p>\n";
  } else {
    h += "<h2>Latest</h2>\n" + figure(page.grabs.front(), true);
  }
  if (!page.recent.empty()) {
    h += "<h2>Decoded text, the last rows</h2>\n<pre class=\"text\">" + HtmlEscaped(page.recent) +
         "</pre>\n";
  }
  if (page.grabs.size() > 1) {
    h += "<h2>Earlier</h2>\n<div class=\"earlier\">\n";
    for (size_t i = 1; i < page.grabs.size(); ++i) h += figure(page.grabs[i], false);
    h += "</div>\n";
  }
  h += std::string("<footer>Made by Zerun ") + kVersion + ".</footer>\n</body>\n</html>\n";
  return h;
}

}  // namespace zerun
