// Helpers shared by the test suites: a scratch folder per test, a view that
// records what the station shows, and small file utilities.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/station_view.h"
#include "test_paths.h"
#include "tx/serial_line.h"

namespace zerun::test {

// A fresh folder for the current test, removed at the end.
class ScratchDir {
 public:
  ScratchDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    path_ = std::filesystem::temp_directory_path() /
            ("zerun-test-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string operator/(const std::string& file) const { return (path_ / file).string(); }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Waits up to timeout for ok() to hold, looking every 20 ms.
template <typename Ok>
bool WaitFor(Ok ok, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!ok()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// While alive, files of this process cannot grow beyond `bytes`: a write
// that reaches the limit stops there, and the next fails as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit r = old_;
    r.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &r);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  sighandler_t old_handler_;
};

// What a command line run in a folder printed, and its exit status.
struct RunResult {
  int status = -1;
  std::string out, err;
};

// Runs a shell command line in the scratch folder; captures both outputs.
inline RunResult RunIn(const ScratchDir& d, const std::string& cmdline) {
  const std::string errFile = d / ".stderr";
  const std::string cmd = "cd '" + d.Path().string() + "' && " + cmdline + " 2>" + errFile;
  RunResult r;
  FILE* p = popen(cmd.c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.err = ReadFile(errFile);
  return r;
}

inline uint32_t Le32(const std::string& s, size_t at) {
  return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 |
         static_cast<uint8_t>(s[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}

inline std::string Le32Bytes(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xff);
  return s;
}

// A 16-bit mono 11025 Hz WAV file of the given samples, written by hand.
inline std::string WavBytes(const std::vector<int16_t>& samples, uint16_t blockAlign = 2,
                            uint32_t rate = 11025) {
  std::string data(samples.size() * 2, '\0');
  for (size_t i = 0; i < samples.size(); ++i) {
    data[2 * i] = static_cast<char>(samples[i] & 0xff);
    data[2 * i + 1] = static_cast<char>((samples[i] >> 8) & 0xff);
  }
  std::string h =
      "RIFF" + Le32Bytes(36 + static_cast<uint32_t>(data.size())) + "WAVEfmt " + Le32Bytes(16);
  h += std::string("\x01\x00\x01\x00", 4) + Le32Bytes(rate) + Le32Bytes(rate * blockAlign);
  h += std::string(1, static_cast<char>(blockAlign)) + std::string("\x00\x10\x00", 3);
  return h + "data" + Le32Bytes(static_cast<uint32_t>(data.size())) + data;
}

// Records what the station shows; answers file dialogs from a list.
class RecorderView : public StationView {
 public:
  void ShowWarning(const std::string& text) override { warnings.push_back(text); }
  void ShowError(const std::string& caption, const std::string& text) override {
    warnings.push_back(caption + ": " + text);
  }
  void ShowRow(int row, const std::string& text) override { rows[row] = text; }
  void RowScrolledOff(const std::string& text) override { scrolled.push_back(text); }
  void SetCaptureShown(bool shown) override { captureShown = shown; }
  void SetWaterfallShown(bool shown) override { waterfallShown = shown; }
  void RepaintWaterfall(const WaterfallBitmap&) override { ++repaints; }
  void WaterfallLineDrawn(const WaterfallBitmap& bm) override {
    ++lines;
    lastTopRow.assign(bm.Row(0), bm.Row(0) + WaterfallBitmap::kWidth);
    topRows.push_back(lastTopRow);
  }
  void SetRangeText(const std::string& text) override { range = text; }
  void SetPeakCaption(const std::string& text) override { peakCaption = text; }
  void SetPeakText(const std::string& text) override { peakText = text; }
  void SetLevel(int position, Rgb colour) override {
    level = position;
    levelColour = colour;
  }
  void SetRecLed(RecLed led, bool on) override { (led == RecLed::kWav ? wavLed : zerLed) = on; }
  void SetRecLedsShown(bool shown) override { ledsShown = shown; }
  void SetOpButton(int op) override { opButton = op; }
  void SetInAreaText(const std::string& text) override { inArea = text; }
  void SetDistortionLabel(const std::string& text) override { distortion = text; }
  void SetSpeedTag(const std::string& tag) override { speedTag = tag; }
  std::optional<std::string> AskFileName(FileDialog d) override {
    asked.push_back(d);
    if (answers.empty()) return std::nullopt;
    std::string a = answers.front();
    answers.erase(answers.begin());
    return a;
  }
  void CloseMainWindow() override { closed = true; }

  // The decoded text: rows that scrolled off, then the screen's rows.
  std::string Text() const {
    std::string t;
    for (const auto& r : scrolled) t += r;
    for (const auto& r : rows) t += r;
    return t;
  }

  std::vector<std::string> warnings;
  std::string rows[10];
  std::vector<std::string> scrolled;
  bool captureShown = false, waterfallShown = false, wavLed = false, zerLed = false;
  bool ledsShown = false, closed = false;
  int repaints = 0;  // the picture shown again at a start
  int lines = 0;     // lines drawn by the processing thread
  std::vector<uint8_t> lastTopRow;
  std::vector<std::vector<uint8_t>> topRows;
  std::string range, peakCaption, peakText, inArea, distortion, speedTag;
  int level = -1;
  Rgb levelColour{};
  int opButton = -1;
  std::vector<FileDialog> asked;
  std::vector<std::string> answers;
};

// Records what the transmitter does to a serial line.
class RecorderLine : public SerialLine {
 public:
  explicit RecorderLine(std::vector<std::string>* log) : log_(log) {}
  bool Open(const std::string& path, int baud, std::string* error) override {
    log_->push_back("open " + path + " " + std::to_string(baud));
    if (!openOk) *error = path + ": Permission denied";
    return openOk;
  }
  RtsResult SetRts(bool on, std::string* error) override {
    log_->push_back(on ? "rts up" : "rts down");
    if (rts != RtsResult::kOk) *error = "no rts";
    return rts;
  }
  bool Write(const std::string& bytes, std::string* error) override {
    log_->push_back("write " + bytes);
    if (!writeOk) *error = "write failed";
    return writeOk;
  }
  void Close() override { log_->push_back("close"); }
  bool openOk = true, writeOk = true;
  RtsResult rts = RtsResult::kOk;

 private:
  std::vector<std::string>* log_;
};

}  // namespace zerun::test
