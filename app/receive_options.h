// The receive options shared by "zerun decode" and "zerun listen": speed,
// turbo, centre, decoder, sideband, distortion and capture trigger.
#pragma once

#include <set>
#include <string>

#include "app/cli_args.h"
#include "ui/station/station_controller.h"

namespace zerun::cli {

// Option names, for Args.
std::set<std::string> ReceiveValuedOptions();
std::set<std::string> ReceiveFlagOptions();

// Checks the options and applies them to a station in standby. False with
// *error set for a bad value.
bool ApplyReceiveOptions(const Args& args, StationController& station, std::string* error);

// Text for --help.
extern const char kReceiveOptionsHelp[];

}  // namespace zerun::cli
