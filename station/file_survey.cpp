#include "station/file_survey.h"

#include <cmath>
#include <vector>

#include "core/nco.h"
#include "core/station_state.h"
#include "io/wav_file.h"
#include "rx/band_survey.h"
#include "rx/rx_chain.h"
#include "rx/sequence_decoder.h"
#include "rx/signal_survey.h"
#include "rx/text_score.h"
#include "station/station_snapshot.h"

namespace zerun {
namespace {

bool Raised(const std::atomic<bool>* stop) {
  return stop && stop->load();
}

// The file read through a receive chain of its own at these settings with
// this decoder, in a plain loop, as a user's playback would read it:
// whether its text is next to nothing, and how many characters it read.
bool PlaysAsText(const std::string& path, const ChannelValues& values, Decoder decoder,
                 const std::atomic<bool>* stop, size_t* chars) {
  WavReader reader;
  std::string error;
  if (reader.WavOpenRead(path, &error) != 0) return false;
  // The display range of the centre, as the station tunes to it.
  StationState st;
  st.SpeedSel = values.speedSel;
  st.TurboDiv = values.turbo ? 2 : 1;
  st.RxCenterHz = static_cast<float>(values.centreHz);
  st.SetSpeedParameters();
  const SpeedParams speed = values.Speed();
  RxChain chain(std::make_shared<Nco>(std::make_shared<CosTable>()));
  if (!chain.Ok()) return false;
  chain.Configure(speed);
  chain.SetMixHz(st.DisplayLowHz);
  chain.SetDisplayLowBin(st.DisplayLowBin);
  chain.SetLsb(values.lsb);
  chain.SelectDecoder(decoder);
  chain.Restart(false);

  DecodedText text;
  std::vector<int16_t> block(speed.blockLen);
  uint64_t blocks = 0;
  while (!Raised(stop) && reader.ReadBlock(block.data(), speed.blockLen)) {
    ++blocks;
    const RxOutput& out = chain.Work(block.data());
    if (out.edited) text.Apply(out.edit);
  }
  const RxOutput& last = chain.Flush();
  if (last.edited) text.Apply(last.edit);
  text.Settle();
  *chars = NonBlankCount(text.Text());
  const double seconds = static_cast<double>(blocks) * speed.blockLen / kSampleRate;
  return !NothingDecoded(text.Text(), seconds, CharSeconds(speed), false);
}

}  // namespace

double CharSeconds(const SpeedParams& speed) {
  return 2.0 * speed.symbolTime / speed.turboDiv;
}

bool NothingDecoded(const std::string& text, double seconds, double charSeconds, bool squelch) {
  const size_t count = NonBlankCount(text);
  if (count == 0) return true;
  if (HoldsText(text)) return false;
  // Characters that score as noise: noise keeps an unsquelched decoder
  // writing a character in nearly every character's time, and the squelch
  // lets a few through. Signs from a strong signal on a quiet file come
  // alone.
  return squelch || static_cast<double>(count) * charSeconds > 0.1 * seconds;
}

namespace {
// A signal this strong (SNR in 2500 Hz) at the centre used reads there
// with any decoder at its own settings.
constexpr double kStrongSnrDb = 10.0;
// Hz either side of the centre used where a signal of the mode read at
// other settings would have given what was read there: the widest signal,
// Fast Turbo's, off tune by 8 of its steps, and then some.
constexpr double kNearHz = 100.0;
// Hz either side of the centre used within which a signal counts as the
// one read there: the sequence decoder's reach and a step more.
double UsedReach(const StationSnapshot& used) {
  return (SequenceDecoder::kSearchSteps + 1) * ToneStepHz(used.speed);
}
}  // namespace

FileSurvey SurveyWavFile(const std::string& path, const StationSnapshot& used,
                         const std::atomic<bool>* stop) {
  const Decoder decoder = used.decoder;
  FileSurvey out;
  std::string error;
  // What stands out in the spectrum, and around the centre used.
  {
    SignalSurvey survey;
    WavReader reader;
    if (reader.WavOpenRead(path, &error) != 0) return out;
    out.read = true;
    std::vector<int16_t> block(kMaxBlockLen);  // the largest block the reader takes
    while (reader.ReadBlock(block.data(), static_cast<int>(block.size()))) {
      survey.Add(block.data(), static_cast<int>(block.size()));
      if (Raised(stop)) {
        out.stopped = true;
        return out;
      }
    }
    out.signal = survey.Result();
    out.usedSnrDb = survey.SnrAround(used.rxCenterHz, UsedReach(used));
  }
  // A strong signal at the centre used is what was read there, unless the
  // band monitor hears it at other settings: only the band around the centre
  // is read then. (A clean file's rounding leaves faint copies of its
  // signal's tones across the band, which a reading of the whole band would
  // weigh for minutes.)
  BandOptions band;
  if (out.usedSnrDb >= kStrongSnrDb) {
    band.fromHz = std::max(band.fromHz, used.rxCenterHz - kNearHz);
    band.toHz = std::min(band.toHz, used.rxCenterHz + kNearHz);
  }
  const std::vector<BandSignal> heard = band.fromHz < band.toHz
                                            ? SurveyBandFile(path, band, &error, {}, stop)
                                            : std::vector<BandSignal>{};
  if (Raised(stop)) {
    out.stopped = true;
    return out;
  }
  for (const BandSignal& s : heard) {
    const bool other =
        s.speedSel != used.speedSel || s.turbo != (used.turboDiv == 2) || s.lsb != used.rxLsb;
    if (other && std::fabs(s.freqHz - used.rxCenterHz) <= UsedReach(used)) out.otherNearUsed = true;
  }
  if (!heard.empty()) {
    const BandSignal& s = heard.front();
    out.heard = true;
    out.others = static_cast<int>(heard.size()) - 1;
    out.speedSel = s.speedSel;
    out.turbo = s.turbo;
    out.lsb = s.lsb;
    out.centerHz = static_cast<float>(std::round(s.freqHz * 100.0) / 100.0);
    out.snrDb = s.snrDb;
    // The settings hold only if a plain reading there gives operating text:
    // with the decoder used, or else with the sequence decoder.
    const ChannelValues at{s.speedSel, s.turbo, s.lsb, out.centerHz};
    std::vector<Decoder> tries{decoder};
    if (decoder != Decoder::kSequence) tries.push_back(Decoder::kSequence);
    for (Decoder d : tries) {
      const bool reads = PlaysAsText(path, at, d, stop, &out.chars);
      if (Raised(stop)) {
        out.stopped = true;
        return out;
      }
      if (reads) {
        out.decodes = true;
        out.sequenceOnly = d != decoder;
        break;
      }
    }
  }
  return out;
}

bool AtSettingsUsed(const FileSurvey& f, const StationSnapshot& used) {
  return f.heard && f.speedSel == used.speedSel && f.turbo == (used.turboDiv == 2) &&
         f.lsb == used.rxLsb && std::fabs(f.centerHz - used.rxCenterHz) < ToneStepHz(used.speed);
}

bool ReadAsPlayed(const FileSurvey& f, const StationSnapshot& used) {
  if (!f.read) return false;
  if (AtSettingsUsed(f, used) && f.decodes && !f.sequenceOnly) return true;
  return !f.otherNearUsed && f.usedSnrDb >= kStrongSnrDb;
}

}  // namespace zerun
