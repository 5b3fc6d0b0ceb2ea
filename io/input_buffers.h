// The sixteen input buffers and their hand-off.
//
// A producer (the sound-input callback or the file reader) takes a free
// buffer, fills it with one block and completes it. Completing hands the
// block over twice: its index goes to the re-queue thread, which records and
// meters the block and then gives the buffer back; and a copy becomes the
// newest block for the processing thread. So every block reaches the re-queue
// thread exactly once, every buffer comes back, and the processing thread
// always reads a whole block that nobody is writing, even when it falls
// behind (it then takes the newest block and the ones between are lost).
//
// Threads: one producer, one re-queue consumer, one processing consumer; no
// locks, nothing allocated after Reset().
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "core/events.h"
#include "core/station_state.h"

namespace zerun {

// A single-producer, single-consumer ring of buffer indices.
class IndexRing {
 public:
  static constexpr int kSize = 32;  // more than the 16 indices in circulation
  void Clear() { read_.store(write_.load()); }
  bool Push(int index);
  int Pop();  // -1 when empty
  bool Empty() const { return read_.load() == write_.load(); }
  int Count() const { return static_cast<int>(write_.load() - read_.load()); }

 private:
  std::array<int, kSize> slots_{};
  std::atomic<unsigned> write_{0};
  std::atomic<unsigned> read_{0};
};

class InputBuffers {
 public:
  static constexpr int kCount = 16;

  // All buffers free, nothing handed over. Call while no thread uses them.
  void Reset(int blockLen);
  int BlockLen() const { return block_len_; }

  // Producer: a free buffer's index, or -1 when all sixteen are out.
  int Acquire();
  int16_t* Data(int index) { return buffers_[index].data(); }
  const int16_t* Data(int index) const { return buffers_[index].data(); }
  // Producer: hands a filled buffer over (see above).
  void Complete(int index);

  // Re-queue thread: the next completed buffer's index, or -1.
  int PopCompleted() { return completed_.Pop(); }
  // Re-queue thread: gives a buffer back; sets BufferFreed.
  void Release(int index);
  // Set whenever a buffer comes back (a producer short of buffers waits on it).
  AutoResetEvent BufferFreed;
  // Window thread, after the producer has stopped: waits until the re-queue
  // thread has given every buffer back.
  void WaitAllReturned();

  // Processing thread: the newest block handed over, or the previous one if
  // nothing new has come. Valid until the next call.
  const int16_t* Latest();

 private:
  using Block = std::array<int16_t, kMaxBlockLen>;
  int block_len_ = 1024;
  std::array<Block, kCount> buffers_{};
  IndexRing free_;
  IndexRing completed_;

  // Triple buffer for the processing thread: the producer writes slot
  // back_, the reader reads slot front_, and they swap through middle_
  // (bit 2 = fresh).
  std::array<Block, 3> latest_{};
  int back_ = 0;
  int front_ = 1;
  std::atomic<int> middle_{2};
};

}  // namespace zerun
