/*
 * Carries the spot options from the command line to the station in three steps: they are
 * registered with CLI11, checked together, and turned into settings. The live flag has to be the
 * same for registering and checking, because each kind of command registers its own options and
 * leaves the other pointers null. The check returns the first mistake as text. The conversion does
 * not report mistakes, so it belongs after a check that found none.
 */
#include "app/spot_options.h"

#include <CLI/Option.hpp>
#include <CLI/Validators.hpp>

#include "core/callsign.h"

namespace zerun::cli {

void AddSpotOptions(CLI::App& cmd, SpotCliOptions* o, bool live) {
  if (!live) {
    // Taken only to be refused with the reason.
    o->spot = cmd.add_option("--spot", o->call,
                             "refused: spots are reported from live reception (zerun listen)")
                  ->type_name("CALL");
    // Registered for recordings only; with live reception jsonOption stays null and json false.
    o->jsonOption = cmd.add_flag("--spots-json", o->json,
                                 "with --band and --dial: print, one JSON object a line, the\n"
                                 "spots a live run would report, instead of the text");
    return;
  }
  o->spot = cmd.add_option("--spot", o->call,
                           "with --band: report the stations heard calling to the\n"
                           "reception-report network, as received by CALL")
                ->type_name("CALL");
  o->locatorOption =
      cmd.add_option("--locator", o->locator, "with --spot: the receiver's Maidenhead locator")
          ->type_name("GRID");
  o->antennaOption =
      cmd.add_option("--antenna", o->antenna, "with --spot: the receiving antenna, in words")
          ->type_name("TEXT");
  o->serverOption = cmd.add_option("--spot-server", o->server,
                                   "with --spot: send the reports to HOST:PORT instead of\n"
                                   "the network's own server (" +
                                       SpotServerText(SpotServer{}) + ")")
                        ->type_name("HOST:PORT");
}

// Tests what is missing before what is malformed, except that a bad callsign is named before a
// missing locator.
std::string CheckSpotOptions(const SpotCliOptions& o, bool live, bool dial, bool band) {
  if (!live) {
    if (o.spot->count() > 0)
      return "--spot reports live reception: use it with zerun listen; --spots-json prints "
             "the spots a recording holds";
    if (o.json && !band) return "--spots-json needs --band";
    if (o.json && !dial) return "--spots-json needs --dial: a spot is reported at radio frequency";
    return "";
  }
  // Without --spot its companions would have no effect, so the first one given is refused by name
  // instead of being ignored.
  if (o.spot->count() == 0) {
    for (const CLI::Option* opt : {o.locatorOption, o.antennaOption, o.serverOption})
      if (opt->count() > 0) return opt->get_name() + " needs --spot";
    return "";
  }
  if (!band) return "--spot needs --band: the spots are the stations the band monitor hears";
  if (!dial)
    return "--spot needs --rig or --dial: a spot is reported at radio frequency, and only the "
           "dial gives it";
  // Keeps its default, the network's own server, unless --spot-server is given and can be parsed.
  SpotServer server;
  if (o.serverOption->count() > 0 && !ParseSpotServer(o.server, &server))
    return "--spot-server " + o.server + " is not HOST:PORT";
  // The callsign is checked in the upper case it will be sent in, so "pa3abc" passes as PA3ABC.
  const SpotFault fault = CheckSpotReceiver(AsciiUpper(o.call), o.locator, o.antenna, server);
  if (fault == SpotFault::kCallsign)
    return "--spot " + o.call + " is not a callsign (such as PA3ABC or PA/G4XYZ/P)";
  // Asked before the other faults are told, so that a locator left out is called missing and not
  // malformed.
  if (o.locatorOption->count() == 0) return "--spot needs --locator: the receiver's locator";
  switch (fault) {
    case SpotFault::kLocator:
      return "--locator " + o.locator + " is not a Maidenhead locator (such as JO22 or JO22DB)";
    case SpotFault::kAntennaText:
      return "--antenna takes printable ASCII text only";
    case SpotFault::kAntennaLength:
      return "--antenna is longer than 64 characters";
    case SpotFault::kServer:
      return "--spot-server " + o.server + " is not HOST:PORT";
    // The callsign fault has already been returned above; the case stands here so that the switch
    // names it.
    case SpotFault::kCallsign:
    case SpotFault::kNone:
      break;
  }
  return "";
}

// Callsign and locator go out in upper case, "jo22db" as JO22DB, while the antenna text keeps its
// case.
SpotSettings SpotSettingsOf(const SpotCliOptions& o) {
  SpotSettings s;
  s.on = o.Spotting();
  s.callsign = AsciiUpper(o.call);
  s.locator = AsciiUpper(o.locator);
  s.antenna = o.antenna;
  // The pointer is null when the options were registered for recordings, so it is tested before
  // its count.
  if (o.serverOption && o.serverOption->count() > 0) ParseSpotServer(o.server, &s.server);
  return s;
}

}  // namespace zerun::cli
