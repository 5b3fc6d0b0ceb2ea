/*
 * Picks the first of three candidate directories that holds a regular index.html.
 */
#include "web/web_page.h"

#include <filesystem>
#include <system_error>

namespace zerun::web {

std::string PageDir(const char* argv0) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec && argv0) exe = fs::absolute(argv0, ec);
  const fs::path candidates[] = {
      exe.parent_path().parent_path() / "share/zerun/web",
      fs::path(ZERUN_INSTALLED_PAGE_DIR),
      fs::path(ZERUN_SOURCE_PAGE_DIR),
  };
  for (const fs::path& dir : candidates) {
    if (fs::is_regular_file(dir / "index.html", ec)) return dir.string();
  }
  // None has the file: a path is still returned, so the result alone does not prove that the page
  // exists.
  return candidates[1].string();
}

}  // namespace zerun::web
