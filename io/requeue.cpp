#include "io/requeue.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "core/dsp.h"

namespace zerun {

LevelReading LevelMeter::Step(const int16_t* block, int n) {
  const int peak = std::abs(static_cast<int>(MaxOf(block, n)));
  peak_ = static_cast<float>(peak);
  const float avg = (avg_ * 3.0f + peak_) * 0.25f;
  avg_ = avg;
  int position = static_cast<int>(std::log10(9.0 * avg / 32767.0 + 1.0) * 1000.0);
  if (position < 0) position = 0;
  if (position > 1000) position = 1000;
  return LevelReading{position, position >= 800 ? kLevelRed : kLevelNavy};
}

TReQueBuffer::TReQueBuffer(WindowThread& window, StationView& view, InputBuffers& buffers,
                           WavWriter& wav, RequeueEvents events)
    : WorkerThread(window), view_(view), buffers_(buffers), wav_(wav), ev_(events) {
  ev_.inDone.Reset();
  ev_.outDone.Reset();
  ev_.stop.Reset();
  Start();
}

void TReQueBuffer::Stop() {
  ev_.stop.Set();
  WaitFor();
}

void TReQueBuffer::Execute() {
  for (;;) {
    const int which = WaitForAny({&ev_.stop, &ev_.inDone, &ev_.outDone});
    if (which == 0) return;
    if (which == 2) {
      if (OutputRequeue* out = output_.load()) out->WriteRefilledBuffers();
      continue;
    }
    // Every block handed over since the last wake: two completions before
    // this thread runs still give back two buffers.
    for (int index = buffers_.PopCompleted(); index >= 0; index = buffers_.PopCompleted())
      InputBlock(index);
  }
}

void TReQueBuffer::InputBlock(int index) {
  const int16_t* block = buffers_.Data(index);
  const int n = buffers_.BlockLen();
  if (wav_.Recording() && !wav_.WavWriteBlock(block, n * 2)) {
    wav_.WavClose();
    wav_.SetRecording(false);
    // Shown without holding up this thread: input buffers keep coming back
    // while the message is on the screen.
    Window().Post([this] {
      view_.SetRecLed(RecLed::kWav, false);
      view_.ShowWarning(std::string("Errors occurred while writing WAV file") +
                        std::string(21, ' ') + "\n WAV recording has been shut down");
    });
  }
  PostLevel(meter_.Step(block, n));
  // The buffer goes back last, so that nothing refills it while it is read.
  buffers_.Release(index);
}

void TReQueBuffer::PostLevel(LevelReading r) {
  level_pos_.store(r.position);
  level_red_.store(r.colour == kLevelRed);
  if (level_posted_.exchange(true)) return;  // the pending call shows the newest value
  // The meter rides along with the next window-thread call: during reception
  // the processing thread makes one for every block.
  Window().Post(
      [this] {
        level_posted_.store(false);
        // A reading that arrives after reception stopped must not move the bar
        // away from the 0 that the stop set.
        if (!receiving_) return;
        view_.SetLevel(level_pos_.load(), level_red_.load() ? kLevelRed : kLevelNavy);
      },
      /*wake=*/false);
}

}  // namespace zerun
