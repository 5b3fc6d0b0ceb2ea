// The receive chain's long-lived parts, built once by the station and kept
// for its whole life: front end, spectrum, the three decoders, the decoded-text
// screen and the waterfall picture.
#pragma once

#include <memory>
#include <string>

#include "core/latency.h"
#include "core/nco.h"
#include "core/station_state.h"
#include "core/station_view.h"
#include "core/waterfall_bitmap.h"
#include "io/zer_file.h"
#include "rx/alternate_decoder.h"
#include "rx/front_end.h"
#include "rx/native_decoder.h"
#include "rx/out_screen.h"
#include "rx/sequence_decoder.h"
#include "rx/spectrum.h"

namespace zerun {

struct RxChain {
  RxChain(StationState& st, StationView& view, std::shared_ptr<Nco> nco, ZerFile& zer,
          const std::string& logPath)
      : frontEnd(std::move(nco)),
        spectrum(st, frontEnd),
        native(st),
        alternate(st, frontEnd),
        screen(st, view, logPath) {
    frontEnd.SetRecorder(&zer);
  }

  RxFrontEnd frontEnd;
  Spectrum spectrum;
  NativeDecoder native;
  AlternateDecoder alternate;
  SequenceDecoder sequence;
  TOutScreen screen;
  WaterfallBitmap bitmap;  // window thread only
  // From a live block's capture to the end of its processing; written by the
  // processing thread, read between receptions.
  LatencyHistogram latency;
};

}  // namespace zerun
