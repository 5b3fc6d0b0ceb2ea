// What to tell a user on the terminal whose decode of a WAV file gave nothing
// (or next to nothing): what the file holds and the options at which it
// decodes, as the file survey (station/file_survey.h) found them.
#pragma once

#include <string>
#include <vector>

#include "station/file_survey.h"

namespace zerun {
struct StationSnapshot;
}

namespace zerun::cli {

// The line that says next to nothing was decoded: "nothing was decoded" (or
// "next to nothing but noise was decoded" when decoded holds some text),
// then span (" from 12 s of audio", " in 12 s") and the receive options that
// were used: " at --speed normal --center 800.00", with --turbo and --lsb
// where they were on. Without "zerun: " or a line feed.
std::string NothingDecodedMessage(const std::string& decoded, const std::string& span,
                                  const StationSnapshot& used);

// "2 more signals of the mode are in the file: zerun decode PATH --band reads
// them all" (one: "1 more signal ... is"), without "zerun: " or a line feed.
std::string MoreSignalsLine(size_t more, const std::string& path);

// Lines for stderr (without "zerun: " or line feeds): what the survey f of
// the WAV file at path found; used, the station's options that read next to
// nothing there (a decoder that a steady carrier blinds is told of the ones
// it does not).
std::vector<std::string> NothingDecodedHint(const FileSurvey& f, const std::string& path,
                                            const StationSnapshot& used);

}  // namespace zerun::cli
