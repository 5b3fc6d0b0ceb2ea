/*
 * Puts into words what a decode that read next to nothing was set to, and what the file survey
 * found there instead. The functions only build strings: the caller prints them and adds its own
 * prefix. The hint takes the first case that fits, from the most useful finding to the least: a
 * signal of the mode, no narrow-band signal at all, or a narrow-band signal that does not read as
 * the mode. The line about further signals is shared with the search that decode makes for
 * automatic settings.
 */
#include "app/decode_hint.h"

#include <cstdio>

#include "core/speed_params.h"
#include "station/file_survey.h"
#include "station/station_controller.h"

namespace zerun::cli {

std::string NothingDecodedMessage(const std::string& decoded, const std::string& span,
                                  const StationSnapshot& used) {
  // An empty text and one of spaces only both count as nothing decoded, since neither holds a
  // character other than a space.
  char buf[256];
  std::snprintf(buf, sizeof buf, "%s%s at %s --center %.2f",
                decoded.find_first_not_of(' ') == std::string::npos
                    ? "nothing was decoded"
                    : "next to nothing but noise was decoded",
                span.c_str(), SpeedOptions(used.speedSel, used.turboDiv == 2, used.rxLsb).c_str(),
                used.rxCenterHz);
  return buf;
}

std::string MoreSignalsLine(size_t more, const std::string& path) {
  return std::to_string(more) +
         (more == 1 ? " more signal of the mode is" : " more signals of the mode are") +
         " in the file: zerun decode " + path + " --band reads them all";
}

std::vector<std::string> NothingDecodedHint(const FileSurvey& f, const std::string& path,
                                            const StationSnapshot& used) {
  std::vector<std::string> lines;
  // With no survey to describe the list stays empty, so the caller's message stands alone.
  if (!f.read) return lines;
  char buf[400];
  if (f.heard) {
    std::snprintf(buf, sizeof buf,
                  "a signal of the mode is at %.2f Hz: %s on the %s sideband, about %.0f dB SNR "
                  "in 2500 Hz",
                  f.centerHz, SpeedText(f.speedSel, f.turbo, false).c_str(), SidebandWord(f.lsb),
                  f.snrDb);
    lines.push_back(buf);
    // The options are offered only if the survey decoded with them; otherwise the band monitor is
    // the one way left to suggest.
    if (f.decodes) {
      std::snprintf(buf, sizeof buf, "it decodes at %s --center %.2f%s (%zu %s)",
                    SpeedOptions(f.speedSel, f.turbo, f.lsb).c_str(), f.centerHz,
                    f.sequenceOnly ? " --decoder sequence" : "", f.chars,
                    f.chars == 1 ? "character" : "characters");
    } else {
      std::snprintf(buf, sizeof buf, "only the band monitor reads it: zerun decode %s --band",
                    path.c_str());
    }
    lines.push_back(buf);
    // The test also keeps a negative count from turning into a huge size_t.
    if (f.others > 0) lines.push_back(MoreSignalsLine(static_cast<size_t>(f.others), path));
    return lines;
  }
  const SurveyResult& s = f.signal;
  if (!s.found) {
    std::snprintf(buf, sizeof buf,
                  "no narrow-band signal stands above the noise in 50 to 5000 Hz (the strongest "
                  "is %.1f dB above it)",
                  s.levelDb);
    lines.push_back(buf);
    return lines;
  }
  std::snprintf(buf, sizeof buf,
                "the strongest narrow-band signal is at %.2f Hz, about %.0f dB SNR in 2500 Hz, "
                "%.1f Hz wide",
                s.peakHz, s.snr2500Db, s.widthHz);
  lines.push_back(buf);
  lines.push_back(
      "no signal of the mode reads in 200 to 3000 Hz at any speed (slow, normal or fast), with "
      "or without --turbo, on either sideband: it may be another mode, or too weak");
  // A steady carrier takes the native and alternate decoders' peak from a
  // signal under or beside it; the sequence decoder takes carriers out.
  if (used.decoder != Decoder::kSequence) {
    // With the notch already on, suggesting --notch again would be no help, so only the other
    // decoder is named.
    lines.push_back(used.carrierNotch
                        ? "if it is a steady carrier, a signal under or beside it may still read "
                          "with --decoder sequence"
                        : "if it is a steady carrier, a signal under or beside it may read with "
                          "--notch or --decoder sequence");
  }
  return lines;
}

}  // namespace zerun::cli
