// The main window's side of reporting spots: the "Spotting..." dialog, whose
// settings the station reports with, and the status it shows.
#include "station/station_controller.h"
#include "ui/main_form.h"
#include "ui/spot_form.h"

namespace zerun {

void TMainForm::SpottingClick() {
  TSpotForm dialog(this, spot_settings_, [this] { return Spotting(); });
  if (dialog.exec() != QDialog::Accepted) return;
  const SpotSettings chosen = dialog.Settings();
  QString error;
  if (!store_.SaveSpotting(chosen, &error)) ShowWarning(error.toStdString());
  spot_settings_ = chosen;
  // The dialog has checked them with the station's own rule.
  const std::string refused = station_->SetSpotting(chosen);
  if (!refused.empty()) ShowWarning("Spots are not reported: " + refused + ".");
}

SpotStatus TMainForm::Spotting() const {
  const StationSnapshot s = station_->Snapshot();
  SpotStatus status;
  status.running = s.spotting;
  status.sent = s.spotsSent;
  status.lastError = s.spotError;
  return status;
}

}  // namespace zerun
