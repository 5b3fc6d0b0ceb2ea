#include "app/rig_options.h"

#include <CLI/Option.hpp>
#include <CLI/Validators.hpp>
#include <cstdlib>
#include <vector>

#include "app/cli_args.h"

namespace zerun::cli {

namespace {

std::string OneOf(const std::string& text, const std::vector<std::string>& choices) {
  std::string list;
  for (const std::string& c : choices) {
    if (c == text) return "";
    list += (list.empty() ? "" : ", ") + c;
  }
  return "\"" + text + "\" is not one of " + list;
}

}  // namespace

void AddRigOptions(CLI::App& cmd, RigOptions* o, const std::string& use) {
  auto known = [](std::string& text) -> std::string {
    const bool digits = !text.empty() && text.size() < 10 &&
                        text.find_first_not_of("0123456789") == std::string::npos;
    if (!digits) return "\"" + text + "\" is not a rig model number (zerun rigs lists them)";
    if (!FindRigModel(std::atoi(text.c_str())))
      return text + " is not a rig model that Hamlib knows (zerun rigs lists them)";
    return "";
  };
  o->model =
      cmd.add_option_function<std::string>(
             "--rig", [o](const std::string& text) { o->rig.model = std::atoi(text.c_str()); },
             use +
                 " the Hamlib rig\n"
                 "MODEL (zerun rigs lists them; 2: a rigctld, 1: the dummy rig)")
          ->check(CLI::Validator(known, ""))
          ->type_name("MODEL");
  o->port = cmd.add_option("--rig-port", o->rig.port,
                           "the rig's serial device, or HOST:PORT of a rigctld\n"
                           "(model 2's default: 127.0.0.1:4532)")
                ->type_name("PATH|HOST:PORT");
  std::vector<std::string> bauds;
  for (int b : kRigBauds) bauds.push_back(std::to_string(b));
  o->baud =
      cmd.add_option_function<std::string>(
             "--rig-baud", [o](const std::string& text) { o->rig.baud = std::atoi(text.c_str()); },
             "serial speed of the rig port (default: the model's)")
          ->check(CLI::Validator([bauds](std::string& text) { return OneOf(text, bauds); }, ""))
          ->type_name("N");
  o->ptt = cmd.add_option_function<std::string>(
                  "--ptt", [o](const std::string& text) { ParsePttType(text, &o->rig.ptt); },
                  "how the rig is keyed: by a CAT command (default), by\n"
                  "the RTS or DTR line of a serial port, or not at all")
               ->check(CLI::Validator(
                   [](std::string& text) {
                     return OneOf(text, {"cat", "rts", "dtr", "none"});
                   },
                   ""))
               ->type_name("cat|rts|dtr|none");
  o->pttPort = cmd.add_option("--ptt-port", o->rig.pttPort,
                              "the serial device whose RTS or DTR line keys the rig\n"
                              "(default: the rig port)")
                   ->type_name("PATH");
}

std::string CheckRigOptions(const RigOptions& o) {
  if (o.model->count() == 0) {
    for (const CLI::Option* opt : {o.port, o.baud, o.ptt, o.pttPort}) {
      if (opt->count() > 0) return "--" + opt->get_single_name() + " needs --rig";
    }
    return "";
  }
  const RigSettings& r = o.rig;
  const std::string rig = "--rig " + std::to_string(r.model);
  const std::optional<RigModelInfo> info = FindRigModel(r.model);
  if (info && info->serial && r.port.empty()) {
    return rig + " (" + info->maker + " " + info->name +
           ") needs --rig-port: the serial device of its CAT port";
  }
  const bool line = r.ptt == PttType::kRts || r.ptt == PttType::kDtr;
  if (o.pttPort->count() > 0 && !line) return "--ptt-port needs --ptt rts or --ptt dtr";
  if (line && r.pttPort.empty() && !(info && info->serial)) {
    return std::string("--ptt ") + PttTypeName(r.ptt) +
           " needs --ptt-port: the serial device whose line keys the rig";
  }
  const std::string why = CheckRigSettings(r);
  return why.empty() ? "" : rig + ": " + why;
}

std::optional<FixedDial> DialOptions::Dial() const {
  if (!dial || dial->count() == 0) return std::nullopt;
  FixedDial d;
  d.hz = hz;
  ParseSideband(sideband, &d.sideband);
  return d;
}

void AddDialOptions(CLI::App& cmd, DialOptions* o) {
  o->dial = AddNumber(cmd, "--dial", 1, 1e12, &o->hz, "HZ",
                      "the receiver's dial frequency, for a receiver without rig\n"
                      "control: frequencies are then told at radio frequency");
  o->sidebandOption = cmd.add_option("--dial-sideband", o->sideband,
                                     "with --dial: the sideband the receiver is on (default usb)")
                          ->check(CLI::Validator(
                              [](std::string& text) {
                                Sideband s;
                                return ParseSideband(text, &s)
                                           ? std::string()
                                           : "\"" + text + "\" is not one of usb, lsb";
                              },
                              ""))
                          ->type_name("usb|lsb");
}

std::string CheckDialOptions(const DialOptions& o, const RigOptions* rig) {
  if (o.dial->count() == 0) {
    return o.sidebandOption->count() > 0 ? "--dial-sideband needs --dial" : "";
  }
  if (rig && rig->model->count() > 0) {
    return "--dial and --rig both say where the dial is: --rig reads it from the rig, --dial "
           "gives it for a receiver without rig control; give one of them";
  }
  return "";
}

}  // namespace zerun::cli
