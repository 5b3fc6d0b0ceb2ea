// zerun rigs [WORD]: the rig models Hamlib knows, by number, with their
// maker and name; a word keeps those whose maker or name holds it.
#include <CLI/App.hpp>
#include <cctype>
#include <cstdio>
#include <memory>

#include "app/commands.h"
#include "io/rig_models.h"

namespace zerun::cli {
namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

int RunRigs(const std::string& word) {
  const std::string want = Lower(word);
  int shown = 0;
  for (const RigModelInfo& m : RigModels()) {
    const bool fits = want.empty() || std::to_string(m.model) == want ||
                      Lower(m.maker + " " + m.name).find(want) != std::string::npos;
    if (!fits) continue;
    if (shown++ == 0) std::printf("%6s  %-20s  %s\n", "model", "maker", "name");
    std::printf("%6d  %-20s  %s\n", m.model, m.maker.c_str(), m.name.c_str());
  }
  if (shown == 0) {
    std::fprintf(stderr, "zerun: no rig model matches \"%s\" (zerun rigs lists them all)\n",
                 word.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

Command AddRigsCommand(CLI::App& zerun) {
  auto word = std::make_shared<std::string>();
  Command c;
  c.app = zerun.add_subcommand("rigs", "list the rig models that --rig takes");
  c.app->add_option("word", *word, "a word of the maker or name to look for");
  c.usage = "rigs [WORD] [options]";
  c.about =
      "Lists the rig models of Hamlib that --rig takes: number, maker and name. With a\n"
      "WORD, only those whose maker or name holds it (in any case), or whose number it is.\n"
      "Model 2 is a rigctld reached over the network, model 1 Hamlib's dummy rig.\n";
  c.wrongArguments = "rigs takes at most one word to look for";
  c.optionalPositional = true;
  c.run = [word](int&, char**) { return RunRigs(*word); };
  return c;
}

}  // namespace zerun::cli
