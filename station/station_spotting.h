// The station's spotting: while reporting is on, every piece of the band
// monitor's news from live reception goes through the callsign recogniser
// (spotter.h), and each callsign made sure goes to the reception-report
// network by a reporter of the station's own (io/spot_reporter.h), at the
// radio frequency of the dial. Spots sent and failures to send reach the
// view.
//
// Threads: window thread; the reporter's failures come back to it through
// posted calls.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/band_news.h"
#include "core/spot_values.h"
#include "core/station_view.h"
#include "core/window_thread.h"
#include "io/spot_reporter.h"
#include "station/spotter.h"
#include "station/station_snapshot.h"

namespace zerun {

class StationSpotting {
 public:
  StationSpotting(WindowThread& window, StationView& view);
  ~StationSpotting();
  StationSpotting(const StationSpotting&) = delete;
  StationSpotting& operator=(const StationSpotting&) = delete;

  // Takes the settings: reporting starts, ends, or starts again for new
  // ones. Refused (the reason returned, nothing changed) when they are on
  // and do not pass CheckSpotReceiver.
  std::string Set(const SpotSettings& settings);
  // The news of a live reception that started at startUtc (seconds since
  // the epoch), heard at the dial of rig.
  void Take(const std::vector<BandNews>& news, const RigSnapshot& rig, double startUtc);
  // What is pending goes out, and reporting ends.
  void Finish();
  void Fill(SpotSnapshot& s) const;

 private:
  void Start();
  // A failure to send reaches the view once per reason in a row.
  void Told(const std::string& why);

  WindowThread& window_;
  StationView& view_;
  SpotSettings settings_;
  std::unique_ptr<SpotReporter> reporter_;
  std::optional<Spotter> spotter_;
  uint64_t sent_before_ = 0;  // spots of reporters ended
  std::string error_before_;
  std::string told_;  // the last failure told
  // Posted calls of a reporter run only while this lives.
  std::shared_ptr<StationSpotting*> alive_;
};

}  // namespace zerun
