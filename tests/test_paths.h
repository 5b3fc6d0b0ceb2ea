// Where a test finds the source tree and the programs it runs. They come from
// the build tree the test program lives in (BUILD/tests/NAME), not from the
// compiler's command line, so that a test program compiles the same in every
// clone and the compiler cache serves them all.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace zerun::test {

inline std::filesystem::path BuildDir() {
  static const std::filesystem::path dir =
      std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
  return dir;
}

// The source tree, as the build tree's CMake cache names it.
inline std::string SourceDir() {
  static const std::string dir = [] {
    const std::filesystem::path cache_path = BuildDir() / "CMakeCache.txt";
    std::ifstream cache(cache_path);
    const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
    for (std::string line; std::getline(cache, line);) {
      if (line.rfind(key, 0) == 0) return line.substr(key.size());
    }
    std::fprintf(stderr, "the source tree is not named in %s\n", cache_path.c_str());
    return std::string();
  }();
  return dir;
}

inline std::string ZerunBinary() {
  return (BuildDir() / "app" / "zerun").string();
}
inline std::string MakeBandBinary() {
  return (BuildDir() / "tests" / "make_band").string();
}
inline std::string ScreenshotDir() {
  return (BuildDir() / "screenshots").string();
}

}  // namespace zerun::test
