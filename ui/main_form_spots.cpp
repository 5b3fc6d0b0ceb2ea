// The main window's side of reporting spots: the "Spotting..." dialog, and
// the live band monitor's news turned into spots while reporting is on.
#include <chrono>

#include "ui/main_form.h"
#include "ui/spot_form.h"
#include "station/station_controller.h"
#include "zerun_version.h"

namespace zerun {

void TMainForm::SpottingClick() {
  TSpotForm dialog(this, spot_settings_, [this] { return Spotting(); });
  if (dialog.exec() != QDialog::Accepted) return;
  const SpotSettings chosen = dialog.Settings();
  QString error;
  if (!store_.SaveSpotting(chosen, &error)) ShowWarning(error.toStdString());
  const bool same = chosen.on == spot_settings_.on && chosen.callsign == spot_settings_.callsign &&
                    chosen.locator == spot_settings_.locator &&
                    chosen.antenna == spot_settings_.antenna &&
                    SpotServerText(chosen.server) == SpotServerText(spot_settings_.server);
  if (same) return;
  spot_settings_ = chosen;
  FinishSpotting();
  StartSpotting();
}

SpotStatus TMainForm::Spotting() const {
  SpotStatus s;
  s.running = reporter_ != nullptr;
  s.sent = spots_before_ + (reporter_ ? reporter_->Sent() : 0);
  s.lastError = reporter_ ? reporter_->LastError() : spot_error_before_;
  return s;
}

void TMainForm::StartSpotting() {
  if (!spot_settings_.on || reporter_) return;
  SpotReceiver r;
  r.callsign = spot_settings_.callsign;
  r.locator = spot_settings_.locator;
  r.antenna = spot_settings_.antenna;
  r.software = std::string("Zerun ") + kVersion;
  // Failures show in the dialog (LastError); reception goes on.
  reporter_ = std::make_unique<SpotReporter>(r, spot_settings_.server);
  spotter_.emplace(r.callsign);
}

void TMainForm::FinishSpotting() {
  if (!reporter_) return;
  reporter_->Finish();  // what is pending goes out
  spots_before_ += reporter_->Sent();
  spot_error_before_ = reporter_->LastError();
  reporter_.reset();
  spotter_.reset();
}

void TMainForm::SpotNews(const std::vector<BandNews>& news) {
  if (!reporter_) return;
  const StationSnapshot s = station_->Snapshot();
  // Only live reception is reported: a played file was heard some other time.
  if (s.wavPlayback || s.zerPlayback) return;
  const double now =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  for (const BandNews& n : news) {
    for (const Spot& spot : spotter_->Take(n, s.RadioHz(n.freqHz), now)) reporter_->Add(spot);
  }
}

}  // namespace zerun
