// The controller's transmit and rig parts: the engine pieces they hold.
// Private to station/; the face (station_controller.h) names none of them.
// Window thread, as the controller.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "io/rig_control.h"
#include "io/sound_output.h"
#include "station/station_controller.h"
#include "tx/audio_out.h"
#include "tx/threaded_timer.h"
#include "tx/tx_outputs.h"
#include "tx/tx_text.h"

namespace zerun {

struct StationController::Transmitter {
  explicit Transmitter(std::shared_ptr<Nco> nco) : synth(std::move(nco)) {}

  IqSynthesizer synth;  // the I/Q tone of audio out
  std::unique_ptr<SoundOutput> audioOut;
  std::atomic<unsigned> audioOutRun{0};  // counts stops of audio out
  std::unique_ptr<TxOutputs> out;
  std::unique_ptr<TThreadedTimer> timer;  // the symbol clock
  TxScheduler sched;
};

struct StationController::Rig {
  RigControl control;
  bool keyed = false;       // keyed for the transmission that runs
  uint64_t keyRequest = 0;  // the rig's number of the key request that keyed it
  bool lost = false;        // the rig stopped answering: its unkey failure is no news
};

}  // namespace zerun
