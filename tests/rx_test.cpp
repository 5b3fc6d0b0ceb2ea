// The receive chain: front end, spectrum and waterfall, both decoders and the
// decoded-text screen.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

#include "core/nco.h"
#include "core/station_state.h"
#include "io/zer_file.h"
#include "rx/alternate_decoder.h"
#include "rx/front_end.h"
#include "rx/native_decoder.h"
#include "rx/out_screen.h"
#include "rx/spectrum.h"
#include "test_support.h"

namespace zerun {
namespace {

using test::RecorderView;
using test::ScratchDir;

// SpeedSel alone changes nothing else: the block length, bin width and display range used below
// are derived from it by the second call, so the two belong together.
void SetSpeed(StationState& st, int speed) {
  st.SpeedSel = speed;
  st.SetSpeedParameters();
}

// A front end and spectrum on a station state of their own.
struct Chain {
  // The station state comes first because the front end's mixer is set from its DisplayLowHz. The
  // spectrum is built last, on the finished front end, and as the later member it is also
  // destroyed before it.
  explicit Chain(int speed) {
    SetSpeed(st, speed);
    fe = std::make_unique<RxFrontEnd>(std::make_shared<Nco>(std::make_shared<CosTable>()));
    fe->Configure(Derive(st.SpeedSel, false));
    fe->SetMixHz(st.DisplayLowHz);
    spectrum = std::make_unique<Spectrum>(*fe);
  }
  // Feeds blocks of a tone (amplitude 0 for silence), phase continuous.
  void Feed(double hz, double amplitude, int blocks) {
    std::vector<int16_t> b(st.BlockLen);
    for (int k = 0; k < blocks; ++k) {
      // The sample count n is a member and runs on from one call to the next, so two Feed calls in
      // a row join without a phase jump that would smear the tone over neighbouring columns.
      for (int i = 0; i < st.BlockLen; ++i, ++n)
        b[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * n / 11025.0)));
      fe->ProcessInputBlock(b.data());
    }
  }
  StationState st;
  std::unique_ptr<RxFrontEnd> fe;
  std::unique_ptr<Spectrum> spectrum;
  long n = 0;
};

TEST(FrontEnd, AToneLandsOnItsColumnAtEverySpeed) {
  for (int speed : {kSlow, kNormal, kFast}) {
    for (int k : {128, 100}) {
      Chain c(speed);
      const double hz = c.st.DisplayLowHz + k * static_cast<double>(c.st.BinWidthHz);
      // Enough blocks to put 512 decimated samples into the ring and eight blocks more. With one
      // sample a block at Slow that is 520 blocks, so no zeros from the start remain under the
      // transform.
      c.Feed(hz, 10000, 512 / c.st.DecimBlockLen + 8);
      uint8_t row[kWaterfallWidth];
      EXPECT_EQ(c.spectrum->DrawWaterfallLine(row), k) << "speed " << speed;
      EXPECT_EQ(row[k], 255);
      // Far from the tone the line is dark; the yellow markers frame the window.
      EXPECT_LT(row[20], 10);
      for (int col : {88, 89, 166, 167}) EXPECT_EQ(row[col], 0) << col;
    }
  }
}

// The decimator against vectors reckoned from the filter formulas by
// tests/data/make_decimator_vectors.py (input, generator and stages there).
TEST(FrontEnd, DecimatorMatchesTheReferenceVectors) {
  std::ifstream f(test::SourceDir() + "/tests/data/decimator_vectors.txt");
  ASSERT_TRUE(f) << "tests/data/decimator_vectors.txt is missing";
  std::map<std::string, std::vector<Complex>> want;
  std::string line;
  // Block and index are read but not used to place a value: the file has to list each speed's
  // samples block by block, in index order, for the lookup below to find them.
  while (std::getline(f, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    std::string speed;
    int block, index;
    double re, im;
    in >> speed >> block >> index >> re >> im;
    want[speed].emplace_back(re, im);
  }
  const std::pair<const char*, int> speeds[] = {
      {"slow", kSlow}, {"normal", kNormal}, {"fast", kFast}};
  for (const auto& [name, speed] : speeds) {
    SCOPED_TRACE(name);
    RxFrontEnd fe(std::make_shared<Nco>(std::make_shared<CosTable>()));
    const SpeedParams p = Derive(speed, false);
    fe.Configure(p);
    fe.SetMixHz(0.0f);
    const int blocks = 8;
    // Also guards the indexing below. A speed absent from the file gives an empty vector here and
    // stops the test, instead of a read past the end.
    ASSERT_EQ(want[name].size(), static_cast<size_t>(blocks * p.decimBlockLen));
    // The generator restarts for each speed, so all three are fed the same sequence from its
    // beginning, as far as their block lengths reach.
    uint32_t x = 1;
    std::vector<double> in(p.blockLen);
    std::vector<Complex> out(p.decimBlockLen);
    for (int b = 0; b < blocks; ++b) {
      for (double& v : in) {
        // The product wraps modulo 2^32 and the mask keeps 31 bits. From x = 1 the first step
        // gives 1103527590; shifted by 8 and taken modulo 65536 that is 50814, so the first sample
        // is 18046. The cast to int has to come before the subtraction, or values below 32768
        // would wrap as unsigned numbers.
        x = (1103515245u * x + 12345u) & 0x7fffffffu;
        v = static_cast<double>(static_cast<int>((x >> 8) % 65536) - 32768);
      }
      fe.DecimateBlock(in.data(), out.data());
      for (int i = 0; i < p.decimBlockLen; ++i) {
        const Complex w = want[name][b * p.decimBlockLen + i];
        // Only the order of the sums differs from the reference.
        EXPECT_NEAR(out[i].real(), w.real(), 1e-9 * 32768) << b << " " << i;
        EXPECT_NEAR(out[i].imag(), w.imag(), 1e-9 * 32768) << b << " " << i;
      }
    }
  }
}

// Pixel 0 is kept for the markers, so the darkest a signal column can be is 1, even with no input
// at all.
TEST(FrontEnd, SilenceDrawsADarkLineWithMarkers) {
  Chain c(kFast);
  c.Feed(800, 0, 40);
  uint8_t row[kWaterfallWidth];
  EXPECT_EQ(c.spectrum->DrawWaterfallLine(row), 128);  // silence reads as the centre
  for (int j = 0; j < kWaterfallWidth; ++j) {
    const bool marker = j == 88 || j == 89 || j == 166 || j == 167;
    EXPECT_EQ(row[j], marker ? 0 : 1) << j;
  }
}

TEST(Waterfall, ASpectrumOutOfRangeStillDrawsALine) {
  // Samples pushed into the ring as a damaged recording could hold them: the
  // line is drawn from pixel values only (the sanitized build fails on a NaN
  // or an out-of-range value reaching an integer conversion).
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    Complex sample;
    bool dark;  // every column but the markers at pixel 1
  };
  // A NaN reaches every bin, since each bin of a transform sums all the samples, and so the whole
  // line goes dark. The finite cases lie around the limits of the number types: 1e45 is beyond a
  // float (about 3.4e38), 3e38 just fits one but its square does not, and the square of 1e300
  // overflows even a double.
  const Case cases[] = {
      {{nan, 0}, true},   {{nan, nan}, true},       {{0, inf}, false},     {{-inf, inf}, false},
      {{1e45, 0}, false}, {{1e300, -1e300}, false}, {{3e38, 3e38}, false},
  };
  for (const Case& c : cases) {
    // A new chain for each case, so that a NaN left in one ring cannot decide the result of the
    // next.
    Chain chain(kNormal);
    Complex ring[4] = {{1, 0}, c.sample, {0, 1}, {2, 2}};
    chain.fe->PushToFftRing(ring, 4);
    uint8_t row[kWaterfallWidth];
    const int p = chain.spectrum->DrawWaterfallLine(row);
    EXPECT_GE(p, kPeakSearchLo);
    EXPECT_LT(p, kPeakSearchHi);
    for (int j = 0; j < kWaterfallWidth; ++j) {
      const bool marker = j == 88 || j == 89 || j == 166 || j == 167;
      if (marker) {
        EXPECT_EQ(row[j], 0) << j;
      } else if (c.dark) {
        EXPECT_EQ(row[j], 1) << c.sample << " column " << j;
      } else {
        EXPECT_GE(row[j], 1) << j;
      }
    }
  }
}

TEST(FrontEnd, SlowYieldsOneSamplePerBlock) {
  Chain c(kSlow);
  Complex first[kRingLen], second[kRingLen];
  c.Feed(800, 10000, 3);
  c.fe->CopyRing(first);
  // The ring is copied oldest first: three blocks fill places 509 to 511 and leave zeros before
  // them. The fourth block moves those three down by one, to 508 to 510, and puts its own sample
  // at 511. Two samples a block, or none, would break one of these checks.
  for (int i = 0; i < 509; ++i) ASSERT_EQ(first[i], Complex(0, 0)) << i;
  c.Feed(800, 10000, 1);
  c.fe->CopyRing(second);
  for (int i = 0; i < 508; ++i) ASSERT_EQ(second[i], Complex(0, 0)) << i;
  for (int i = 508; i < 511; ++i) EXPECT_EQ(second[i], first[i + 1]) << i;
  EXPECT_NE(second[511], Complex(0, 0));
}

// The shaper is close to a hard limiter: an input of 1 already comes out near 26600, while full
// scale stays at 32768. Zero has to stay exactly zero, or silence would turn into a loud constant.
TEST(FrontEnd, DistortionShaperKeepsSignAndLimits) {
  EXPECT_EQ(GrendoShaper(0.0), 0.0);
  EXPECT_NEAR(GrendoShaper(1.0), 26600, 30);
  EXPECT_NEAR(GrendoShaper(-1.0), -26600, 30);
  EXPECT_NEAR(GrendoShaper(32768.0), 32768.0, 1e-9);
  for (double x : {3.0, 100.0, 5000.0, 32767.0}) {
    EXPECT_GT(GrendoShaper(x), 26500);
    EXPECT_LT(GrendoShaper(-x), -26500);
  }
}

// ---- waterfall helpers ----

TEST(Waterfall, PaletteKeepsItsAnchorsAndRamp) {
  const auto& p = WaterfallPalette();
  EXPECT_EQ(p[0], (Rgb{255, 255, 0}));
  EXPECT_EQ(p[1], (Rgb{0, 0, 4}));
  EXPECT_EQ(p[128], (Rgb{95, 104, 190}));
  EXPECT_EQ(p[255], (Rgb{255, 255, 255}));
  // The ramp starts at entry 1. Entry 0 is the marker yellow and brighter than entry 1 in red and
  // green, so comparing those two would fail.
  for (int i = 2; i < 256; ++i) {
    EXPECT_GE(p[i].r, p[i - 1].r);
    EXPECT_GE(p[i].g, p[i - 1].g);
    EXPECT_GE(p[i].b, p[i - 1].b);
  }
}

TEST(Waterfall, PeakTextAndClickArithmetic) {
  StationState st;
  SetSpeed(st, kNormal);
  // A peak is a whole bin counted from 0 Hz, while a click counts columns from DisplayLowHz, which
  // need not fall on a bin. That is why column 128 reads 800.009 Hz as a peak but 800.000 Hz as a
  // click.
  const float peak =
      static_cast<float>((128 + st.DisplayLowBin) * static_cast<double>(st.BinWidthHz));
  EXPECT_NEAR(peak, 800.0090f, 1e-4);
  EXPECT_EQ(PeakFreqText(peak), " 800.009 Hz");
  EXPECT_NEAR(ClickedCenterHz(st.DisplayLowHz, st.BinWidthHz, 0), 789.2334f, 1e-4);
  EXPECT_NEAR(ClickedCenterHz(st.DisplayLowHz, st.BinWidthHz, 128), 800.0f, 1e-3);
  st.RxCenterHz = 60;
  // DisplayLowHz follows a new centre only after this call. Column 0 then lies about 10.8 Hz below
  // 60 Hz, near 49.2 Hz, and the click is held at 50; at 4999 Hz the last column would pass 5009
  // Hz and is held at 5000.
  st.SetDisplayRange();
  EXPECT_EQ(ClickedCenterHz(st.DisplayLowHz, st.BinWidthHz, 0), 50.0f);
  st.RxCenterHz = 4999;
  st.SetDisplayRange();
  EXPECT_EQ(ClickedCenterHz(st.DisplayLowHz, st.BinWidthHz, 255), 5000.0f);
}

// ---- native decoder ----

struct Native {
  Native() {
    SpeedParams p = Derive(kNormal, false);
    // A history of eight blocks keeps the runs short: eight blocks of one bin fill it completely,
    // and five are a majority. It has to be set before Configure, which takes the parameters.
    p.peakHistLen = 8;
    dec.Configure(p);
  }
  // Feeds peak bins; returns the characters decoded.
  std::string Feed(std::initializer_list<std::pair<int, int>> runs) {
    std::string out;
    for (auto [bin, blocks] : runs) {
      for (int i = 0; i < blocks; ++i) {
        const int c = dec.DecodeNative(bin, lsb);
        if (c >= 0) out.push_back(static_cast<char>(c));
      }
    }
    return out;
  }
  // Fills the whole history with one bin, so that a test's first move is measured from that bin.
  // Anything decoded on the way is dropped.
  void Start(int peak) {
    dec.Restart();
    Feed({{peak, 8}});
  }
  bool lsb = false;
  NativeDecoder dec;
};

TEST(NativeDecoder, BinMovesDecodeToCharacters) {
  struct Case {
    const char* name;
    int lsb;
    std::initializer_list<std::pair<int, int>> moves;
    const char* want;
  };
  // Tones are 3 bins apart on a ring of 17, so a move wraps at 51 bins. From 100 to 97 is 3 down
  // or 48 up, 16 tones: less one and without the marking 8 that is 7, a high part of 56, and with
  // low 0 the code is 56 + 32 = 88, X. In the 50 and 51 bin cases the waiting high part outlives
  // the ignored move, and the next 3 bins, counted from the new place, still complete the blank.
  const Case cases[] = {
      {"steady tone: nothing", 0, {{100, 50}}, ""},
      {"100->127 high 0, 127->130 low 0: blank", 0, {{127, 8}, {130, 8}}, " "},
      {"mirrored on the lower sideband", 1, {{73, 8}, {70, 8}}, " "},
      {"down 3 is 48 up: high 56, then up 3: X", 0, {{97, 8}, {100, 8}}, "X"},
      {"a move of 50 bins is ignored", 0, {{127, 8}, {177, 8}, {180, 8}}, " "},
      {"a move of 51 bins is ignored", 0, {{127, 8}, {178, 8}, {181, 8}}, " "},
      {"down more than 51: low part d AND 7", 0, {{127, 8}, {70, 8}}, "&"},
      {"one-bin moves are not steps", 0, {{101, 8}, {102, 8}, {101, 8}}, ""},
      {"a low part without a high part is dropped", 0, {{103, 8}}, ""},
      {"a second high part replaces the first", 0, {{127, 8}, {157, 8}, {160, 8}}, "("},
  };
  for (const Case& c : cases) {
    Native n;
    n.lsb = c.lsb != 0;
    n.Start(100);
    EXPECT_EQ(n.Feed(c.moves), c.want) << c.name;
  }
}

TEST(NativeDecoder, ABurstShorterThanHalfTheHistoryChangesNothing) {
  Native n;
  n.Start(100);
  n.Feed({{100, 8}});
  // Three of eight blocks at 130 are outvoted. Had they counted, the 30 bins would have been a
  // valid high step. Five blocks are enough to move the tone.
  EXPECT_EQ(n.Feed({{130, 3}, {100, 8}}), "");
  EXPECT_EQ(n.dec.CurTone(), 100);
  n.Feed({{130, 5}});
  EXPECT_EQ(n.dec.CurTone(), 130);
}

TEST(NativeDecoder, FirstReceptionPrintsNoPhantomCharacter) {
  // The history holds zeros at start: the first block reads a large move
  // down to bin 0, which must not complete a character.
  Native n;
  // Restart is called directly, since Start would fill the history and hide the case tested here.
  n.dec.Restart();
  EXPECT_EQ(n.Feed({{120, 40}}), "");
  EXPECT_EQ(n.dec.CurTone(), 120);
  EXPECT_EQ(n.dec.PendingFirstStep(), -1);
}

TEST(NativeDecoder, ARestartReturnsToTheOldModeFirst) {
  Native n;
  n.Start(100);
  n.Feed({{100, 8}});
  n.dec.Restart();
  // The restart keeps the old history, so after one block at 140 the tone still reads 100. Four
  // more make five of eight, and the tone changes.
  n.Feed({{140, 1}});
  EXPECT_EQ(n.dec.CurTone(), 100);
  n.Feed({{140, 4}});
  EXPECT_EQ(n.dec.CurTone(), 140);
}

// ---- alternate decoder ----

// Decimated baseband of a text at Normal speed: tones 3 bins apart from bin
// 100, 512 samples (one symbol) each, phase continuous.
std::vector<Complex> Baseband(const std::string& text, bool lsb) {
  std::vector<int> tones = {8, 8};
  int last = 8;
  for (unsigned char ch : text) {
    const int c = std::toupper(ch);
    // The 8 set in the high part makes its steps 9 to 16 tones, against 1 to 8 for the low part,
    // so a receiver can tell the halves apart. For C, 67 - 32 = 35 gives high 12 and low 3: from
    // tone 8 up 13 to 4 (modulo 17), then up 4 to 8. Adding 17 on the lower sideband keeps the
    // remainder from going negative. Text must lie within codes 32 to 95 after toupper.
    const int high = ((c - 32) / 8) | 8, low = (c - 32) & 7;
    last = lsb ? (last - high - 1 + 17) % 17 : (last + high + 1) % 17;
    tones.push_back(last);
    last = lsb ? (last - low - 1 + 17) % 17 : (last + low + 1) % 17;
    tones.push_back(last);
  }
  // Idle symbols after the text, 9216 samples, give the decoder time to bring out the last
  // characters.
  for (int i = 0; i < 18; ++i) tones.push_back(8);
  std::vector<Complex> x;
  double phase = 0;
  for (int t : tones) {
    for (int i = 0; i < 512; ++i) {
      x.push_back(std::polar(1000.0, phase));
      phase += 2 * M_PI * (100 + 3 * t) / 512.0;
    }
  }
  return x;
}

TEST(AlternateDecoder, DecodesATextOnEitherSideband) {
  for (bool lsb : {false, true}) {
    Chain c(kNormal);
    AlternateDecoder dec(*c.fe);
    const std::string text = "CQ DE ZERUN 73";
    const auto x = Baseband(text, lsb);
    std::string screen;
    for (size_t i = 0; i + 4 <= x.size(); i += 4) {
      c.fe->PushToFftRing(x.data() + i, 4);
      if (auto r = dec.DecodeAlternate(lsb)) {
        ASSERT_EQ(r->size(), 4u);
        EXPECT_NE((*r)[0], 'x');
        // Each answer holds four characters, the first three of which rewrite the last three
        // shown, so the text grows by one an answer once it has begun.
        screen.resize(screen.size() >= 3 ? screen.size() - 3 : 0);
        screen += *r;
      }
    }
    // A search, not an equality, because the idle tones before and after the text may leave
    // characters around it.
    EXPECT_NE(screen.find(text), std::string::npos) << "lsb " << lsb << ": " << screen;
  }
}

TEST(AlternateDecoder, AnEmptyRingNeverGivesText) {
  Chain c(kNormal);
  AlternateDecoder dec(*c.fe);
  for (int i = 0; i < 2000; ++i) EXPECT_FALSE(dec.DecodeAlternate(false).has_value());
}

// ---- decoded-text screen and capture ----

struct Screen {
  explicit Screen(const std::string& log) : screen(view, log) {}
  void Put(const std::string& s) {
    for (unsigned char c : s) screen.PutChar(c);
  }
  void Trigger(const std::string& t) { screen.SetTriggerText(t); }
  // Declared before the screen, which is constructed on it.
  RecorderView view;
  TOutScreen screen;
};

std::string Chars(int from, int to) {  // characters from..to (1-based) of a counting text
  std::string s;
  // The alphabet repeats after 26 letters and a row holds 50, so each row starts 24 letters on
  // from the one before. The ten rows of a full screen all differ, and a row scrolled to the wrong
  // place shows.
  for (int i = from; i <= to; ++i) s.push_back(static_cast<char>('A' + i % 26));
  return s;
}

TEST(OutScreen, RowsFillAndScroll) {
  ScratchDir dir;
  Screen s(dir / "Zerun.log");
  s.Put(Chars(1, 50));
  EXPECT_EQ(s.screen.CursorRow(), 1);
  EXPECT_EQ(s.screen.CursorCol(), 0);
  // The cursor wraps as soon as a row is full, not at the next character. Character 500 therefore
  // fills the tenth row and scrolls at once: 1 to 50 leave the screen, and the last row is empty.
  s.Put(Chars(51, 500));
  EXPECT_EQ(s.screen.CursorRow(), 9);
  EXPECT_EQ(s.screen.CursorCol(), 0);
  for (int r = 0; r < 9; ++r) EXPECT_EQ(s.view.rows[r], Chars(51 + 50 * r, 100 + 50 * r)) << r;
  EXPECT_EQ(s.view.rows[9], "");
  ASSERT_EQ(s.view.scrolled.size(), 1u);
  EXPECT_EQ(s.view.scrolled[0], Chars(1, 50));
}

TEST(OutScreen, BackspaceCrossesRowsButNotTheTopLeftCorner) {
  ScratchDir dir;
  Screen s(dir / "Zerun.log");
  s.screen.Backspace(3);
  EXPECT_EQ(s.screen.CursorCol(), 0);
  EXPECT_EQ(s.screen.CursorRow(), 0);
  s.Put(Chars(1, 200));  // cursor at the start of row 4
  s.screen.Backspace(3);
  EXPECT_EQ(s.screen.CursorRow(), 3);
  EXPECT_EQ(s.screen.CursorCol(), 47);
  EXPECT_EQ(s.view.rows[3], Chars(151, 197));
  s.Put("xy");
  // Only 199 characters are left, so this asks for more than there are and has to stop at the
  // corner with every row cleared.
  s.screen.Backspace(1000);
  EXPECT_EQ(s.screen.CursorRow(), 0);
  EXPECT_EQ(s.screen.CursorCol(), 0);
  for (const auto& r : s.view.rows) EXPECT_EQ(r, "");
}

TEST(OutScreen, TheTriggerIsFoundWhereverItStandsInTheText) {
  struct Case {
    const char* trigger;
    const char* text;
    int captureAfter;  // characters put when the capture starts; 0: never
  };
  // On a mismatch the match may not simply start over. In ABABAC the fourth character breaks ABA,
  // but the AB just read still counts as a beginning, and the trigger is complete at the sixth. In
  // the same way AAAB keeps two of its three As.
  const Case cases[] = {
      {"CQ", "CCQ", 3},  // the second C starts the match again
      {"CQ", "CQ", 2},   {"CQ DE", "CQ CQ DE TEST", 8}, {"AAB", "AAAB", 4}, {"ABAC", "ABABAC", 6},
      {"CQ", "QC C", 0}, {"", "ANYTHING", 0},  // an empty trigger never matches
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.trigger) + " in " + c.text);
    Screen s(dir / "Zerun.log");
    s.Trigger(c.trigger);
    int startedAt = 0;
    for (int i = 0; c.text[i]; ++i) {
      s.Put(std::string(1, c.text[i]));
      if (s.screen.Capturing() && startedAt == 0) startedAt = i + 1;
    }
    EXPECT_EQ(startedAt, c.captureAfter);
    EXPECT_EQ(s.view.captureShown, c.captureAfter != 0);
  }
}

TEST(OutScreen, CaptureLogKeepsTheTriggerTextAndScreenLineBreaks) {
  ScratchDir dir;
  const std::string log = dir / "Zerun.log";
  Screen s(log);
  s.Trigger("DE");
  s.Put(std::string(45, '.') + "DE" + "ABC" + "12345");  // 50 reached after "ABC"
  // The log is closed before it is read, so that text still buffered is in the file.
  s.screen.CloseLog();
  const std::string content = test::ReadFile(log);
  const std::regex re("\n\n\\*\\*\\* Zerun Capture triggered on .+ by DE\n\nDEABC\n12345");
  EXPECT_TRUE(std::regex_match(content, re)) << content;

  // After the stop the next match appends a new header to the same file.
  s.screen.EndCapture();
  s.Put("DEZ");
  s.screen.CloseLog();
  const std::string again = test::ReadFile(log);
  EXPECT_EQ(again.compare(0, content.size(), content), 0);
  // The search starts behind the old content, where the first capture's header cannot satisfy it.
  EXPECT_NE(again.find("by DE\n\nDEZ", content.size()), std::string::npos);
}

TEST(OutScreen, ALogThatCannotBeOpenedIsReportedAndNotWritten) {
  ScratchDir dir;
  Screen s(dir / "no-such-folder/Zerun.log");
  s.Trigger("A");
  // The A starts the capture and tries the log; the B after it must not add a second warning.
  // Capturing stays on without a file.
  s.Put("AB");
  EXPECT_TRUE(s.screen.Capturing());
  EXPECT_FALSE(s.screen.LogOpen());
  ASSERT_EQ(s.view.warnings.size(), 1u);
  EXPECT_NE(s.view.warnings[0].find("Unable to open"), std::string::npos);
}

}  // namespace
}  // namespace zerun
