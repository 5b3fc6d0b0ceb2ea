#include "app/receive_options.h"

#include <CLI/Option.hpp>
#include <CLI/Validators.hpp>
#include <algorithm>
#include <cstdlib>

#include "app/cli_args.h"

namespace zerun::cli {

void AddReceiveOptions(CLI::App& cmd, ReceiveOptions* o) {
  o->speed = AddChoice(cmd, "--speed", {"slow", "normal", "fast", "auto"}, &o->speedSel,
                       "speed of the signal (default normal; with --band, auto: slow,\n"
                       "normal and fast are all looked for)");
  cmd.add_flag("--turbo", o->turbo, "Turbo Mode (tones of half a symbol)");
  auto centre = [o](const std::string& text) {
    o->centerAuto = text == "auto";
    if (!o->centerAuto) o->centerHz = std::strtod(text.c_str(), nullptr);
  };
  auto centreOrAuto = [](std::string& text) {
    return text == "auto" ? std::string() : CheckNumber(text, 50, 5000);
  };
  o->center = cmd.add_option_function<std::string>("--center", centre,
                                                   "receive centre frequency, 50 to 5000 (default "
                                                   "800); auto: that of the strongest signal")
                  ->check(CLI::Validator(centreOrAuto, ""))
                  ->type_name("HZ|auto");
  o->decoderOption = AddChoice(cmd, "--decoder", {"native", "alternate", "sequence"}, &o->decoder,
                               "the decoder (default native; see DECODERS in man zerun)");
  cmd.add_flag("--lsb", o->lsb, "the signal is on the lower sideband");
  cmd.add_flag("--distortion", o->distortion, "the distortion (hard-limiting) effect on the audio");
  cmd.add_flag("--notch", o->notch,
               "take steady carriers out of the native and alternate decoders' spectrum");
  cmd.add_flag("--squelch", o->squelch,
               "text only while a signal of the mode stands out (sequence and native decoders)");
  auto triggerLength = [](std::string& text) {
    return text.empty() || text.size() > 128 ? std::string("the text must have 1 to 128 characters")
                                             : std::string();
  };
  o->triggerOption =
      cmd.add_option("--trigger", o->trigger, "append what is decoded after TEXT to Zerun.log")
          ->check(CLI::Validator(triggerLength, ""))
          ->type_name("TEXT");
  o->recordZerOption = cmd.add_option("--record-zer", o->recordZer,
                                      "record the decimated signal to a recording file")
                           ->type_name("FILE");
}

std::string CheckReceiveOptions(const ReceiveOptions& o) {
  if (o.decoder != static_cast<int>(Decoder::kAlternate)) return "";
  std::string given;
  if (o.speed->count() > 0 && o.speedSel != kNormal) {
    given = std::string("--speed ") +
            (o.speedSel == ReceiveOptions::kAutoSpeed ? "auto" : SpeedName(o.speedSel));
  } else if (o.turbo) {
    given = "--turbo";
  } else if (o.squelch) {
    given = "--squelch";
  }
  if (given.empty()) return "";
  return "--decoder alternate reads Normal speed without Turbo and has no squelch: " + given +
         " cannot go with it (the native and sequence decoders take every speed, Turbo and "
         "--squelch)";
}

BandOptions SignalSearch(const ReceiveOptions& o, double centreHz) {
  BandOptions b;
  if (o.decoder == static_cast<int>(Decoder::kAlternate)) {
    b.fast = b.slow = false;
  } else if (o.speed->count() > 0 && o.speedSel != ReceiveOptions::kAutoSpeed) {
    b.fast = o.speedSel == kFast;
    b.normal = o.speedSel == kNormal;
    b.slow = o.speedSel == kSlow;
  }
  if (o.lsb) b.lsb = true;
  if (!o.centerAuto) {
    b.fromHz = std::max(50.0, centreHz - 40.0);
    b.toHz = std::min(5000.0, centreHz + 40.0);
  }
  return b;
}

void ApplyReceiveOptions(const ReceiveOptions& o, StationController& station) {
  if (o.speed->count() > 0 && o.speedSel != ReceiveOptions::kAutoSpeed)
    station.SetSpeed(o.speedSel);
  if (o.turbo) station.SetTurbo(true);
  if (o.center->count() > 0 && !o.centerAuto) station.SetRxCenterHz(static_cast<float>(o.centerHz));
  if (o.decoderOption->count() > 0) station.SelectDecoder(static_cast<Decoder>(o.decoder));
  if (o.lsb) station.SetRxLsb(true);
  if (o.distortion) station.SetDistortion(true);
  if (o.notch) station.SetCarrierNotch(true);
  if (o.squelch) station.SetSquelch(true);
  if (o.triggerOption->count() > 0) station.SetTriggerText(o.trigger);
}

}  // namespace zerun::cli
