// WAV files: the reader that opens a file for playback, and the writer that
// records the incoming audio.
//
// Reader: a file is accepted when it starts with "RI", its sample rate is
// 11025, it holds linear PCM and its block align is 1 (8-bit unsigned
// samples) or 2 (16-bit signed). Channel count and bits per sample are not
// looked at: an 8-bit stereo file plays as 16-bit mono. Chunks of odd size
// are followed by a pad byte. Opened on the window thread, then read only by
// the file reader thread.
//
// Writer: 16-bit mono 11025 Hz. Both size fields are brought up to date after
// the first block and then at least twice a second of wall time, so that a
// recording cut off by a crash or a power loss still reads up to its last
// second; the close writes the final sizes. Writing (re-queue thread) and
// closing (window thread, or the re-queue thread after a failed write) are
// serialised by one lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "io/recording_file.h"

namespace zerun {

// The header the writer puts before the samples (the reader accepts others).
constexpr int kWavHeaderLen = 44;

class WavReader {
 public:
  WavReader() = default;
  ~WavReader() { Close(); }
  WavReader(const WavReader&) = delete;
  WavReader& operator=(const WavReader&) = delete;

  // Opens path for playback: 0 on success (positioned at the first sample),
  // 1 on failure with the message for the user in *message.
  int WavOpenRead(const std::string& path, std::string* message);

  // Reads one block of blockLen (at most kMaxBlockLen) samples into dst (2 * blockLen bytes,
  // widened from 8 bits when the file holds bytes). Returns false when fewer than blockLen samples
  // were left (the partial block is dropped) or on a read error; the file is then closed.
  bool ReadBlock(int16_t* dst, int blockLen);

  bool IsOpen() const { return file_ != nullptr; }
  bool Is8Bit() const { return is8bit_; }
  void Close();

 private:
  std::FILE* file_ = nullptr;
  bool is8bit_ = false;
  // Bytes of sample data left when the data chunk declares a usable size;
  // -1 when the file is read to its end.
  long long remaining_ = -1;
};

class WavWriter : public RecordingFile {
 public:
  WavWriter() = default;
  ~WavWriter() override { WavClose(); }
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Sets the recording's path (empty: none). The path is used by WavOpenWrite.
  void SetFileName(const std::string& path) override;
  std::string FileName() const override;
  bool OpenForRecording() override { return WavOpenWrite(); }
  void CloseRecording() override { WavClose(); }

  // Creates (or truncates) the file named by FileName() and writes the 44-byte
  // header with both sizes 0. True only if the file opened and the header was
  // written in full.
  bool WavOpenWrite();
  // Appends bytes (16-bit samples) and, when due, writes the sizes so far
  // into the header. False if nothing is open or the write did not complete
  // (the sizes then stay as they were).
  bool WavWriteBlock(const void* data, int bytes);
  // Writes the sizes (RIFF size = data size + 36) and closes; empties the
  // file name. Does nothing when no file is named. Returns false when the
  // sizes could not be written or the close failed (callers that cannot do
  // anything about it ignore this).
  bool WavClose();

 private:
  bool CloseLocked();
  // Writes the RIFF and data sizes of what has been written so far.
  bool WriteSizesLocked();

  mutable std::mutex mu_;
  std::string name_;
  int fd_ = -1;
  uint32_t riff_size_ = 0;
  uint32_t data_size_ = 0;
  std::chrono::steady_clock::time_point sizes_written_{};
};

// The message for a WAV file that cannot be read, formatted as the program
// shows it ("%s" replaced by the path, cut to 255 characters).
std::string WavMessage(const char* format, const std::string& path);

}  // namespace zerun
