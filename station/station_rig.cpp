// The station's rig: chosen by the operator, keyed around every
// transmission, its dial read by its own worker.
#include "station/station_parts.h"

namespace zerun {

void StationController::InitRig() {
  // Called on the rig's worker. A rig that stops answering while keyed ends
  // the transmission; its worker goes on trying to unkey it.
  rig_->control.SetLostHandler([this](const std::string& why, uint64_t keyRequest) {
    window_.Post([this, why, keyRequest] {
      // News of an earlier spell, posted before this transmission keyed the
      // rig again, does not end it.
      if (st_.OpState != kTransmit || !rig_->keyed || keyRequest != rig_->keyRequest) return;
      view_.ShowWarning("The rig " + rig_->control.Status().name +
                        " stopped answering while keyed (" + why +
                        "); the transmission has ended, and the rig is unkeyed as soon as "
                        "it answers.");
      rig_->lost = true;
      view_.SetOpButton(kStandby);
      Standby();
      rig_->lost = false;
    });
  });
}

void StationController::QuitRig() {
  const std::string name = rig_->control.Status().name;
  const std::string why = rig_->control.Stop();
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
  rig_->control.SetRig(settings);
}

void StationController::TestRigPtt() {
  if (st_.OpState == kTransmit) return;
  rig_->control.PulsePtt(std::chrono::seconds(1));
}

bool StationController::KeyRig() {
  if (!rig_->control.KeysPtt()) return true;
  const std::string why = rig_->control.Key(&rig_->keyRequest);
  if (!why.empty()) {
    view_.ShowWarning("Unable to key the rig: " + rig_->control.Status().name + " " + why);
    return false;
  }
  rig_->keyed = true;
  return true;
}

void StationController::UnkeyRig() {
  if (!rig_->keyed) return;
  rig_->keyed = false;
  const std::string why = rig_->control.Unkey();
  if (!why.empty() && !rig_->lost) {
    view_.ShowWarning("The rig " + rig_->control.Status().name + " " + why +
                      "; it may still be keyed: Zerun tries again every second.");
  }
}

void StationController::FillRig(RigSnapshot& s) const {
  const RigStatus rig = rig_->control.Status();
  s.rig = rig_->control.Settings();
  s.rigName = rig.name;
  s.rigAnswering = rig.answering;
  s.rigKeyed = rig.keyed;
  s.dialKnown = rig.dialKnown;
  s.dialHz = rig.dialHz;
  s.dialMode = rig.mode;
  s.dialSideband = rig.sideband;
  s.rigError = rig.pttError.empty() ? rig.error : rig.pttError;
  if (s.rig.model == 0 && fixed_dial_) {
    s.dialFixed = true;
    s.dialKnown = true;
    s.dialHz = fixed_dial_->hz;
    s.dialSideband = fixed_dial_->sideband;
    s.dialMode = SidebandModeName(fixed_dial_->sideband);
  }
}

}  // namespace zerun
