#include "app/cli_parser.h"

#include <CLI/CLI.hpp>
#include <cctype>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/commands.h"
#include "zerun_version.h"

namespace zerun::cli {
namespace {

// Where option descriptions start in a command's help.
constexpr size_t kHelpColumn = 29;

// "  NAME" padded to the help column, or on a line of its own when too long.
std::string HelpLine(const std::string& name, const std::string& text) {
  std::string line = "  " + name;
  if (line.size() + 1 > kHelpColumn) {
    line += "\n";
    line.append(kHelpColumn, ' ');
  } else {
    line.append(kHelpColumn - line.size(), ' ');
  }
  for (char c : text) {
    line += c;
    if (c == '\n') line.append(kHelpColumn, ' ');
  }
  return line + "\n";
}

// Help in the program's own layout: the usage line, what the command does,
// then one line per option (the program's help lists the commands instead).
class HelpFormatter : public CLI::FormatterBase {
 public:
  explicit HelpFormatter(const std::vector<Command>* commands) : commands_(commands) {}

  std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const override {
    for (const Command& c : *commands_) {
      if (c.app == app) return CommandHelp(c);
    }
    return ProgramHelp();
  }

 private:
  std::string ProgramHelp() const {
    std::string h =
        "usage:\n"
        "  zerun (no command)  open the station window\n"
        "  zerun --play FILE [options]\n"
        "                      open the station window and play a WAV or recording file,\n"
        "                      with the receive options of zerun decode (--speed, --turbo,\n"
        "                      --lsb, --center, --decoder, --squelch...)\n"
        "  zerun COMMAND [options]\n"
        "commands:\n";
    for (const Command& c : *commands_) {
      std::string usage = c.usage;
      if (const size_t at = usage.find(" [options]"); at != std::string::npos) usage.erase(at, 10);
      h += HelpLine(usage, c.app->get_description());
    }
    return h +
           "Run \"zerun COMMAND --help\" for the options of a command, \"zerun --version\" for "
           "the\nversion.\n";
  }

  static std::string CommandHelp(const Command& c) {
    std::string h = "usage: zerun " + c.usage + "\n" + c.about + "options:\n";
    for (const CLI::Option* opt : c.app->get_options()) {
      if (opt->get_positional()) continue;
      std::string name;
      for (const std::string& s : opt->get_snames()) name += "-" + s + ", ";
      for (const std::string& l : opt->get_lnames()) name += "--" + l + ", ";
      name.resize(name.size() - 2);
      if (opt->get_type_size() != 0) name += " " + opt->get_type_name();
      h += HelpLine(name, opt->get_description());
    }
    return h;
  }

  const std::vector<Command>* commands_;
};

// The program's parser with its commands. Every command and the program
// take "-h, --help", which wins over any mistake in the options beside it.
struct Parser {
  CLI::App zerun{"the station's command-line tools", "zerun"};
  std::vector<Command> commands;

  Parser() {
    zerun.formatter(std::make_shared<HelpFormatter>(&commands));
    zerun.set_help_flag();
    AddHelpFlag(zerun);
    zerun.set_version_flag("--version", std::string("zerun ") + kVersion,
                           "print the version and exit");
    // What no option takes is kept, so that it can be named exactly.
    zerun.allow_extras();
    // An option given twice takes the last value, as a later setting
    // overrides an earlier one in a script.
    zerun.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // One command a line: after it, a command's name is a file or a text
    // ("zerun decode listen" decodes a file named listen).
    zerun.require_subcommand(0, 1);
    for (auto add :
         {AddDecodeCommand, AddEncodeCommand, AddListenCommand, AddToneCommand, AddTransmitCommand,
          AddDevicesCommand, AddRigsCommand, AddLogCommand, AddServeCommand}) {
      commands.push_back(add(zerun));
      AddHelpFlag(*commands.back().app);
    }
  }

  static void AddHelpFlag(CLI::App& app) {
    app.add_flag_callback(
           "-h,--help", [] { throw CLI::CallForHelp(); }, "print this help and exit")
        ->trigger_on_parse();
  }

  // The command the line names; null when it names none.
  const Command* Chosen() const {
    for (const CLI::App* sub : zerun.get_subcommands()) {
      for (const Command& c : commands) {
        if (c.app == sub) return &c;
      }
    }
    return nullptr;
  }
};

bool LooksLikeOption(const std::string& a) {
  return a.size() > 1 && a[0] == '-' && a != "--" &&
         !(std::isdigit(static_cast<unsigned char>(a[1])) || a[1] == '.');
}

// The first argument that no option or command took, named; empty when
// every argument was taken. Unknown options come before stray words.
std::string StrayArgument(const CLI::App& app, const std::string& strayWord) {
  const std::vector<std::string> left = app.remaining();
  for (const std::string& a : left) {
    if (!LooksLikeOption(a)) continue;
    if (a[1] == '-') return "unknown option " + a.substr(0, a.find('='));
    return "unknown option " + a + " (options are written out in full: see --help)";
  }
  for (const std::string& a : left) {
    if (a != "--") return strayWord.empty() ? "unknown command \"" + a + "\"" : strayWord;
  }
  return "";
}

// A parse error in the program's words.
std::string Reworded(const CLI::ParseError& e) {
  const std::string what = e.what();
  const size_t colon = what.find(": ");
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) && colon != std::string::npos &&
      what.size() > 8 && what.compare(what.size() - 8, 8, " missing") == 0) {
    return "option " + what.substr(0, colon) + " needs a value";
  }
  // Only a flag can fail to convert: every value is checked before.
  const std::string flag = "Could not convert: ";
  if (dynamic_cast<const CLI::ConversionError*>(&e) && what.rfind(flag, 0) == 0) {
    return "option " + what.substr(flag.size(), what.find(' ', flag.size()) - flag.size()) +
           " takes no value";
  }
  return what;
}

}  // namespace

int RunCommandLine(int argc, char** argv) {
  Parser p;
  const Command* chosen = nullptr;
  auto refuse = [&](const std::string& message) {
    std::fprintf(stderr, "zerun: %s\n", message.c_str());
    if (chosen) {
      std::fprintf(stderr, "run \"zerun %s --help\" for its options\n",
                   chosen->app->get_name().c_str());
    } else {
      std::fputs(p.zerun.help().c_str(), stderr);
    }
    return 2;
  };
  // The mistake to name first: an argument that nothing took.
  auto stray = [&] {
    std::string s = StrayArgument(p.zerun, "");
    if (s.empty() && chosen) s = StrayArgument(*chosen->app, chosen->wrongArguments);
    return s;
  };
  try {
    p.zerun.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(p.zerun.help().c_str(), stdout);
    return 0;
  } catch (const CLI::CallForVersion& e) {
    std::printf("%s\n", e.what());
    return 0;
  } catch (const CLI::ParseError& e) {
    chosen = p.Chosen();
    const std::string s = stray();
    return refuse(s.empty() ? Reworded(e) : s);
  }
  chosen = p.Chosen();
  if (const std::string s = stray(); !s.empty()) return refuse(s);
  if (!chosen) return refuse("no command given");
  for (const CLI::Option* opt : chosen->app->get_options()) {
    if (opt->get_positional() && opt->count() == 0 && !chosen->optionalPositional)
      return refuse(chosen->wrongArguments);
  }
  return chosen->run(argc, argv);
}

}  // namespace zerun::cli
