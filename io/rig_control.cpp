#include "io/rig_control.h"

#include <algorithm>
#include <memory>

#include "io/hamlib_rig.h"

namespace zerun {

void RigControl::StartWorker() {
  if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
}

void RigControl::SetRig(const RigSettings& settings) {
  std::lock_guard<std::mutex> lock(mu_);
  if (stop_) return;
  settings_ = settings;
  pending_ = settings;
  ++generation_;
  status_ = RigStatus{};
  status_.set = settings.model != 0;
  status_.name = RigDescription(settings);
  work_cv_.notify_all();
  if (settings.model != 0) StartWorker();
}

std::string RigControl::Key(uint64_t* request) {
  if (!KeysPtt()) return "";
  std::unique_lock<std::mutex> lock(mu_);
  if (stop_) return "is no longer in use";
  want_on_ = true;
  const uint64_t asked = ++ptt_asked_;
  if (request) *request = asked;
  work_cv_.notify_all();
  const bool answered =
      done_cv_.wait_for(lock, kKeyWait, [&] { return ptt_answered_ >= asked || stop_; });
  if (answered && ptt_answered_ >= asked && answered_on_ && answer_.empty()) return "";
  std::string why = answered && !answer_.empty()
                        ? answer_
                        : "did not answer within " + std::to_string(kKeyWait.count() / 1000) + " s";
  // The command may have reached the rig all the same.
  want_on_ = false;
  ++ptt_asked_;
  work_cv_.notify_all();
  return why;
}

std::string RigControl::Unkey() {
  if (!KeysPtt()) return "";
  std::unique_lock<std::mutex> lock(mu_);
  if (stop_) return "";
  want_on_ = false;
  const uint64_t asked = ++ptt_asked_;
  work_cv_.notify_all();
  if (!done_cv_.wait_for(lock, kUnkeyWait, [&] { return ptt_answered_ >= asked || stop_; })) {
    return "did not answer within " + std::to_string(kUnkeyWait.count() / 1000) + " s";
  }
  return answered_on_ ? "" : answer_;
}

void RigControl::PulsePtt(std::chrono::milliseconds length) {
  if (!KeysPtt()) return;
  std::lock_guard<std::mutex> lock(mu_);
  if (stop_) return;
  test_until_ = Clock::time_point::max();
  test_length_ = length;
  ++ptt_asked_;
  work_cv_.notify_all();
}

std::string RigControl::Stop() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
    want_on_ = false;
    test_until_ = {};
    test_length_ = std::chrono::milliseconds{0};
    work_cv_.notify_all();
    done_cv_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> lock(mu_);
  return final_error_;
}

RigStatus RigControl::Status() const {
  std::lock_guard<std::mutex> lock(mu_);
  return status_;
}

// The worker. Hamlib is called with mu_ released; the rig object and the
// PTT state below are the worker's own.
void RigControl::Run() {
  std::unique_ptr<HamlibRig> rig;
  uint64_t generation = 0;
  Ptt ptt = Ptt::kOff;
  bool lostTold = false;  // the rig stopped answering in this keyed spell
  uint64_t keyedBy = 0;   // the request that began this keyed spell
  Clock::time_point nextPoll{}, nextUnkey{};

  std::unique_lock<std::mutex> lock(mu_);
  // A PTT command with mu_ released; the state and status follow its result.
  auto setPtt = [&](bool on) {
    std::string why;
    lock.unlock();
    const RigResult r = rig->SetPtt(on, &why);
    if (r == RigResult::kUnsure) rig->Close();  // opened afresh at the next try
    lock.lock();
    if (r == RigResult::kDone) {
      ptt = on ? Ptt::kOn : Ptt::kOff;
      status_.pttError.clear();
      if (on) lostTold = false;
    } else {
      if (r == RigResult::kUnsure || (ptt == Ptt::kOn && !on)) ptt = Ptt::kUnsure;
      status_.pttError = why;
      nextUnkey = Clock::now() + kPollInterval;
    }
    status_.keyed = ptt != Ptt::kOff;
    return r == RigResult::kDone ? std::string() : why;
  };

  for (;;) {
    if (generation != generation_ || stop_) {
      // The rig goes: a last unkey when it may be keyed, tried a few times
      // at the end (a rig that has just come back may answer the first
      // try with what it owed before).
      for (int tries = stop_ ? kLastUnkeyTries : 1; rig && ptt != Ptt::kOff && tries > 0; --tries) {
        const std::string why = setPtt(false);
        if (stop_) final_error_ = why;
        if (ptt != Ptt::kOff && tries > 1) {
          lock.unlock();
          std::this_thread::sleep_for(kPollInterval / 2);
          lock.lock();
        }
      }
      lock.unlock();
      rig.reset();
      lock.lock();
      if (stop_) break;
      generation = generation_;
      if (pending_.model != 0) rig = std::make_unique<HamlibRig>(pending_);
      ptt = Ptt::kOff;
      lostTold = false;
      nextPoll = Clock::now();
      continue;
    }
    const Clock::time_point now = Clock::now();
    const bool wantOn = want_on_ || now < test_until_;

    if (ptt_answered_ != ptt_asked_) {
      const uint64_t asked = ptt_asked_;
      std::string why;
      if (!rig) {
        why = "no rig is chosen";
      } else if (wantOn ? ptt != Ptt::kOn : ptt != Ptt::kOff) {
        why = setPtt(wantOn);
      }
      if (wantOn && why.empty()) keyedBy = asked;
      if (test_length_.count() > 0) {
        // A PTT test runs for its length from the key, or ends with its failure.
        test_until_ = why.empty() ? Clock::now() + test_length_ : Clock::time_point{};
        test_length_ = std::chrono::milliseconds{0};
      }
      ptt_answered_ = asked;
      answered_on_ = wantOn;
      answer_ = why;
      done_cv_.notify_all();
      continue;
    }
    // The end of a PTT test, and unkeys tried again.
    if (rig && !wantOn && (ptt == Ptt::kOn || (ptt == Ptt::kUnsure && now >= nextUnkey))) {
      setPtt(false);
      continue;
    }
    if (rig && now >= nextPoll) {
      RigDial dial;
      std::string why;
      lock.unlock();
      const RigResult r = rig->ReadDial(&dial, &why);
      if (r == RigResult::kUnsure) rig->Close();
      lock.lock();
      nextPoll = Clock::now() + kPollInterval;
      if (generation != generation_) continue;  // read from the rig that has gone
      status_.answering = r == RigResult::kDone;
      status_.dialKnown = r == RigResult::kDone;
      if (r == RigResult::kDone) {
        status_.dialHz = dial.hz;
        status_.mode = dial.mode;
        status_.sideband = dial.sideband;
        status_.error.clear();
        continue;
      }
      status_.mode.clear();
      status_.sideband = Sideband::kUnknown;
      status_.error = why;
      if (r == RigResult::kUnsure && ptt == Ptt::kOn) {
        // Keyed, and no answer: the transmission must end; the unkey is
        // tried at once and then every second.
        ptt = Ptt::kUnsure;
        nextUnkey = Clock::now();
        if (!lostTold && lost_) {
          lostTold = true;
          lock.unlock();
          lost_(why, keyedBy);
          lock.lock();
        }
      }
      continue;
    }

    // Nothing to do until a request, the next reading, the end of a PTT
    // test or the next unkey try.
    Clock::time_point wake = rig ? nextPoll : Clock::time_point::max();
    if (rig && test_until_ > now) wake = std::min(wake, test_until_);
    if (rig && ptt == Ptt::kUnsure && !wantOn) wake = std::min(wake, nextUnkey);
    const uint64_t gen = generation;
    auto news = [&] { return stop_ || generation_ != gen || ptt_answered_ != ptt_asked_; };
    if (wake == Clock::time_point::max()) {
      work_cv_.wait(lock, news);
    } else {
      work_cv_.wait_until(lock, wake, news);
    }
  }
  status_.keyed = ptt != Ptt::kOff;
  done_cv_.notify_all();
}

}  // namespace zerun
