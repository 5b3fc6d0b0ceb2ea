// The station's sound input and I/Q output as a native client of a
// PulseAudio (or PipeWire) sound server.
//
// Input: 16-bit mono at 11025 Hz. The server delivers audio in fragments of
// about one block (it is asked for a block's samples per fragment, not for
// the lowest latency it can give); the input gathers them into whole blocks of
// the buffers' block length and hands each over through InputBuffers (and
// the hand-off events), in order, exactly once. A block that finds all sixteen
// buffers out, and every overflow the server reports, counts as an overrun.
//
// Output: 16-bit stereo at 11025 Hz. Whenever the server has room for a
// buffer of 256 frames, the output plays the next of the sixteen circulating
// buffers (see output_buffers.h) into it. The server is asked to hold about
// four buffers (93 ms) and to ask for one at a time.
//
// A server that goes away, or a chosen device that disappears, while a
// stream runs calls the lost handler once.
//
// The device list is pulse_devices.cpp, the input pulse_input.cpp, the output
// pulse_output.cpp; what they share (the connection, the stream skeleton) is
// pulse_link.h.
//
// Threads: start, stop and resume on the window thread; the server's
// callbacks (Feed, the output's refills, the lost handler) on a thread of
// the client library's own; WriteRefilledBuffers on the re-queue thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/station_limits.h"
#include "io/input_buffers.h"
#include "io/output_buffers.h"
#include "io/requeue.h"
#include "io/sound_devices.h"
#include "io/sound_input.h"
#include "io/sound_output.h"

struct pa_stream;

namespace zerun {

class PulseLink;  // one connection to the server, with its own thread

class PulseSystem {
 public:
  // True when a sound server answers; otherwise false with the reason in
  // *error (when given).
  static bool Available(std::string* error = nullptr);
  // The server's sources (inputs, monitors included) and sinks (outputs),
  // each numbered by the server. False with *error when no server answers.
  static bool Devices(std::vector<AudioDeviceInfo>* out, std::string* error);
};

// How the station names a server's refusal to open a stream (error codes of
// the client library).
OpenFailure PulseOpenFailure(int paError);

class PulseInput : public SoundInput {
 public:
  PulseInput(InputBuffers& buffers, HandOffEvents events, std::string device = "");
  ~PulseInput() override;

  bool StartSoundInput(SoundError* error) override;
  void StopSoundInput() override;
  uint64_t Overruns() const override { return overruns_.load(); }
  void SetLostHandler(SoundLostHandler handler) override { lost_handler_ = std::move(handler); }

  // Server thread: n samples as they came; whole blocks are handed over.
  // Public for tests that feed it without a server.
  void Feed(const int16_t* samples, size_t n);
  // Server thread: the server reports an overflow (it lost audio).
  void CountOverflow() { overruns_.fetch_add(1, std::memory_order_relaxed); }
  // Server thread: the stream changed state / the connection failed.
  void StreamState(pa_stream* s);
  void Lost(const std::string& what);
  // Clears the partly gathered block (window thread, no stream running).
  void ResetBlock(int blockLen);

 private:
  void HandOff();

  InputBuffers& buffers_;
  HandOffEvents events_;
  std::string device_;
  std::unique_ptr<PulseLink> link_;
  pa_stream* stream_ = nullptr;
  std::array<int16_t, kMaxBlockLen> block_{};  // the block being gathered
  int block_len_ = 1024;
  int fill_ = 0;  // samples in block_
  SoundLostHandler lost_handler_;
  std::atomic<bool> stopping_{true};
  std::atomic<bool> lost_{false};
  std::atomic<uint64_t> overruns_{0};
};

class PulseOutput : public SoundOutput, public OutputRequeue {
 public:
  PulseOutput(AutoResetEvent& outDone, TReQueBuffer& requeue, OutputRefill refill,
              std::string device = "");
  ~PulseOutput() override;

  bool StartSoundOutput(SoundError* error) override;
  bool ResumeSoundOutput(SoundError* error) override;
  void StopSoundOutput() override;
  void WriteRefilledBuffers() override { buffers_.WriteRefilledBuffers(); }
  uint64_t Underruns() const override { return buffers_.Underruns() + server_underruns_.load(); }
  void SetLostHandler(SoundLostHandler handler) override { lost_handler_ = std::move(handler); }

  // Server thread: the server has room for more.
  void Write(pa_stream* s);
  void CountUnderflow() { server_underruns_.fetch_add(1, std::memory_order_relaxed); }
  void StreamState(pa_stream* s);
  void Lost(const std::string& what);

 private:
  TReQueBuffer& requeue_;
  std::string device_;
  std::unique_ptr<PulseLink> link_;
  pa_stream* stream_ = nullptr;
  OutputBuffers buffers_;
  std::array<int16_t, 2 * kFrames> scratch_{};  // one buffer on its way to the server
  SoundLostHandler lost_handler_;
  std::atomic<bool> lost_{false};
  std::atomic<uint64_t> server_underruns_{0};
};

}  // namespace zerun
