// Spots out of the band monitor's news: each signal's settled pieces go
// through a callsign recogniser of its own (core/callsign.h), and a callsign
// made sure becomes a spot at the signal's radio frequency, with its SNR and
// the time the piece was heard. Without a known dial there is no radio
// frequency, and no spot.
//
// Pure; one thread (the window thread of the program or tool).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/band_news.h"
#include "core/callsign.h"
#include "core/radio_frequency.h"
#include "core/spot_values.h"

namespace zerun {

class Spotter {
 public:
  // ownCall: the receiving station's, never spotted.
  explicit Spotter(std::string ownCall) : own_(std::move(ownCall)) {}

  // One piece of news. radioHz: the radio frequency of the signal's centre
  // (none while the dial is unknown); heardUtc: the UTC second of the piece.
  std::vector<Spot> Take(const BandNews& news, std::optional<double> radioHz, double heardUtc);

 private:
  std::string own_;
  std::map<int, CallsignRecogniser> signals_;
};

// A spot as one JSON object: {"call":"PA3ABC","freq":474412,"snr":-12,
// "mode":"ZERUN","utc":"2026-12-16T17:20:05Z"}; a spot of a file has "t",
// its heard time in seconds from the file's start, in place of "utc".
std::string SpotJson(const Spot& spot, bool live);

// The spots a live run would report of a file's pieces (time order), heard
// at the dial given: each callsign once in five minutes of the file, the
// heard time in seconds from the file's start.
std::vector<Spot> SpotsOfPieces(const std::vector<BandNews>& pieces, double dialHz,
                                Sideband sideband);

}  // namespace zerun
