#include "io/input_buffers.h"

#include <algorithm>
#include <chrono>

namespace zerun {

bool IndexRing::Push(int index) {
  const unsigned w = write_.load(std::memory_order_relaxed);
  if (w - read_.load(std::memory_order_acquire) >= kSize) return false;
  slots_[w % kSize] = index;
  write_.store(w + 1, std::memory_order_release);
  return true;
}

int IndexRing::Pop() {
  const unsigned r = read_.load(std::memory_order_relaxed);
  if (r == write_.load(std::memory_order_acquire)) return -1;
  const int index = slots_[r % kSize];
  read_.store(r + 1, std::memory_order_release);
  return index;
}

void InputBuffers::Reset(int blockLen) {
  block_len_ = std::clamp(blockLen, 1, kMaxBlockLen);
  free_.Clear();
  completed_.Clear();
  for (int i = 0; i < kCount; ++i) free_.Push(i);
  proc_write_.store(0);
  proc_read_.store(0);
  holding_ = false;
  taken_stamp_ = 0;
  completed_count_.store(0);
  dropped_count_.store(0);
  BufferFreed.Reset();
}

int InputBuffers::Acquire() {
  return free_.Pop();
}

void InputBuffers::Complete(int index) {
  const unsigned w = proc_write_.load(std::memory_order_relaxed);
  if (w - proc_read_.load(std::memory_order_acquire) < kCount) {
    std::copy_n(buffers_[index].data(), block_len_, proc_blocks_[w % kCount].data());
    proc_stamps_[w % kCount] = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count();
    proc_write_.store(w + 1, std::memory_order_release);
  } else {
    dropped_count_.fetch_add(1, std::memory_order_relaxed);
  }
  completed_count_.fetch_add(1, std::memory_order_relaxed);
  completed_.Push(index);
}

void InputBuffers::Release(int index) {
  free_.Push(index);
  BufferFreed.Set();
}

void InputBuffers::WaitAllReturned() {
  while (free_.Count() < kCount) WaitForAny({&BufferFreed});
}

const int16_t* InputBuffers::TakeNext() {
  unsigned r = proc_read_.load(std::memory_order_relaxed);
  if (holding_) {
    // The block returned last time is done with: its slot goes back.
    proc_read_.store(++r, std::memory_order_release);
    holding_ = false;
  }
  if (r == proc_write_.load(std::memory_order_acquire)) return nullptr;
  holding_ = true;
  taken_stamp_ = proc_stamps_[r % kCount];
  return proc_blocks_[r % kCount].data();
}

}  // namespace zerun
