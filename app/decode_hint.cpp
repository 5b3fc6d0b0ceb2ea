#include "app/decode_hint.h"

#include <cstdio>

#include "core/speed_params.h"
#include "ui/station/file_survey.h"
#include "ui/station/station_controller.h"

namespace zerun::cli {

std::string NothingDecodedMessage(const std::string& decoded, const std::string& span,
                                  const StationSnapshot& used) {
  char buf[256];
  std::snprintf(buf, sizeof buf, "%s%s at --speed %s%s%s --center %.2f",
                decoded.find_first_not_of(' ') == std::string::npos
                    ? "nothing was decoded"
                    : "next to nothing but noise was decoded",
                span.c_str(), SpeedName(used.speedSel), used.turboDiv == 2 ? " --turbo" : "",
                used.rxLsb ? " --lsb" : "", used.rxCenterHz);
  return buf;
}

std::vector<std::string> NothingDecodedHint(const std::string& path, const StationSnapshot& used) {
  std::vector<std::string> lines;
  const FileSurvey f = SurveyWavFile(path);
  if (!f.read) return lines;
  const SurveyResult& s = f.signal;
  char buf[400];
  if (!s.found) {
    std::snprintf(buf, sizeof buf,
                  "no narrow-band signal stands above the noise in 50 to 5000 Hz (the strongest "
                  "is %.1f dB above it)",
                  s.levelDb);
    lines.push_back(buf);
    return lines;
  }
  std::snprintf(buf, sizeof buf,
                "the strongest narrow-band signal is at %.2f Hz, %.1f dB above the noise "
                "(about %.0f dB SNR in 2500 Hz), %.1f Hz wide",
                s.peakHz, s.levelDb, s.snr2500Db, s.widthHz);
  lines.push_back(buf);
  if (!f.decodes) {
    lines.push_back(
        "it does not decode at any speed, with or without --turbo, on either sideband: it may "
        "be another mode, or too weak");
    // A steady carrier takes the native and alternate decoders' peak from a
    // signal under or beside it; the sequence decoder takes carriers out.
    if (used.decoder != Decoder::kSequence) {
      lines.push_back(used.carrierNotch
                          ? "if it is a steady carrier, a signal under or beside it may still read "
                            "with --decoder sequence"
                          : "if it is a steady carrier, a signal under or beside it may read with "
                            "--notch or --decoder sequence");
    }
    return lines;
  }
  std::snprintf(buf, sizeof buf,
                "it decodes at --speed %s%s%s --center %.2f (%zu characters in a trial of "
                "%.0f s)",
                SpeedName(f.speedSel), f.turbo ? " --turbo" : "", f.lsb ? " --lsb" : "", f.centerHz,
                f.chars, f.trialSeconds);
  lines.push_back(buf);
  return lines;
}

}  // namespace zerun::cli
