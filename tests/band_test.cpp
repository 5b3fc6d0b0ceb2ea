// The band monitor as a user runs it: generated bands of known signals
// decoded with decode --band, their texts, frequencies, speeds and sidebands
// read back from the JSON lines; noise and carriers that give no text; the
// log across runs; the squelch of a single signal; refusals.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <vector>

#include "test_support.h"

namespace zerun {
namespace {

using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

using Result = test::RunResult;
using test::RunIn;

Result Zerun(const ScratchDir& d, const std::string& args) {
  return RunIn(d, test::ZerunBinary() + " " + args);
}

// Writes band.wav from a make_band table.
void MakeBand(const ScratchDir& d, const std::string& table, const std::string& name = "band.wav") {
  WriteFile(d / "band.txt", table);
  const Result r = RunIn(d, test::MakeBandBinary() + " " + name + " < band.txt");
  ASSERT_EQ(r.status, 0) << r.err;
}

// One JSON line of --json, its fields as text (strings unescaped).
std::map<std::string, std::string> ParseJsonLine(const std::string& line) {
  std::map<std::string, std::string> f;
  static const std::regex field(R"re("(\w+)":("((?:[^"\\]|\\.)*)"|[^,}]+))re");
  for (std::sregex_iterator it(line.begin(), line.end(), field), end; it != end; ++it) {
    const std::string raw = (*it)[3].matched ? (*it)[3].str() : (*it)[2].str();
    std::string v;
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '\\' || !(*it)[3].matched) {
        v.push_back(raw[i]);
      } else if (raw[i + 1] == 'u') {
        v.push_back(static_cast<char>(std::stoi(raw.substr(i + 2, 4), nullptr, 16)));
        i += 5;
      } else {
        v.push_back(raw[++i]);
      }
    }
    f[(*it)[1].str()] = v;
  }
  return f;
}

struct Heard {
  std::string text, speed, turbo, lsb;
  double freq = 0, snr = 0, drift = 0;
};

// The signals of a --json run: each one's pieces joined, with its last
// frequency and SNR.
std::map<int, Heard> Signals(const std::string& out) {
  std::map<int, Heard> s;
  size_t at = 0;
  while (at < out.size()) {
    const size_t nl = out.find('\n', at);
    const std::string line = out.substr(at, nl - at);
    at = nl == std::string::npos ? out.size() : nl + 1;
    if (line.empty()) continue;
    auto f = ParseJsonLine(line);
    Heard& h = s[std::stoi(f["signal"])];
    h.text += f["text"];
    h.speed = f["speed"];
    h.turbo = f["turbo"];
    h.lsb = f["lsb"];
    h.freq = std::stod(f["freq"]);
    h.snr = std::stod(f["snr"]);
    h.drift = std::stod(f["drift"]);
  }
  return s;
}

// Makes the band in d and reads it with the band monitor, every speed.
Result ReadBand(const ScratchDir& d, const std::string& band) {
  MakeBand(d, band);
  return Zerun(d, "decode band.wav --band --json");
}

// The signal whose text holds `text` (none: nullptr).
const Heard* Holding(const std::map<int, Heard>& heard, const std::string& text) {
  for (const auto& [n, h] : heard)
    if (h.text.find(text) != std::string::npos) return &h;
  return nullptr;
}

// A station a band holds, as the monitor must read it: its whole text
// (with a character of noise at either end at most, which may get through
// with its first or last tones), its centre within a tolerance, its speed,
// Turbo and sideband, and its SNR (within 1.5 dB) and drift (within a
// tenth) where given.
struct Station {
  const char* text;
  double freq, freqWithin;
  const char *speed, *turbo, *lsb;
  std::optional<double> snr = std::nullopt, drift = std::nullopt;
};

void ExpectRead(const std::map<int, Heard>& heard, const std::vector<Station>& stations,
                const std::string& out) {
  EXPECT_EQ(heard.size(), stations.size()) << out;
  for (const Station& w : stations) {
    const Heard* h = Holding(heard, w.text);
    if (!h) {
      ADD_FAILURE() << w.text << " not read in\n" << out;
      continue;
    }
    EXPECT_LE(h->text.size(), std::string(w.text).size() + 2) << h->text;
    EXPECT_NEAR(h->freq, w.freq, w.freqWithin) << w.text;
    EXPECT_EQ(h->speed, w.speed) << w.text;
    EXPECT_EQ(h->turbo, w.turbo) << w.text;
    EXPECT_EQ(h->lsb, w.lsb) << w.text;
    if (w.snr) {
      EXPECT_NEAR(h->snr, *w.snr, 1.5) << w.text;
    }
    if (w.drift) {
      EXPECT_NEAR(h->drift, *w.drift, 0.1 * std::fabs(*w.drift)) << w.text;
    }
  }
}

// Several stations at once, two Fast ones 40 Hz apart, Turbo, the lower
// sideband, a Normal one and a carrier: each is found, told apart and read,
// at its frequency and SNR.
TEST(Band, EverySignalIsFoundIdentifiedAndRead) {
  ScratchDir d;
  MakeBand(d,
           "seconds 330\nseed 4\n"
           "signal fast - usb 600 -16 5 0 CQ CQ DE ZR1ABC ZR1ABC K\n"
           "signal fast turbo usb 1100 -15 10 0 THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG\n"
           "signal fast - lsb 1800 -2 0 0 TEST DE ZS6XYZ ZS6XYZ 73\n"
           "signal fast - usb 2300 -15 20 0 QRL? DE ZR2AAA\n"
           "signal fast - usb 2340 -15 0 0 ZR3BBB DE ZR4CCC GM\n"
           "signal normal turbo usb 1400 -24 5 0 CQ DE ZS6NT K\n"
           "carrier 1500 -10\n");
  const Result r = Zerun(d, "decode band.wav --band --json");
  ASSERT_EQ(r.status, 0) << r.err;
  // A short text may leave a tone at one end of the set unused; then the
  // centre found can be a whole tone step off (2 Hz at Fast). A strong
  // signal's tones leak far through a symbol's plain window: the noise
  // under them is measured apart.
  ExpectRead(
      Signals(r.out),
      {{"CQ CQ DE ZR1ABC ZR1ABC K", 600, 2.5, "fast", "false", "false", -16},
       {"THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG", 1100, 2.5, "fast", "true", "false", -15},
       {"TEST DE ZS6XYZ ZS6XYZ 73", 1800, 2.5, "fast", "false", "true", -2},
       {"QRL? DE ZR2AAA", 2300, 2.5, "fast", "false", "false", -15},
       {"ZR3BBB DE ZR4CCC GM", 2340, 2.5, "fast", "false", "false", -15},
       {"CQ DE ZS6NT K", 1400, 0.3, "normal", "true", "false", -24}},
      r.out);
  // The plain lines: time from the start, frequency, SNR, speed, text.
  const Result plain = Zerun(d, "decode band.wav --band --from 1000 --to 1200");
  EXPECT_TRUE(std::regex_search(
      plain.out, std::regex(R"(^00:00:\d\d   1100\.\d Hz   -1\d dB  fast turbo    THE )")))
      << plain.out;
  EXPECT_EQ(plain.out.find("CQ CQ"), std::string::npos) << "outside --from/--to";
}

// Transmitters that drift, up and down, are read whole, and their drift is
// told within a tenth.
TEST(Band, DriftingStationsAreReadAndTheirDriftTold) {
  ScratchDir d;
  MakeBand(d,
           "seconds 150\nseed 5\n"
           "signal fast - usb 700 -15 5 8 CQ DE ZR7DF ZR7DF K\n"
           "signal fast - lsb 1500 -15 0 -20 TEST DE ZS6DN ZS6DN K\n");
  const Result r = Zerun(d, "decode band.wav --band --json");
  ASSERT_EQ(r.status, 0) << r.err;
  // The centre told is where the drift had taken the call by its last
  // piece, up to its end, 1.1 minutes in.
  ExpectRead(Signals(r.out),
             {{"CQ DE ZR7DF ZR7DF K", 700 + 8 * 0.55, 8 * 0.55 + 2.5, "fast", "false", "false",
               std::nullopt, 8.0},
              {"TEST DE ZS6DN ZS6DN K", 1500 - 20 * 0.55, 20 * 0.55 + 2.5, "fast", "false", "true",
               std::nullopt, -20.0}},
             r.out);
}

// Short Slow calls, each a few symbols of 95 s (47.5 s in Turbo), are found
// and read by the default --band, whose Slow detector needs no --speed; a
// strong one too, whose tones the Normal detector sees as well. A weak call's
// first characters do not yet tell its readings apart: on the second band,
// a Turbo reading on the wrong sideband of "CQ ZR1" scored best after two.
TEST(Band, ShortSlowCallsAreFoundWithoutBeingAskedFor) {
  struct Case {
    const char* band;
    std::vector<Station> stations;
  };
  // Within a tenth of a tone step (0.0315 Hz), from the call's own frame: a
  // call that leaves its outer tones unused reads as well a step off.
  const Case cases[] = {
      {"seconds 1500\nseed 3\n"
       "signal slow - usb 900.37 -37 30 0 CQ K\n"
       "signal slow turbo lsb 1700.11 -38 100 0 TEST DE ZR1A\n"
       "signal slow - usb 2500.2 -20 60 0 GM OM\n",
       {{"CQ K", 900.37, 0.0032, "slow", "false", "false", -37},
        {"TEST DE ZR1A", 1700.11, 0.0032, "slow", "true", "true", -38},
        {"GM OM", 2500.2, 0.0032, "slow", "false", "false", -20}}},
      {"seconds 1500\nseed 2\n"
       "signal slow - usb 900.37 -41 40 0 CQ ZR1\n"
       "signal slow - lsb 1500.11 -41 60 0 DE ZS6\n"
       "signal slow - usb 2300.23 0 50 0 GM OM\n",  // its tones' leakage is no wider signal
       {{"CQ ZR1", 900.37, 0.0032, "slow", "false", "false", -41},
        {"DE ZS6", 1500.11, 0.0032, "slow", "false", "true", -41},
        {"GM OM", 2300.23, 0.0032, "slow", "false", "false", 0}}},
  };
  for (const Case& c : cases) {
    ScratchDir d;
    const Result r = ReadBand(d, c.band);
    ASSERT_EQ(r.status, 0) << r.err;
    ExpectRead(Signals(r.out), c.stations, r.out);
    if (&c != &cases[0]) continue;
    // The survey behind --center auto is the same monitor: it finds a Slow
    // signal and decodes the file there.
    const Result a = Zerun(d, "decode band.wav --center auto");
    EXPECT_TRUE(
        std::regex_search(a.err, std::regex("decoding it at --speed slow (--turbo --lsb --center "
                                            "1700\\.|--center 900\\.)")))
        << a.err;
    EXPECT_TRUE(a.out.find("TEST DE ZR1A") != std::string::npos ||
                a.out.find("CQ K") != std::string::npos)
        << a.out;
  }
}

// Noise alone, carriers alone: no text, and a message that says so.
TEST(Band, NoiseAndCarriersGiveNoText) {
  const char* const bands[] = {"seconds 240\nseed 9\n",
                               "seconds 240\nseed 10\ncarrier 900 -5\ncarrier 2000 -25\n"};
  for (const char* table : bands) {
    ScratchDir d;
    MakeBand(d, table);
    const Result r = Zerun(d, "decode band.wav --band");
    EXPECT_EQ(r.status, 1) << r.err;  // nothing read, as a plain decode of noise
    EXPECT_EQ(r.out, "") << table;
    EXPECT_NE(r.err.find("no signal of the mode was read between 200 and 3000 Hz in 240 s"),
              std::string::npos)
        << r.err;
  }
}

// Text from the air is written so that nothing a station sends becomes
// markup or breaks the JSON line, and the log grows by run.
TEST(Band, JsonEscapesWhatStationsSendAndTheLogIsAppended) {
  ScratchDir d;
  MakeBand(d, "seconds 120\nsignal fast - usb 1000 -10 2 0 CQ <B>X</B> & \"Q\" 'Z' DE ZR1ABC K\n");
  const Result r = Zerun(d, "decode band.wav --band --json --log band.log");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* raw : {"<", ">", "&", "'"}) EXPECT_EQ(r.out.find(raw), std::string::npos) << raw;
  EXPECT_NE(r.out.find(R"(\u003cB\u003eX\u003c/B\u003e \u0026 \"Q\")"), std::string::npos) << r.out;
  const auto heard = Signals(r.out);
  ASSERT_EQ(heard.size(), 1u) << r.out;
  EXPECT_EQ(heard.begin()->second.text, "CQ <B>X</B> & \"Q\" 'Z' DE ZR1ABC K")
      << heard.begin()->second.text;
  ASSERT_EQ(Zerun(d, "decode band.wav --band --log band.log").status, 0);
  const std::string log = ReadFile(d / "band.log");
  const std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  00:0\d:\d\d +\d+\.\d Hz .*\n)");
  const auto lines =
      std::distance(std::sregex_iterator(log.begin(), log.end(), line), std::sregex_iterator());
  EXPECT_GE(lines, 2);
  EXPECT_EQ(lines % 2, 0) << "each run appends the same lines\n" << log;
}

// A weak signal in five minutes of band noise, read at its centre with the
// sequence decoder: without the squelch the noise prints hundreds of
// characters around it; with it, the text stands alone.
TEST(Band, TheSquelchLeavesTheTextAlone) {
  ScratchDir d;
  MakeBand(d,
           "seconds 300\nseed 12\nsignal fast - usb 1300 -20.5 120 0 CQ CQ DE ZR1ABC ZR1ABC K\n");
  const std::string args = "decode band.wav --speed fast --center 1300 --decoder sequence";
  const Result open = Zerun(d, args);
  const Result squelched = Zerun(d, args + " --squelch");
  ASSERT_EQ(squelched.status, 0) << squelched.err;
  std::string text;
  for (char c : squelched.out)
    if (c != '\n') text.push_back(c);
  EXPECT_EQ(text, "CQ CQ DE ZR1ABC ZR1ABC K");
  EXPECT_GT(open.out.size(), 60u) << "the noise reads as text without the squelch";
  EXPECT_EQ(squelched.err.find("next to nothing"), std::string::npos) << squelched.err;

  // Not knowing where or how fast: the file is read through first.
  const Result found = Zerun(d, "decode band.wav --center auto --decoder sequence --squelch");
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_NE(found.err.find("the strongest signal is at 1300."), std::string::npos) << found.err;
  EXPECT_NE(found.err.find("decoding it at --speed fast --center 1300."), std::string::npos)
      << found.err;
  EXPECT_NE(found.out.find("CQ CQ DE ZR1ABC ZR1ABC K"), std::string::npos) << found.out;
}

// Two short Normal calls, one whose start falls in the symbols that the
// decoder reads at once after its acquisition, one that ends with the file:
// tuned with the squelch, and through the band monitor, each reads whole,
// with nothing before or after it, stamped at its first character.
TEST(Band, ShortCallsReadWholeWithNothingAtTheirEdges) {
  ScratchDir d;
  MakeBand(d,
           "seconds 240\nseed 5\nsignal normal - usb 1000 -29.5 40 0 ZR7NB\n"
           "signal normal - usb 1500 -29.5 82 0 CQ DE\n");
  struct Call {
    double hz, firstCharS;  // the start tone is held one symbol (11.9 s)
    std::string text;
  };
  const Call calls[] = {{1000, 51.9, "ZR7NB"}, {1500, 93.9, "CQ DE"}};
  for (const Call& c : calls) {
    const Result tuned = Zerun(d,
                               "decode band.wav --speed normal --decoder sequence --squelch "
                               "--center " +
                                   std::to_string(c.hz));
    EXPECT_EQ(tuned.out, c.text + "\n") << tuned.err;
  }
  // Every speed looked for, and Normal only (whose kept input wraps within
  // the file).
  for (const std::string speed : {"", " --speed normal"}) {
    const Result band = Zerun(d, "decode band.wav --band --json" + speed);
    ASSERT_EQ(band.status, 0) << speed << band.err;
    const auto heard = Signals(band.out);
    ASSERT_EQ(heard.size(), 2u) << speed << band.out;
    std::istringstream lines(band.out);
    for (std::string line; std::getline(lines, line);) {
      auto f = ParseJsonLine(line);
      const auto c = std::find_if(std::begin(calls), std::end(calls),
                                  [&](const Call& k) { return k.text == f["text"]; });
      ASSERT_NE(c, std::end(calls)) << line;
      EXPECT_EQ(f["speed"], "normal");
      EXPECT_NEAR(std::stod(f["t"]), c->firstCharS, 2.0) << line;
      // Within a tenth of a tone step (0.25 Hz), from the idle tone held at
      // the end of the call.
      EXPECT_NEAR(std::stod(f["freq"]), c->hz, 0.025) << line;
    }
  }
}

// Two Fast Turbo calls 1 dB above the crossing, one on each sideband: every
// piece is told within a tenth of a tone step (0.2 Hz), the first ones too,
// whose characters the decoder read through a window still off the signal
// (the first piece of the call at 800 Hz was told 2 steps low, from a start
// tone that noise had named).
TEST(Band, EveryPieceOfAWeakTurboCallIsToldAtItsCentre) {
  ScratchDir d;
  const Result r = ReadBand(
      d,
      "seconds 90\nseed 6\n"
      "signal fast turbo usb 800 -20 3 0 QST DE ZS6BBB NR 7 BAND OPEN TO EUROPE NIGHTLY 73\n"
      "signal fast turbo lsb 1500.5 -20 6 0 CQ CQ DE ZR1AAA ZR1AAA K THE QUICK BROWN FOX\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto heard = Signals(r.out);
  ASSERT_EQ(heard.size(), 2u) << r.out;
  EXPECT_TRUE(Holding(heard, "ZS6BBB") && Holding(heard, "ZR1AAA")) << r.out;
  std::istringstream lines(r.out);
  int pieces = 0;
  for (std::string line; std::getline(lines, line); ++pieces) {
    auto f = ParseJsonLine(line);
    EXPECT_EQ(f["turbo"], "true") << line;
    const double hz = std::stod(f["freq"]);
    EXPECT_NEAR(hz, hz < 1150 ? 800 : 1500.5, 0.2) << line;
  }
  EXPECT_GE(pieces, 4);
}

// Short Normal calls 2-3 dB above the tuned decoder's limit, whose energy
// the band's spectrum never holds long enough to stand out: the detector
// that weighs their symbols finds them, and each reads whole at its centre,
// which the idle tone held at its end tells within a tenth of a step even
// where the decoder's window read it steps to one side (the second band's
// "DE ZS6" was told 4 steps low).
TEST(Band, WeakShortNormalCallsAreFoundByTheirSymbols) {
  struct Want {
    const char* text;
    double freq;
    const char* lsb;
  };
  struct Case {
    const char* band;
    std::vector<Want> wants;
  };
  const Case cases[] = {
      {"seconds 300\nseed 2\nsignal normal - usb 700.37 -32 20 0 ZR7NB\n"
       "signal normal - lsb 1500.2 -32 100 0 GM OM\n",
       {Want{"ZR7NB", 700.37, "false"}, Want{"GM OM", 1500.2, "true"}}},
      {"seconds 300\nseed 4\nsignal normal - lsb 1150 -30 20 0 QRZ? K\n"
       "signal normal - usb 2200.37 -30 100 0 DE ZS6\n",
       {Want{"QRZ? K", 1150, "true"}, Want{"DE ZS6", 2200.37, "false"}}},
  };
  for (const Case& c : cases) {
    ScratchDir d;
    const Result r = ReadBand(d, c.band);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::map<int, Heard> heard = Signals(r.out);
    EXPECT_EQ(heard.size(), c.wants.size()) << r.out;
    for (const Want& w : c.wants) {
      const Heard* h = Holding(heard, w.text);
      ASSERT_TRUE(h) << w.text << " not read in\n" << r.out;
      EXPECT_LE(h->text.size(), std::string(w.text).size() + 1) << h->text;
      EXPECT_EQ(h->speed, "normal");
      EXPECT_EQ(h->lsb, w.lsb) << w.text;
      EXPECT_NEAR(h->freq, w.freq, 0.025) << w.text;  // a tenth of a Normal tone step
    }
  }
}

// A receiver without rig control: --dial gives the band's lines at radio
// frequency on either sideband, and --spots-json the spots a live run would
// report: each station heard calling twice, at its radio frequency and SNR;
// none for the station heard once.
TEST(Band, AFixedDialGivesRadioFrequenciesAndTheSpotsOfARecording) {
  ScratchDir d;
  MakeBand(d,
           "seconds 75\nseed 3\n"
           "signal fast turbo usb 800 -12 2 0 CQ CQ DE ZR1ABC ZR1ABC K\n"
           "signal fast turbo usb 1500 -14 4 0 QRL? DE ZS6XYZ ZS6XYZ\n"
           "signal fast - usb 2200 -12 0 0 TEST DE ZR2LIVE\n");
  for (const char* sideband : {"usb", "lsb"}) {
    const Result r = Zerun(
        d, std::string("decode band.wav --band --json --dial 473400 --dial-sideband ") + sideband);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto heard = Signals(r.out);
    EXPECT_EQ(heard.size(), 3u) << r.out;
    for (const auto& [signal, h] : heard) {
      const double audio = h.freq > 473400 ? h.freq - 473400 : 473400 - h.freq;
      EXPECT_EQ(h.freq > 473400, std::string(sideband) == "usb") << h.freq;
      EXPECT_TRUE(std::abs(audio - 800) < 3 || std::abs(audio - 1500) < 3 ||
                  std::abs(audio - 2200) < 3)
          << h.freq;
    }
  }

  const Result r = Zerun(d, "decode band.wav --band --dial 473400 --spots-json");
  ASSERT_EQ(r.status, 0) << r.err;
  std::map<std::string, std::map<std::string, std::string>> spots;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    auto f = ParseJsonLine(line);
    EXPECT_EQ(f["mode"], "ZERUN") << line;
    EXPECT_EQ(spots.count(f["call"]), 0u) << "spotted twice: " << line;
    spots[f["call"]] = f;
  }
  ASSERT_EQ(spots.size(), 2u) << r.out;
  const struct {
    const char* call;
    double freq, snr;
  } want[] = {{"ZR1ABC", 474200, -12}, {"ZS6XYZ", 474900, -14}};
  for (const auto& w : want) {
    ASSERT_EQ(spots.count(w.call), 1u) << r.out;
    EXPECT_NEAR(std::stod(spots[w.call]["freq"]), w.freq, 2) << w.call;
    EXPECT_NEAR(std::stod(spots[w.call]["snr"]), w.snr, 3) << w.call;
  }
}

TEST(Band, RefusalsSayWhy) {
  ScratchDir d;
  MakeBand(d, "seconds 5\n");
  const struct {
    const char* args;
    const char* message;
  } cases[] = {
      {"decode band.wav --json", "--json needs --band"},
      {"decode band.wav --log x.log", "--log needs --band"},
      {"decode band.wav --speed auto", "no signal of the mode was found between 760 and 840 Hz"},
      {"decode band.wav --band --from 1000 --to 1020", "must be at least 50 Hz above --from"},
      {"decode band.wav --band --log /nonexistent/dir/x.log", "cannot open the log"},
      {"decode band.wav --dial-sideband lsb", "--dial-sideband needs --dial"},
      {"decode band.wav --band --spot ZS1OWN", "--spot reports live reception"},
      {"decode band.wav --band --spots-json", "--spots-json needs --dial"},
      {"decode band.wav --dial 473400 --spots-json", "--spots-json needs --band"},
      // listen refuses before it opens the sound card.
      {"listen --rig 1 --dial 473400", "--dial and --rig both say where the dial is"},
      {"listen --band --spot ZS1OWN --locator KF05", "--spot needs --rig or --dial"},
      {"listen --spot ZS1OWN --locator KF05 --dial 473400", "--spot needs --band"},
      {"listen --band --dial 473400 --spot ZS1OWN", "--spot needs --locator"},
      {"listen --band --dial 473400 --spot 'ZS1 OWN' --locator KF05", "is not a callsign"},
      {"listen --band --dial 473400 --spot ZS1OWN --locator KF5", "is not a Maidenhead locator"},
      {"listen --band --dial 473400 --spot ZS1OWN --locator KF05 --spot-server host",
       "is not HOST:PORT"},
      {"listen --locator KF05", "--locator needs --spot"},
  };
  for (const auto& c : cases) {
    const Result r = Zerun(d, c.args);
    EXPECT_NE(r.status, 0) << c.args;
    if (std::string(c.message).rfind("--", 0) == 0 || std::string(c.args).rfind("listen", 0) == 0) {
      EXPECT_EQ(r.status, 2) << c.args << ": a usage error";
    }
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.args;
  }
}

}  // namespace
}  // namespace zerun
