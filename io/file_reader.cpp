#include "io/file_reader.h"

#include <algorithm>

namespace zerun {

TGetBuffer::TGetBuffer(WindowThread& window, WavReader& reader, InputBuffers& buffers,
                       HandOffEvents handOff, AutoResetEvent& read, AutoResetEvent& stop)
    : WorkerThread(window),
      reader_(reader),
      buffers_(buffers),
      hand_off_(handOff),
      read_(read),
      stop_(stop) {
  read_.Reset();
  stop_.Reset();
  Start();
}

void TGetBuffer::Execute() {
  for (;;) {
    if (WaitForAny({&stop_, &read_}) == 0) return;
    const int n = buffers_.BlockLen();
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
