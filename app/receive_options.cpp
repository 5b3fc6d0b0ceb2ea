#include "app/receive_options.h"

namespace zerun::cli {

const char kReceiveOptionsHelp[] =
    "  --speed slow|normal|fast   speed of the signal (default normal)\n"
    "  --turbo                    Turbo Mode (tones of half a symbol)\n"
    "  --center HZ                receive centre frequency, 50 to 5000 (default 800)\n"
    "  --decoder native|alternate|sequence\n"
    "                             the decoder (default native; see README)\n"
    "  --lsb                      the signal is on the lower sideband\n"
    "  --distortion               the distortion (hard-limiting) effect on the audio\n"
    "  --trigger TEXT             append what is decoded after TEXT to Zerun.log\n"
    "  --record-zer FILE          record the decimated signal to a recording file\n";

std::set<std::string> ReceiveValuedOptions() {
  return {"speed", "center", "decoder", "trigger", "record-zer"};
}

std::set<std::string> ReceiveFlagOptions() {
  return {"turbo", "lsb", "distortion"};
}

bool ApplyReceiveOptions(const Args& args, StationController& station, std::string* error) {
  int speed = kNormal;
  if (auto v = args.Value("speed"); v && !ParseSpeed(*v, &speed, error)) return false;
  station.SpeedClick(speed);
  if (args.Has("turbo")) station.TModeClick(true);

  if (auto v = args.Value("center")) {
    double hz;
    if (!ParseDouble("center", *v, 50.0, 5000.0, &hz, error)) return false;
    station.SetRxCenterHz(static_cast<float>(hz));
  }
  if (auto v = args.Value("decoder")) {
    if (*v == "native") {
      station.NativeDecoderClick();
    } else if (*v == "alternate") {
      station.BelkoDecoderClick();
    } else if (*v == "sequence") {
      station.SequenceDecoderClick();
    } else {
      *error = "--decoder: \"" + *v + "\" is not one of native, alternate, sequence";
      return false;
    }
  }
  if (args.Has("lsb")) station.RxLSBClick();
  if (args.Has("distortion") && !station.Snapshot().grendoMode) station.GrendoModeClick();

  if (auto v = args.Value("trigger")) {
    if (v->empty() || v->size() > 128) {
      *error = "--trigger: the text must have 1 to 128 characters";
      return false;
    }
    station.SetTriggerText(*v);
  }
  return true;
}

}  // namespace zerun::cli
