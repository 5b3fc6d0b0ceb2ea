// The station's rig: chosen by the operator, keyed around every
// transmission, its dial read by its own worker.
#include "station/station_controller.h"

namespace zerun {

void StationController::InitRig() {
  rig_ = std::make_unique<RigControl>();
  // Called on the rig's worker. A rig that stops answering while keyed ends
  // the transmission; its worker goes on trying to unkey it.
  rig_->SetLostHandler([this](const std::string& why, uint64_t keyRequest) {
    window_.Post([this, why, keyRequest] {
      // News of an earlier spell, posted before this transmission keyed the
      // rig again, does not end it.
      if (st_.OpState != kTransmit || !rig_keyed_ || keyRequest != rig_key_request_) return;
      view_.ShowWarning("The rig " + rig_->Status().name + " stopped answering while keyed (" +
                        why +
                        "); the transmission has ended, and the rig is unkeyed as soon as "
                        "it answers.");
      rig_lost_ = true;
      view_.SetOpButton(kStandby);
      Standby();
      rig_lost_ = false;
    });
  });
}

void StationController::QuitRig() {
  const std::string name = rig_->Status().name;
  const std::string why = rig_->Stop();
  if (!why.empty()) {
    view_.ShowWarning("The rig " + name + " " + why +
                      "; it may still be keyed: unkey it at the rig.");
  }
}

void StationController::SetRig(const RigSettings& settings) {
  if (st_.OpState == kTransmit) {
    view_.ShowWarning("The rig cannot be changed while transmitting.");
    return;
  }
  rig_->SetRig(settings);
}

void StationController::TestRigPtt() {
  if (st_.OpState == kTransmit) return;
  rig_->PulsePtt(std::chrono::seconds(1));
}

bool StationController::KeyRig() {
  if (!rig_->KeysPtt()) return true;
  const std::string why = rig_->Key(&rig_key_request_);
  if (!why.empty()) {
    view_.ShowWarning("Unable to key the rig: " + rig_->Status().name + " " + why);
    return false;
  }
  rig_keyed_ = true;
  return true;
}

void StationController::UnkeyRig() {
  if (!rig_keyed_) return;
  rig_keyed_ = false;
  const std::string why = rig_->Unkey();
  if (!why.empty() && !rig_lost_) {
    view_.ShowWarning("The rig " + rig_->Status().name + " " + why +
                      "; it may still be keyed: Zerun tries again every second.");
  }
}

}  // namespace zerun
