// The sixteen input buffers and their hand-off.
//
// A producer (the sound-input callback or the file reader) takes a free
// buffer, fills it with one block and completes it. Completing hands the
// block over twice: its index goes to the re-queue thread, which records and
// meters the block and then gives the buffer back; and a copy goes into the
// processing thread's queue. So every block reaches the re-queue thread
// exactly once, every buffer comes back, and the processing thread reads
// every block, in order, from a copy that nobody is writing. A sound card
// that delivers blocks in bursts loses nothing; only a processing thread
// sixteen blocks behind drops blocks (counted).
//
// Threads: one producer, one re-queue consumer, one processing consumer; no
// locks, nothing allocated after Reset().
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "core/events.h"
#include "core/station_limits.h"

namespace zerun {

// A single-producer, single-consumer ring of buffer indices.
class IndexRing {
 public:
  static constexpr int kSize = 32;  // more than the 16 indices in circulation
  void Clear() { read_.store(write_.load()); }
  bool Push(int index);
  int Pop();  // -1 when empty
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

  // Processing thread: the oldest block not yet processed, or null when
  // there is none. Valid until the next call, which gives its slot back.
  const int16_t* TakeNext();
  // Processing thread: when the block that TakeNext() returned was handed
  // over (steady clock, nanoseconds).
  int64_t TakenStamp() const { return taken_stamp_; }

  // Blocks handed over, and blocks dropped because the processing thread was
  // sixteen behind, since Reset(); read them once both threads are done.
  uint64_t Completed() const { return completed_count_.load(); }
  uint64_t Dropped() const { return dropped_count_.load(); }

 private:
  using Block = std::array<int16_t, kMaxBlockLen>;
  int block_len_ = 1024;
  std::array<Block, kCount> buffers_{};
  IndexRing free_;
  IndexRing completed_;

  // The processing thread's queue of copies: slots written by the producer
  // at proc_write_, read at proc_read_.
  std::array<Block, kCount> proc_blocks_{};
  std::array<int64_t, kCount> proc_stamps_{};
  std::atomic<unsigned> proc_write_{0};
  std::atomic<unsigned> proc_read_{0};
  bool holding_ = false;  // the slot at proc_read_ is being processed
  int64_t taken_stamp_ = 0;
  std::atomic<uint64_t> completed_count_{0};
  std::atomic<uint64_t> dropped_count_{0};
};

}  // namespace zerun
