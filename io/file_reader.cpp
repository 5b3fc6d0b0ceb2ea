#include "io/file_reader.h"

#include <algorithm>
#include <chrono>

#include "core/speed_params.h"

namespace zerun {

TGetBuffer::TGetBuffer(WindowThread& window, WavReader& reader, InputBuffers& buffers,
                       HandOffEvents handOff, AutoResetEvent& read, AutoResetEvent& stop,
                       bool realTime)
    : WorkerThread(window),
      reader_(reader),
      buffers_(buffers),
      hand_off_(handOff),
      read_(read),
      stop_(stop),
      real_time_(realTime) {
  read_.Reset();
  stop_.Reset();
  Start();
}

void TGetBuffer::Execute() {
  const auto start = std::chrono::steady_clock::now();
  int64_t samples = 0;  // read so far
  for (;;) {
    if (WaitForAny({&stop_, &read_}) == 0) return;
    const int n = buffers_.BlockLen();
    if (real_time_) {
      // The block is due once the samples before it would have been heard.
      const auto due = start + std::chrono::nanoseconds(samples * 1000000000LL / kSampleRate);
      if (WaitForAny({&stop_}, due) == 0) return;
      samples += n;
    }
    if (!reader_.ReadBlock(block_.data(), n)) {
      ended_ = true;
      Window().Wake();
      continue;
    }
    // A free buffer: all sixteen can be out only while the re-queue thread is
    // behind (a slow disk under a WAV recording); wait for one to come back.
    int index = buffers_.Acquire();
    while (index < 0) {
      if (WaitForAny({&stop_, &buffers_.BufferFreed}) == 0) return;
      index = buffers_.Acquire();
    }
    std::copy_n(block_.data(), n, buffers_.Data(index));
    buffers_.Complete(index);
    hand_off_.inDone.Set();
    hand_off_.blockReady.Set();
  }
}

}  // namespace zerun
