#include "app/picture_options.h"

#include <CLI/Option.hpp>
#include <CLI/Validators.hpp>

#include "app/cli_args.h"

namespace zerun::cli {

void AddCaptionOption(CLI::App& cmd, PictureOptions* o) {
  auto length = [](std::string& text) {
    return text.size() > 200 ? std::string("the caption must have at most 200 characters")
                             : std::string();
  };
  o->captionOption =
      cmd.add_option("--caption", o->caption,
                     "the station's text above the waterfall pictures\n(call sign, place, rig)")
          ->check(CLI::Validator(length, ""))
          ->type_name("TEXT");
}

void AddGrabOptions(CLI::App& cmd, PictureOptions* o) {
  o->grabDirOption =
      cmd.add_option("--grab-dir", o->grabDir,
                     "write a waterfall picture of the last period into DIR\nevery period, "
                     "and DIR/index.html that shows them")
          ->type_name("DIR");
  o->grabEveryOption = AddNumber(cmd, "--grab-every", 0.05, 120, &o->grabEveryMinutes, "MINUTES",
                                 "the period of the grabs, 0.05 to 120 (default 10)");
  auto whole = [](std::string& text) {
    std::string why = CheckNumber(text, 1, 100000);
    if (why.empty() && text.find_first_not_of("0123456789") != std::string::npos)
      why = "\"" + text + "\" is not a whole number";
    return why;
  };
  o->grabKeepOption =
      cmd.add_option("--grab-keep", o->grabKeep,
                     "the grabs kept in DIR, the oldest removed, 1 to 100000\n(default 48)")
          ->check(CLI::Validator(whole, ""))
          ->type_name("N");
}

std::string CheckGrabOptions(const PictureOptions& o) {
  if (o.Grabs()) return "";
  if (o.grabEveryOption && o.grabEveryOption->count() > 0) return "--grab-every needs --grab-dir";
  if (o.grabKeepOption && o.grabKeepOption->count() > 0) return "--grab-keep needs --grab-dir";
  return "";
}

}  // namespace zerun::cli
