// The receive options shared by "zerun decode" and "zerun listen": speed,
// turbo, centre, decoder, sideband, distortion, capture trigger and the
// recording of the decimated signal.
#pragma once

#include <CLI/App.hpp>
#include <string>

#include "station/station_controller.h"

namespace zerun::cli {

struct ReceiveOptions {
  static constexpr int kAutoSpeed = 3;  // --speed auto
  int speedSel = kNormal;
  bool turbo = false;
  double centerHz = 800;
  bool centerAuto = false;  // --center auto
  int decoder = 0;          // index in native, alternate, sequence: the Decoder's number
  bool lsb = false;
  bool distortion = false;
  bool notch = false;
  bool squelch = false;
  std::string trigger;
  std::string recordZer;
  // The options that change the parse's meaning when given; set by
  // AddReceiveOptions, their count() says whether they were.
  CLI::Option* speed = nullptr;
  CLI::Option* center = nullptr;
  CLI::Option* decoderOption = nullptr;
  CLI::Option* triggerOption = nullptr;
  CLI::Option* recordZerOption = nullptr;
};

// Puts the options on a command; the values land in *o, which must outlive
// the parse and the run.
void AddReceiveOptions(CLI::App& cmd, ReceiveOptions* o);

// Why the options cannot be run together; empty when they can. The
// alternate decoder's timing is that of Normal speed without Turbo (a reading
// every sixteenth block, eight a tone), and it rewrites its last three
// characters with every reading, which a squelch cannot gate: --speed
// other than normal, --turbo and --squelch are refused beside it.
std::string CheckReceiveOptions(const ReceiveOptions& o);

// Where the band monitor looks for the one signal of --speed auto or
// --center auto: a speed, a sideband or a centre given stay fixed (the
// centre as +- 40 Hz around centreHz); the rest is searched.
BandOptions SignalSearch(const ReceiveOptions& o, double centreHz);

// Applies the parsed options to a station in standby; what was not given
// stays as the station has it.
void ApplyReceiveOptions(const ReceiveOptions& o, StationController& station);

}  // namespace zerun::cli
