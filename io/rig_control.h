// The rig on a worker of its own: the rig chosen is opened there, its dial
// frequency and mode are read about once a second, and its PTT is keyed and
// unkeyed on request. Every Hamlib call runs on the worker; the window
// thread only asks, reads what the worker found, and waits for a key or an
// unkey, each for a bounded time.
//
// A rig is never left keyed: after a key that failed or went unanswered the
// worker unkeys at once; after an unkey that failed, or when the rig stops
// answering while keyed, it tries to unkey again every second (opening the
// rig afresh when needed) until that succeeds, a transmission keys it again
// or another rig is chosen; Stop() makes a few last tries.
//
// Threads: every member on the window thread (the thread that owns the
// control); the lost handler is called on the worker.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "core/radio_frequency.h"
#include "io/rig_models.h"

namespace zerun {

// What the worker knows of the rig, copied out for the window thread.
struct RigStatus {
  bool set = false;        // a rig is chosen
  std::string name;        // RigDescription of the rig chosen
  bool answering = false;  // opened, and its dial was read last time
  bool keyed = false;      // keyed by the program, or perhaps still keyed after a failed unkey
  bool dialKnown = false;
  double dialHz = 0.0;
  std::string mode;  // Hamlib's name of the mode ("USB", "PKTLSB"); empty when unknown
  Sideband sideband = Sideband::kUnknown;
  std::string error;     // the last failure to open or read the rig ("cannot be opened: ...")
  std::string pttError;  // the last failure to key or unkey ("did not key: ...")
};

class RigControl {
 public:
  // Called on the worker, with why, when the rig stops answering while it
  // is keyed; keyRequest is the number Key() gave the request that keyed it,
  // so that news of a spell that has ended is told from the spell keyed since.
  using LostHandler = std::function<void(const std::string& why, uint64_t keyRequest)>;

  // How long Key() and Unkey() wait for the rig.
  static constexpr std::chrono::milliseconds kKeyWait{4000};
  static constexpr std::chrono::milliseconds kUnkeyWait{3000};
  // How often the dial is read and a failed unkey tried again.
  static constexpr std::chrono::milliseconds kPollInterval{1000};
  // Unkey tries when the control stops, half a poll interval apart.
  static constexpr int kLastUnkeyTries = 3;

  RigControl() = default;
  ~RigControl() { Stop(); }
  RigControl(const RigControl&) = delete;
  RigControl& operator=(const RigControl&) = delete;

  // Before the first rig is set.
  void SetLostHandler(LostHandler handler) { lost_ = std::move(handler); }

  // Chooses the rig (model 0: none). The worker unkeys the rig it had if it
  // may be keyed, closes it and opens the new one; this returns at once.
  void SetRig(const RigSettings& settings);
  const RigSettings& Settings() const { return settings_; }
  // A rig is chosen whose PTT the transmitter keys.
  bool KeysPtt() const { return settings_.model != 0 && settings_.ptt != PttType::kNone; }

  // Keys the PTT, opening the rig first when needed, and waits at most
  // kKeyWait. Empty when keyed; otherwise why not ("did not key: ..."), and
  // the worker unkeys in case the command reached the rig anyway. The
  // request's number goes to *request when given.
  std::string Key(uint64_t* request = nullptr);
  // Unkeys and waits at most kUnkeyWait. Empty when unkeyed; otherwise why
  // not, and the worker goes on trying every second.
  std::string Unkey();
  // Keys for the given time, counted from when the rig is keyed (opening
  // it may take a while), then unkeys; returns at once (Status() tells how
  // it goes).
  void PulsePtt(std::chrono::milliseconds length);

  // Ends the worker after a last unkey (a few tries, some seconds at most)
  // when the rig may be keyed, and closes the rig. Empty when the rig is left unkeyed; otherwise
  // why it may not be. The control takes no rig after it.
  std::string Stop();

  RigStatus Status() const;

 private:
  enum class Ptt { kOff, kOn, kUnsure };
  using Clock = std::chrono::steady_clock;
  void Run();
  void StartWorker();

  RigSettings settings_;  // the window thread's copy
  LostHandler lost_;
  std::thread thread_;

  mutable std::mutex mu_;
  std::condition_variable work_cv_;  // the worker waits for requests
  std::condition_variable done_cv_;  // Key() and Unkey() wait for the worker
  // Under mu_:
  RigSettings pending_;      // the rig to open
  uint64_t generation_ = 0;  // counts SetRig calls
  bool stop_ = false;
  bool want_on_ = false;                      // a transmission wants the PTT keyed
  Clock::time_point test_until_{};            // PulsePtt keys until then
  std::chrono::milliseconds test_length_{0};  // a PTT test asked, timed from its key
  uint64_t ptt_asked_ = 0;                    // counts key and unkey requests
  uint64_t ptt_answered_ = 0;                 // the last request the worker has acted on
  bool answered_on_ = false;                  // whether that request was carried out as a key
  std::string answer_;                        // its failure; empty when it succeeded
  std::string final_error_;                   // the last unkey at Stop() failed so
  RigStatus status_;
};

}  // namespace zerun
