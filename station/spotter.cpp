/*
 * Turns band-monitor news into spots and spots into JSON. Text pieces pass through the recogniser
 * kept for their signal number, and each callsign it returns is paired with the caller's frequency
 * and time. A file's pieces take the same path, then a schedule that drops repeats. Pieces must
 * arrive in the order heard, since recognisers carry state between them.
 */
#include "station/spotter.h"

#include <cmath>
#include <cstdio>

#include "core/utc_text.h"
#include "io/spot_message.h"
#include "io/spot_reporter.h"

namespace zerun {

std::vector<Spot> Spotter::Take(const BandNews& news, std::optional<double> radioHz,
                                double heardUtc) {
  if (news.kind == BandNews::kGone) {
    signals_.erase(news.signal);
    return {};
  }
  if (news.kind != BandNews::kText) return {};
  // The first piece creates the recogniser; later ones find it and continue its text.
  auto it = signals_.try_emplace(news.signal, own_).first;
  std::vector<Spot> spots;
  for (const std::string& call : it->second.TakePiece(news.text)) {
    // Checked inside the loop, so the recogniser still takes the piece while the dial is unknown.
    // The negated test also refuses NaN, and the upper limit keeps the rounded value within 32
    // bits.
    if (!radioHz || !(*radioHz > 0) || *radioHz >= 4294967295.0) continue;
    Spot s;
    s.callsign = call;
    s.frequencyHz = static_cast<uint32_t>(std::lround(*radioHz));
    s.snrDb = static_cast<int>(std::lround(news.snrDb));
    s.heardUtc = static_cast<uint32_t>(heardUtc);
    spots.push_back(s);
  }
  return spots;
}

std::string SpotJson(const Spot& spot, bool live) {
  // The callsign holds only letters, digits and '/' (its form is checked),
  // so it needs no escaping.
  char buf[200];
  std::snprintf(buf, sizeof buf, "{\"call\":\"%s\",\"freq\":%u,\"snr\":%d,\"mode\":\"%s\",",
                spot.callsign.c_str(), spot.frequencyHz, spot.snrDb, kSpotMode);
  std::string json = buf;
  if (live) return json + "\"utc\":\"" + UtcText(spot.heardUtc, "%Y-%m-%dT%H:%M:%SZ") + "\"}";
  return json + "\"t\":" + std::to_string(spot.heardUtc) + "}";
}

std::vector<Spot> SpotsOfPieces(const std::vector<BandNews>& pieces, double dialHz,
                                Sideband sideband) {
  Spotter spotter("");
  SpotSchedule rules([] { return 0.0; });
  std::vector<Spot> out;
  for (const BandNews& n : pieces) {
    for (const Spot& spot : spotter.Take(n, RadioFrequencyHz(dialHz, sideband, n.freqHz), n.t)) {
      if (rules.Admit(spot.callsign, spot.heardUtc)) out.push_back(spot);
    }
  }
  return out;
}

}  // namespace zerun
