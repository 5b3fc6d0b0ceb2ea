#include "io/file_reader.h"

#include <algorithm>

namespace zerun {

TGetBuffer::TGetBuffer(WindowThread& window, StationState& st, WavReader& reader,
                       InputBuffers& buffers)
    : WorkerThread(window), st_(st), reader_(reader), buffers_(buffers) {
  st_.FileReadEvent.Reset();
  st_.FileStopEvent.Reset();
  Start();
}

void TGetBuffer::Execute() {
  for (;;) {
    if (WaitForAny({&st_.FileStopEvent, &st_.FileReadEvent}) == 0) return;
    const int n = st_.BlockLen;
    if (!reader_.ReadBlock(block_.data(), n)) {
      st_.InputEof = true;
      Window().Wake();
      continue;
    }
    // A free buffer: all sixteen can be out only while the re-queue thread is
    // behind (a slow disk under a WAV recording); wait for one to come back.
    int index = buffers_.Acquire();
    while (index < 0) {
      if (WaitForAny({&st_.FileStopEvent, &buffers_.BufferFreed}) == 0) return;
      index = buffers_.Acquire();
    }
    std::copy_n(block_.data(), n, buffers_.Data(index));
    buffers_.Complete(index);
    st_.InDoneEvent.Set();
    st_.BlockReadyEvent.Set();
  }
}

}  // namespace zerun
