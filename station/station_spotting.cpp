#include "station/station_spotting.h"

#include "zerun_version.h"

namespace zerun {

StationSpotting::StationSpotting(WindowThread& window, StationView& view)
    : window_(window), view_(view), alive_(std::make_shared<StationSpotting*>(this)) {}

StationSpotting::~StationSpotting() {
  Finish();
}

std::string StationSpotting::Set(const SpotSettings& settings) {
  if (settings.on) {
    const SpotFault fault =
        CheckSpotReceiver(settings.callsign, settings.locator, settings.antenna, settings.server);
    if (fault != SpotFault::kNone) return SpotFaultText(fault, settings);
  }
  const bool same = settings.on == settings_.on && settings.callsign == settings_.callsign &&
                    settings.locator == settings_.locator &&
                    settings.antenna == settings_.antenna &&
                    SpotServerText(settings.server) == SpotServerText(settings_.server);
  settings_ = settings;
  if (same && (reporter_ || !settings.on)) return "";
  Finish();
  Start();
  return "";
}

void StationSpotting::Start() {
  if (!settings_.on || reporter_) return;
  SpotReceiver r;
  r.callsign = settings_.callsign;
  r.locator = settings_.locator;
  r.antenna = settings_.antenna;
  r.software = std::string("Zerun ") + kVersion;
  // Failures reach the view once per reason, from the reporter's worker;
  // reception goes on.
  std::weak_ptr<StationSpotting*> alive = alive_;
  reporter_ =
      std::make_unique<SpotReporter>(r, settings_.server, [this, alive](const std::string& why) {
        window_.Post([alive, why] {
          if (const auto self = alive.lock()) (*self)->Told(why);
        });
      });
  spotter_.emplace(r.callsign);
}

void StationSpotting::Told(const std::string& why) {
  if (why == told_) return;
  told_ = why;
  view_.SpotFailed(why);
}

void StationSpotting::Finish() {
  if (!reporter_) return;
  reporter_->Finish();  // what is pending goes out
  // A failure of that last send is told now: the caller may not serve the
  // window thread's queue again.
  if (!reporter_->LastError().empty()) Told(reporter_->LastError());
  sent_before_ += reporter_->Sent();
  error_before_ = reporter_->LastError();
  reporter_.reset();
  spotter_.reset();
}

void StationSpotting::Take(const std::vector<BandNews>& news, const RigSnapshot& rig,
                           double startUtc) {
  if (!reporter_) return;
  for (const BandNews& n : news) {
    for (const Spot& spot : spotter_->Take(n, rig.RadioHz(n.freqHz), startUtc + n.t)) {
      // A callsign spotted less than five minutes ago is not sent again.
      if (reporter_->Add(spot)) view_.SpotReported(spot);
    }
  }
}

void StationSpotting::Fill(SpotSnapshot& s) const {
  s.spotting = reporter_ != nullptr;
  s.spotsSent = sent_before_ + (reporter_ ? reporter_->Sent() : 0);
  s.spotError = reporter_ ? reporter_->LastError() : error_before_;
}

}  // namespace zerun
