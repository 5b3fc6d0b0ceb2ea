// The spot options: listen's --spot CALL, --locator GRID, --antenna TEXT
// and --spot-server HOST:PORT, which report the stations the band monitor
// hears to the reception-report network; decode's --spots-json, which
// prints the spots a live run would send, and its refusal of --spot.
#pragma once

#include <CLI/App.hpp>
#include <string>

#include "core/spot_values.h"

namespace zerun::cli {

struct SpotCliOptions {
  std::string call, locator, antenna, server;
  bool json = false;
  CLI::Option *spot = nullptr, *locatorOption = nullptr, *antennaOption = nullptr,
              *serverOption = nullptr, *jsonOption = nullptr;
  bool Spotting() const { return spot && spot->count() > 0; }
};

// live: listen's options; otherwise decode's.
void AddSpotOptions(CLI::App& cmd, SpotCliOptions* o, bool live);

// Empty when the options go together; otherwise the mistake, for a usage
// error. dial: the command has a dial (--rig or --dial); band: --band.
std::string CheckSpotOptions(const SpotCliOptions& o, bool live, bool dial, bool band);

// The station's spotting settings from the options (checked).
SpotSettings SpotSettingsOf(const SpotCliOptions& o);

}  // namespace zerun::cli
