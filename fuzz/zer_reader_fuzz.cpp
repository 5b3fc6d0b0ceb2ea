// The recording reader on any input: open, then play to the end at the record
// size of every speed, as the processing thread does. Every record handed on
// holds finite samples within the limit, the date shown is printable, and the
// records of the Normal size also go through the spectrum and waterfall line.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/nco.h"
#include "core/speed_params.h"
#include "core/station_state.h"
#include "fuzz/fuzz_file.h"
#include "io/zer_file.h"
#include "rx/front_end.h"
#include "rx/spectrum.h"

namespace {

using namespace zerun;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
  }
}

// A front end and spectrum at Normal speed, made once: the FFT plan is the
// costly part.
struct Chain {
  Chain() {
    st.SpeedSel = kNormal;
    st.SetSpeedParameters();
    fe = std::make_unique<RxFrontEnd>(std::make_shared<Nco>(std::make_shared<CosTable>()));
    fe->Configure(Derive(st.SpeedSel, false));
    fe->SetMixHz(st.DisplayLowHz);
    spectrum = std::make_unique<Spectrum>(*fe);
  }
  StationState st;
  std::unique_ptr<RxFrontEnd> fe;
  std::unique_ptr<Spectrum> spectrum;
};

// Records drawn per input: enough to reach every column of the ring's
// contents without making each run slow.
constexpr int kDrawnRecords = 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zerun::fuzz::FuzzFile file;
  static Chain chain;
  const std::string& path = file.Write(data, size);
  for (int perRecord : {1, 4, 16}) {  // Slow, Normal, Fast
    ZerFile zer;
    zer.SetFileName(path);
    std::string recordedOn;
    if (!zer.ZerOpenRead(&recordedOn)) return 0;
    Check(recordedOn.size() == 36, "\"Recorded on \" and 24 characters");
    for (char c : recordedOn) Check(c >= 0x20 && c < 0x7f, "the date is printable");
    zer.SetPlaying(true);
    if (perRecord == 4) chain.fe->ClearRing();
    Complex record[16];
    int drawn = 0;
    uint64_t records = 0;
    while (zer.ZerReadBlock(record, perRecord * 16)) {
      ++records;
      for (int i = 0; i < perRecord; ++i) {
        for (double v : {record[i].real(), record[i].imag()})
          Check(std::isfinite(v) && std::fabs(v) <= kZerSampleLimit, "samples in range");
      }
      if (perRecord == 4 && drawn < kDrawnRecords) {
        ++drawn;
        chain.fe->PushToFftRing(record, perRecord);
        uint8_t row[kWaterfallWidth];
        const int p = chain.spectrum->DrawWaterfallLine(row);
        Check(p >= kPeakSearchLo && p < kPeakSearchHi, "peak in the window");
      }
    }
    Check(!zer.Playing() && zer.Ended(), "the end of the file ends playback");
    Check(zer.RecordsRead() == records, "records counted");
    Check(records * perRecord * 16 <= size, "no more records than bytes");
  }
  return 0;
}
