// A WAV file read through the band monitor from end to end, for what it
// holds: every signal of the mode found, strongest reading first. Used to
// find the speed, Turbo, sideband and centre of a file's signal before a
// single-signal decode. Any thread; reads the file itself.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "core/band_news.h"

namespace zerun {

// The signals of the file whose text scores as operating text, the best
// scoring first (then the strongest); an empty list with *error set when the
// file cannot be read. progress (may be empty) is called with the share of
// the file read, 0..1; stop (may be null) is looked at between blocks, and
// once raised the survey ends with what it has.
std::vector<BandSignal> SurveyBandFile(const std::string& path, const BandOptions& options,
                                       std::string* error,
                                       const std::function<void(double)>& progress = {},
                                       const std::atomic<bool>* stop = nullptr);

}  // namespace zerun
