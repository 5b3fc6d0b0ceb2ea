// Recording files (".zer"): the decimated complex baseband of the receive
// chain, in segments. Each segment is a 68-byte text header followed by
// records of DecimBlockLen complex samples (re, im as little-endian doubles).
// A new segment starts when the displayed range changes while recording.
//
// One path and one open file serve recording and playback. Records are
// written and read on the processing thread; opening and closing happen on
// the window thread (and at the end of playback on the processing thread).
// One lock makes writing, reading and closing exclusive.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

#include "core/dsp.h"
#include "core/relaxed.h"
#include "io/recording_file.h"

namespace zerun {

// Every segment header starts with the magic and is kZerHeaderLen bytes long;
// a record of DecimBlockLen samples is 16 bytes a sample.
constexpr char kZerMagic[] = "ZerData ";
constexpr int kZerMagicLen = 8;
constexpr int kZerHeaderLen = 68;
constexpr int kZerBytesPerSample = 16;
// The largest sample magnitude a record is read with. The front end's samples
// come from 16-bit audio and stay below about 1e5; at 1e9 the 512-point
// spectrum is still far inside the range of a float.
constexpr double kZerSampleLimit = 1e9;

// What the first header of a recording file says of the recording.
struct ZerHeaderInfo {
  double displayLowHz = 0.0;   // the left edge of the displayed range
  double decimatedRate = 0.0;  // samples per second: 11025 / DecimFactor
  int speedSel = -1;           // the speed of that rate, or -1 for none
};
// Reads the first header of the file at path; nullopt when the file cannot be
// read or does not start with a recording header.
std::optional<ZerHeaderInfo> ReadZerHeaderInfo(const std::string& path);

// Whether the file at path is played as a recording: a regular file when it
// starts with the recording magic; anything else (a pipe, which cannot be
// read twice) when its name ends in ".zer".
bool LooksLikeRecordingFile(const std::string& path);

// The 68-byte header for a segment written now.
std::string ZerHeaderText(float displayLowHz, int sampleRate, int decimFactor);

class ZerFile : public RecordingFile, public DecimatedSink {
 public:
  ZerFile() = default;
  ~ZerFile() override { ZerClose(); }
  ZerFile(const ZerFile&) = delete;
  ZerFile& operator=(const ZerFile&) = delete;

  void SetFileName(const std::string& path) override;
  std::string FileName() const override;
  bool OpenForRecording() override { return ZerOpenWrite(); }
  void CloseRecording() override { ZerClose(); }

  // What the next segment header says: the left edge of the displayed range
  // and the decimation of the speed (between receptions). The display edge
  // may change while recording; StartSegment() then asks for a header.
  void SetDisplayLowHz(float hz) { display_low_hz_ = hz; }
  void SetDecimFactor(int factor) { decim_factor_ = factor; }
  // The next record written starts a new segment with its header.
  void StartSegment() { header_pending_ = true; }

  // Creates (or truncates) the named file and asks for a header.
  bool ZerOpenWrite();
  // While recording and a file is open and not played: a header first if one
  // is pending, then the bytes. Write errors are counted, not reported.
  void ZerWriteBlock(const void* data, int bytes);
  void WriteDecimated(const Complex* samples, int n) override {
    ZerWriteBlock(samples, n * static_cast<int>(sizeof(Complex)));
  }

  // Opens the named file for playback and checks its header. On success
  // *recordedOn is "Recorded on " and the header's date, with every byte that
  // is not printable ASCII shown as '?'.
  bool ZerOpenRead(std::string* recordedOn);
  // Reads the next record of `bytes` bytes, skipping segment headers. A
  // sample that is not finite reads as 0; one beyond kZerSampleLimit in
  // magnitude is clamped to it. At the end of the file (or on a read error)
  // it ends playback: Playing() false, Ended() true, the file closed;
  // returns false.
  bool ZerReadBlock(void* buffer, int bytes);
  // Playback of the open file: set by the window thread around a playback,
  // cleared by ZerReadBlock at the end of the file. Ended() tells that the
  // end was reached since SetPlaying(true).
  void SetPlaying(bool on) {
    playing_ = on;
    if (on) ended_ = false;
  }
  bool Playing() const { return playing_; }
  bool Ended() const { return ended_; }

  // Closes an open file and empties the file name.
  void ZerClose();
  uint64_t WriteErrors() const;
  // Records read since the last ZerOpenRead.
  uint64_t RecordsRead() const;

 private:
  void CloseLocked();
  void WriteHeaderLocked();

  mutable std::mutex mu_;
  Relaxed<float> display_low_hz_{0.0f};
  int decim_factor_ = 256;
  Relaxed<bool> header_pending_{true};
  Relaxed<bool> playing_{false};
  Relaxed<bool> ended_{false};
  std::string name_;
  std::FILE* file_ = nullptr;
  uint64_t write_errors_ = 0;
  uint64_t records_read_ = 0;
};

}  // namespace zerun
