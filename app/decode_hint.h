// What to tell a user whose decode of a WAV file gave nothing (or next to
// nothing): what the file holds, found by a survey of its spectrum, and the
// speed, Turbo Mode and sideband at which that signal decodes, found by
// decoding a stretch of it at each.
#pragma once

#include <string>
#include <vector>

namespace zerun {
struct StationSnapshot;
}

namespace zerun::cli {

// True when the decoded text (blanks not counted) from seconds of audio is
// next to nothing: fewer than three characters and one more for every ten
// minutes, or mostly signs rather than letters and digits, as noise decodes
// (noise gives any of the 64 codes, of which 36 are letters and digits).
bool NothingDecoded(const std::string& text, double seconds);

// The line that says next to nothing was decoded: "nothing was decoded" (or
// "next to nothing but noise was decoded" when decoded holds some text),
// then span (" from 12 s of audio", " in 12 s") and the receive options that
// were used: " at --speed normal --center 800.00", with --turbo and --lsb
// where they were on. Without "zerun: " or a line feed.
std::string NothingDecodedMessage(const std::string& decoded, const std::string& span,
                                  const StationSnapshot& used);

// Lines for stderr (without "zerun: " or line feeds). path is a WAV file
// that the station plays.
std::vector<std::string> NothingDecodedHint(const std::string& path);

}  // namespace zerun::cli
