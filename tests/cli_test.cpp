// The zerun program as a user runs it: round trips through encode and
// decode, recordings, WAV files written by sox, bad input and refusals.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <regex>
#include <thread>

#include "test_support.h"

namespace zerun {
namespace {

using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

using Result = test::RunResult;

// Runs zerun with args in a folder; captures both outputs.
Result Zerun(const ScratchDir& d, const std::string& args) {
  return test::RunIn(d, test::ZerunBinary() + " " + args);
}

// The decoded stream: the printed screen rows joined.
std::string Joined(const std::string& out) {
  std::string s;
  for (char c : out) {
    if (c != '\n') s.push_back(c);
  }
  return s;
}

void Sh(const std::string& cmd) {
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// The recordings kept in tests/data/recordings (made by
// make_reference_recordings.sh) decode to the texts sent, at every speed, in
// Turbo Mode and on the lower sideband.
TEST(Cli, ReferenceRecordingsDecodeToTheirTexts) {
  ScratchDir d;
  const std::string dir = test::SourceDir() + "/tests/data/recordings/";
  std::ifstream cases(dir + "cases.tsv");
  ASSERT_TRUE(cases) << dir << "cases.tsv is missing";
  std::string line;
  int seen = 0;
  while (std::getline(cases, line)) {
    const size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
    ASSERT_NE(t2, std::string::npos) << line;
    const std::string name = line.substr(0, t1), opts = line.substr(t1 + 1, t2 - t1 - 1);
    const std::string text = line.substr(t2 + 1);
    const Result r = Zerun(d, "decode '" + dir + name + ".zer' " + opts);
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_EQ(Joined(r.out), text) << name;
    ++seen;
  }
  EXPECT_EQ(seen, 5);
}

TEST(Cli, RoundTripsDecodeExactly) {
  struct Case {
    const char* encode;  // options shared by encode and decode
    const char* decode;  // options for decode only
    const char* text;
    bool exact;  // false: the text must appear (the alternate decoder's start-up lag)
  };
  const Case cases[] = {
      {"--speed fast", "", "HELLO WORLD 0123456789 !\"#$%&()*+,-./:;<=>?@[\\]^_", true},
      {"--speed fast --turbo", "", "CQ CQ DE ZERUN", true},
      {"--speed fast --lsb", "", "CQ CQ DE ZERUN", true},
      {"--speed fast --turbo --lsb", "", "CQ CQ DE ZERUN", true},
      {"--speed normal", "", "CQ DE ZERUN", true},
      {"--speed normal --turbo", "", "CQ DE ZERUN", true},
      {"--speed normal --lsb", "", "CQ DE ZERUN", true},
      {"--speed normal --turbo --lsb", "", "CQ DE ZERUN", true},
      {"--speed normal", "--decoder alternate", "CQ CQ DE ZERUN TEST", false},
      {"--speed fast", "--decoder sequence", "HELLO WORLD 0123456789 !\"#$%&()*+,-./:;<=>?@[\\]^_",
       true},
      {"--speed fast --turbo --lsb", "--decoder sequence", "CQ CQ DE ZERUN", true},
      {"--speed normal --lsb", "--decoder sequence", "CQ DE ZERUN", true},
      {"--speed slow", "--decoder sequence", "73", true},
      {"--speed slow", "", "73", true},
      {"--speed fast --center 1500", "", "CQ 1500", true},
  };
  ScratchDir d;
  for (const Case& c : cases) {
    const std::string quoted = std::string("'") + c.text + "'";
    Result e = Zerun(d, "encode " + quoted + " " + c.encode + " -o t.wav");
    ASSERT_EQ(e.status, 0) << c.encode << ": " << e.err;
    Result r = Zerun(d, std::string("decode t.wav ") + c.encode + " " + c.decode);
    ASSERT_EQ(r.status, 0) << r.err;
    if (c.exact) {
      EXPECT_EQ(Joined(r.out), c.text) << c.encode;
    } else {
      EXPECT_NE(Joined(r.out).find(c.text), std::string::npos) << c.decode << ": " << r.out;
    }
  }
}

TEST(Cli, LowerCaseIsSentAsUpperCaseAndNoiseIsTolerated) {
  ScratchDir d;
  ASSERT_EQ(Zerun(d, "encode 'cq de zerun' --speed fast --snr -12 --seed 5 -o n.wav").status, 0);
  EXPECT_EQ(Joined(Zerun(d, "decode n.wav --speed fast").out), "CQ DE ZERUN");
  // The same seed gives the same file.
  ASSERT_EQ(Zerun(d, "encode 'cq de zerun' --speed fast --snr -12 --seed 5 -o m.wav").status, 0);
  EXPECT_EQ(ReadFile(d / "n.wav"), ReadFile(d / "m.wav"));
}

// As a band gives them: the sequence decoder says where it found a signal
// off tune, and --notch lets the native decoder read past a steady carrier
// ten times the signal's power that takes its peak without it.
TEST(Cli, TheCentreFoundIsNamedAndTheNotchTakesOutACarrier) {
  ScratchDir d;
  ASSERT_EQ(Zerun(d, "encode 'CQ DE OFF TUNE' --speed fast --offset 8.07 -o off.wav").status, 0);
  Result off = Zerun(d, "decode off.wav --speed fast --decoder sequence");
  EXPECT_EQ(Joined(off.out), "CQ DE OFF TUNE");
  EXPECT_NE(off.err.find("the signal's centre tone is at 808.07 Hz, +4.0 tone steps from --center "
                         "800.00"),
            std::string::npos)
      << off.err;
  EXPECT_EQ(Zerun(d, "decode off.wav --speed fast").err.find("centre tone"), std::string::npos)
      << "only the sequence decoder finds the centre";
  EXPECT_EQ(off.err.find("drifting"), std::string::npos) << "a steady transmitter: " << off.err;
  // A transmitter drifting 8 Hz a minute: the rate is told beside the centre.
  ASSERT_EQ(
      Zerun(d, "encode 'CQ DE ZR7DF ZR7DF K' --speed fast --drift 8 --snr -15 -o dr.wav").status,
      0);
  const Result drift = Zerun(d, "decode dr.wav --speed fast --decoder sequence");
  EXPECT_EQ(Joined(drift.out), "CQ DE ZR7DF ZR7DF K");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      drift.err, m,
      std::regex(R"(tone steps from --center 800\.00, drifting (\+[0-9.]+) Hz/min\n)")))
      << drift.err;
  EXPECT_NEAR(std::stod(m[1].str()), 8.0, 0.8) << drift.err;

  ASSERT_EQ(Zerun(d,
                  "encode 'THE QUICK BROWN FOX 73' --speed fast --carrier 805 "
                  "--carrier-level 10 --snr -10 --seed 3 -o car.wav")
                .status,
            0);
  EXPECT_EQ(Joined(Zerun(d, "decode car.wav --speed fast").out).find("BROWN"), std::string::npos);
  // The first characters go by while the notch learns the carrier.
  EXPECT_NE(Joined(Zerun(d, "decode car.wav --speed fast --notch").out).find("QUICK BROWN FOX 73"),
            std::string::npos);
}

TEST(Cli, ARecordingPlaysBackToTheSameText) {
  ScratchDir d;
  ASSERT_EQ(Zerun(d, "encode 'RECORDED 123' --speed fast -o t.wav").status, 0);
  Result live = Zerun(d, "decode t.wav --speed fast --record-zer rec.dat --waterfall live.png");
  ASSERT_EQ(live.status, 0) << live.err;
  EXPECT_EQ(Joined(live.out), "RECORDED 123");
  struct stat sb;
  ASSERT_EQ(stat((d / "rec.dat").c_str(), &sb), 0) << "the name is kept as given";
  EXPECT_NE(stat((d / "rec.zer").c_str(), &sb), 0);
  // A recording is told by its first bytes, whatever its name.
  Result played = Zerun(d, "decode rec.dat --speed fast");
  ASSERT_EQ(played.status, 0) << played.err;
  EXPECT_EQ(played.out, live.out);
  EXPECT_NE(played.err.find("Recorded on "), std::string::npos);
  Result sequence = Zerun(d, "decode rec.dat --speed fast --decoder sequence");
  ASSERT_EQ(sequence.status, 0) << sequence.err;
  EXPECT_EQ(sequence.out, live.out);

  // The picture is a PNG (its scales and text: picture_cli_test).
  const std::string png = ReadFile(d / "live.png");
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
}

TEST(Cli, WavFilesFromAnotherProgramOpenOrAreRefused) {
  ScratchDir d;
  ASSERT_EQ(Zerun(d, "encode 'SOX 8' --speed fast -o t.wav").status, 0);
  const std::string in = d / "t.wav";
  Sh("sox -q -D " + in + " -b 8 -e unsigned-integer " + (d / "u8.wav"));
  Sh("sox -q -D " + in + " -b 16 " + (d / "s16.wav"));
  Sh("sox -q -D " + in + " -b 8 -e unsigned-integer -c 2 " + (d / "st8.wav"));
  Sh("sox -q -D " + in + " -r 22050 " + (d / "r22050.wav"));
  Sh("sox -q -D " + in + " -c 2 " + (d / "st16.wav"));
  WriteFile(d / "trunc.wav", ReadFile(in).substr(0, 30));
  WriteFile(d / "nodata.wav", ReadFile(in).substr(0, 36) + "LIST" + test::Le32Bytes(4) + "INFO");
  WriteFile(d / "past.wav",
            ReadFile(in).substr(0, 36) + "junk" + test::Le32Bytes(0x7fffff00) + "x");

  WriteFile(d / "text.wav", "CQ CQ DE TEST\nThis is a letter, not sound.\n");
  WriteFile(d / "empty.wav", "");
  Sh("sox -q -D " + in + " -t aiff " + (d / "aiff.wav"));
  Sh("mkdir " + d / "folder.wav");

  const std::string needs = "zerun needs WAV at 11025 Hz, mono, 8-bit or 16-bit PCM";
  auto sox = [](const std::string& options) {
    return ". Convert it with: sox " + options + " -r 11025 -c 1 -b 16 out.wav";
  };
  struct Case {
    const char* file;
    int status;
    std::string said;  // all that is printed: the decoded text, or the one line of the refusal
  };
  const Case cases[] = {
      {"u8.wav", 0, "SOX 8"},
      {"s16.wav", 0, "SOX 8"},
      {"st8.wav", 0, ""},  // taken as 16-bit mono: it plays, whatever it decodes to
      {"r22050.wav", 1,
       "r22050.wav is a WAV file of 22050 Hz, 1 channel, 16-bit PCM; " + needs +
           sox("'r22050.wav'")},
      {"st16.wav", 1,
       "st16.wav is a WAV file of 11025 Hz, 2 channels, 16-bit PCM; " + needs + sox("'st16.wav'")},
      // Sound of another format: sox is told what it is.
      {"aiff.wav", 1, "aiff.wav is an AIFF file; " + needs + sox("-t aiff 'aiff.wav'")},
      // No sox for what sox cannot convert.
      {"trunc.wav", 1,
       "trunc.wav is a WAV file without a readable format chunk: it may be damaged or cut short"},
      {"nodata.wav", 1,
       "nodata.wav is a WAV file of 11025 Hz, 1 channel, 16-bit PCM, but its samples cannot be "
       "found: it may be damaged or cut short"},
      {"past.wav", 1,
       "past.wav is a WAV file of 11025 Hz, 1 channel, 16-bit PCM, but its samples cannot be "
       "found: it may be damaged or cut short"},
      {"text.wav", 1, "text.wav holds text, not sound; " + needs},
      {"empty.wav", 1, "empty.wav is empty; give a WAV or recording file"},
      {"folder.wav", 1, "folder.wav is a folder; give a WAV or recording file"},
      {"none.wav", 1, "cannot open none.wav: No such file or directory"},
  };
  for (const Case& c : cases) {
    Result r = Zerun(d, std::string("decode ") + c.file + " --speed fast");
    EXPECT_EQ(r.status, c.status) << c.file << ": " << r.err;
    if (c.status == 0) {
      if (!c.said.empty()) {
        EXPECT_EQ(Joined(r.out), c.said) << c.file;
      }
    } else {
      // One line, the reason in it: no line of the station's before it.
      EXPECT_EQ(r.err, "zerun: " + c.said + "\n");
      EXPECT_EQ(r.out, "");
    }
  }
}

TEST(Cli, BadInputNeverCrashesOrHangs) {
  ScratchDir d;
  std::string noise;
  unsigned x = 12345;
  for (int i = 0; i < 100000; ++i)
    noise.push_back(static_cast<char>((x = x * 1103515245 + 12345) >> 16));
  WriteFile(d / "garbage.wav", noise);
  WriteFile(d / "riff-garbage.wav", "RI" + noise);
  WriteFile(d / "garbage.zer", "ZerData 0068" + noise);
  WriteFile(d / "shortzer.zer", "ZerData 00");
  WriteFile(d / "far.zer", "ZerData 9999" + std::string(56, ' ') + noise.substr(0, 5000));
  WriteFile(d / "zero.zer", "ZerData 0000" + std::string(56, ' ') + noise.substr(0, 5000));
  struct Case {
    const char* file;
    const char* options;
    int status;
  };
  for (Case c : {Case{"garbage.wav", "", 1}, Case{"riff-garbage.wav", "", 1},
                 Case{"garbage.zer", "--speed fast", 1}, Case{"garbage.zer", "--speed slow", 1},
                 Case{"shortzer.zer", "", 1}, Case{"far.zer", "", 1},
                 Case{"zero.zer", "--speed fast", 1}, Case{".", "", 1}}) {
    Result r = Zerun(d, std::string("decode ") + c.file + " " + c.options);
    EXPECT_EQ(r.status, c.status) << c.file << " " << c.options << ": " << r.err;
  }
  // A playback that ends in the middle of a block (a pipe whose writer goes
  // away) ends like a file that ends.
  Sh("mkfifo " + d / "pipe.wav");
  Zerun(d, "encode 'CQ PIPE TEST DE ZR1ABC' --speed fast -o p.wav");
  std::thread writer([&] { Sh("head -c 400000 " + d / "p.wav" + " > " + d / "pipe.wav"); });
  Result r = Zerun(d, "decode pipe.wav --speed fast");
  writer.join();
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST(Cli, EmptyInputsSaySo) {
  ScratchDir d;
  WriteFile(d / "empty.wav", test::WavBytes({}));
  WriteFile(d / "short.wav", test::WavBytes(std::vector<int16_t>(1000, 5)));
  const std::string header = "ZerData 0068Tue Dec 15 18:20:42 2026" + std::string(32, ' ');
  WriteFile(d / "header.zer", header);
  WriteFile(d / "partial.zer", header + std::string(63, '\0'));
  struct Case {
    const char* args;
    const char* said;  // the last line on stderr
  };
  const Case cases[] = {
      {"empty.wav", "zerun: empty.wav : no samples to decode (fewer than one block of 1024)\n"},
      {"short.wav", "zerun: short.wav : no samples to decode (fewer than one block of 1024)\n"},
      {"header.zer",
       "zerun: header.zer : no records to decode (fewer than one record of 64 bytes)\n"},
      {"partial.zer --speed fast",
       "zerun: partial.zer : no records to decode (fewer than one record of 256 bytes)\n"},
  };
  for (const Case& c : cases) {
    Result r = Zerun(d, std::string("decode ") + c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
    const std::string said = c.said;
    ASSERT_GE(r.err.size(), said.size()) << c.args << ": " << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - said.size()), said) << c.args << ": " << r.err;
  }
}

TEST(Cli, ADamagedRecordingNeitherBreaksPlaybackNorDrivesTheTerminal) {
  // A header of 36 bytes whose date holds terminal controls and a NUL, then
  // one sample that is not a number among zeros and a few out of range.
  ScratchDir d;
  std::string f =
      std::string("ZerData 0036") + std::string("\x1b[31mRED\x07\0\b\x1b]2;x\x9c 1200 Z", 24);
  const double values[] = {std::numeric_limits<double>::quiet_NaN(), 1e45, -1e300,
                           std::numeric_limits<double>::infinity()};
  for (double v : values) f.append(reinterpret_cast<const char*>(&v), 8);
  f += std::string(64 * 40, '\0');
  WriteFile(d / "damaged.zer", f);
  for (const char* speed : {"slow", "normal", "fast"}) {
    Result r = Zerun(d, std::string("decode damaged.zer --speed ") + speed);
    EXPECT_EQ(r.status, 1) << speed << ": " << r.err;  // it holds nothing to read
    EXPECT_NE(r.err.find("zerun: nothing was decoded from"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Recorded on ?[31mRED????]2;x? 1200 Z\n"), std::string::npos) << r.err;
    for (char c : r.err) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7f)) << int(c);
  }
}

TEST(Cli, RefusalsAreClearAndWriteNothingElse) {
  ScratchDir d;
  ASSERT_EQ(Zerun(d, "encode 'OK' --speed fast -o t.wav").status, 0);
  ASSERT_EQ(Zerun(d, "decode t.wav --speed fast --record-zer fast.zer").status, 0);
  Sh("mkdir " + d / "folder");
  Sh("sox -n -r 11025 -c 2 -b 16 " + d / "stereo.wav" + " synth 0.5 sine 500");
  struct Case {
    std::string args;
    int status;
    const char* said;
  };
  const Case cases[] = {
      {"decode t.wav --speed fast --record-zer no-such-dir/r", 1,
       "Unable to open no-such-dir/r for writing: No such file or directory"},
      {"decode t.wav --speed medium", 2, "--speed: \"medium\" is not one of slow, normal, fast"},
      {"decode t.wav --center 20", 2, "--center: 20 is out of range (50 to 5000)"},
      {"decode t.wav --decoder best", 2,
       "--decoder: \"best\" is not one of native, alternate, sequence"},
      {"decode t.wav --bogus", 2, "unknown option --bogus"},
      {"decode t.wav -s fast", 2, "unknown option -s (options are written out in full"},
      {"devices --bogus", 2, "unknown option --bogus"},
      {"decode", 2, "decode takes exactly one file"},
      {"decode t.wav t.wav", 2, "decode takes exactly one file"},
      {"listen extra", 2, "listen takes no file"},
      // After the command, a command's name is a word like any other.
      {"decode listen", 1, "zerun: cannot open listen: No such file or directory"},
      // Each mistake named: no abbreviations, a value left out, a number
      // out of range or not a number, a value on a flag, options that
      // exclude each other, a required option left out.
      {"encode 'OK' -o x.wav --amp=0.1", 2, "unknown option --amp\n"},
      {"decode t.wav --speed", 2, "option --speed needs a value"},
      {"tone --frequency 6000", 2, "--frequency: 6000 is out of range (10 to 5500)"},
      {"encode 'OK' --snr loud -o x.wav", 2, "--snr: \"loud\" is not a number"},
      {"decode t.wav --turbo=banana", 2, "option --turbo takes no value"},
      {"transmit --text OK --beacon b.txt", 2, "--text excludes --beacon"},
      {"tone --seconds 1", 2, "--frequency is required"},
      {"encode '{LOOP}' -o x.wav", 2, "character 1 (\"{\", code 123) cannot be sent"},
      {"encode 'TAB\tX' -o x.wav", 2, "character 4 (code 9) cannot be sent"},
      {"encode 'OK' -o no-such-dir/x.wav", 1,
       "Unable to open no-such-dir/x.wav for writing: No such file or directory"},
      {"encode 'OK' --amplitude 0 -o x.wav", 2, "--amplitude: must be above 0"},
      {"encode 'OK' --speed slow --drift -900 -o x.wav", 2, "tone 0 would be at"},
      {"encode 'OK' --center 790 --speed fast --offset 5000 -o x.wav", 2,
       "Hz, outside 0 to 5512.5 Hz"},
      {"frobnicate", 2, "unknown command \"frobnicate\""},
      // A recording keeps the speed and range it was made with.
      {"decode fast.zer --speed normal", 2,
       "--speed normal does not match fast.zer, which was recorded at fast speed"},
      {"decode fast.zer --center 900", 2, "--center does not apply to a recording file"},
      // What a refused file was found to be, and how to convert it.
      {"decode folder", 1, "folder is a folder; give a WAV or recording file"},
      {"decode stereo.wav", 1,
       "stereo.wav is a WAV file of 11025 Hz, 2 channels, 16-bit PCM; zerun needs WAV at 11025 "
       "Hz, mono, 8-bit or 16-bit PCM. Convert it with: sox 'stereo.wav' -r 11025 -c 1 -b 16 "
       "out.wav"},
      {"encode 'OK' -o x.mp3", 2, "encode writes WAV files only: name the output FILE.wav"},
      {"encode 'OK' -o x.MP3.wav --speed fast --turbo", 0,
       "wrote x.MP3.wav: 5.2 s, 7 tones of 743 ms (Fast Turbo, 2 characters)"},
      {"encode '' -o y.wav", 0, "0 characters: idle tone only"},
      // The rig options, before any rig is opened: a serial rig is never
      // left to Hamlib's default port, the first serial port.
      {"transmit --text OK --rig 99999", 2,
       "--rig: 99999 is not a rig model that Hamlib knows (zerun rigs lists them)"},
      {"transmit --text OK --rig ic7300", 2, "--rig: \"ic7300\" is not a rig model number"},
      {"transmit --text OK --rig 3073", 2,
       "--rig 3073 (Icom IC-7300) needs --rig-port: the serial device of its CAT port"},
      {"listen --rig-port 127.0.0.1:4532", 2, "--rig-port needs --rig"},
      {"transmit --text OK --rig 2 --ptt rts", 2, "--ptt rts needs --ptt-port"},
      {"transmit --text OK --rig 2 --ptt-port p", 2, "--ptt-port needs --ptt rts or --ptt dtr"},
      {"transmit --text OK --rig 2 --rig-baud 9601", 2,
       "--rig-baud: \"9601\" is not one of 1200, 2400,"},
      {"transmit --text OK --rig 2 --ptt foot", 2,
       "--ptt: \"foot\" is not one of cat, rts, dtr, none"},
      {"rigs a b", 2, "rigs takes at most one word to look for"},
      // The picture options: each needs what it belongs to.
      {"decode t.wav --caption X", 2, "--caption needs --waterfall"},
      {"listen --caption X", 2, "--caption needs --waterfall or --grab-dir"},
      {"listen --grab-every 5", 2, "--grab-every needs --grab-dir"},
      {"listen --grab-keep 5", 2, "--grab-keep needs --grab-dir"},
      {"listen --grab-dir g --grab-keep 2.5", 2, "--grab-keep: \"2.5\" is not a whole number"},
      {"listen --grab-dir g --grab-every 0.01", 2,
       "--grab-every: 0.01 is out of range (0.05 to 120)"},
      {"decode t.wav --waterfall w.png --caption " + std::string(201, 'X'), 2,
       "--caption: the caption must have at most 200 characters"},
      {"rigs xyzzy", 1, "no rig model matches \"xyzzy\""},
  };
  for (const Case& c : cases) {
    Result r = Zerun(d, c.args);
    EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << c.args << ": " << r.err;
  }
  struct stat sb;
  EXPECT_NE(stat((d / "x.wav").c_str(), &sb), 0);
  EXPECT_NE(stat((d / "x.mp3").c_str(), &sb), 0);
  // The recording's own speed applies without --speed.
  EXPECT_EQ(Joined(Zerun(d, "decode fast.zer").out), "OK");
  // With --snr the amplitude leaves room for the noise: nothing is clipped.
  for (const char* snr : {"-30", "0", "30"}) {
    const Result r = Zerun(d, std::string("encode 'CQ' --speed fast --snr ") + snr + " -o n.wav");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.find("clipped"), std::string::npos) << snr << ": " << r.err;
  }
  // An option given twice takes the last value.
  EXPECT_EQ(Joined(Zerun(d, "decode t.wav --speed slow --speed fast").out), "OK");
  EXPECT_EQ(Zerun(d, "--version").out, "zerun 0.1.0\n");
}

// Every option does what it says or is refused, with status 2, before
// anything runs: the alternate decoder's limits, output names kept as given,
// a picture's format by its name, a recording's own speed for --speed auto,
// one rule for characters outside the alphabet, the transmitter's range of
// --shift-mult, and --play with the receive options it is hinted with.
TEST(Cli, OptionsDoWhatTheySayOrAreRefused) {
  ScratchDir d;
  ASSERT_EQ(Zerun(d, "encode 'OK' --speed fast -o t.wav").status, 0);
  ASSERT_EQ(Zerun(d, "decode t.wav --speed fast --record-zer fast.zer").status, 0);
  ASSERT_EQ(Zerun(d, "encode 'CQ TEST' --speed normal --turbo --snr -12 -o nt.wav").status, 0);
  const std::string wav = ReadFile(d / "t.wav");
  const std::string alternate =
      "zerun: --decoder alternate reads Normal speed without Turbo and has no squelch: ";
  struct Case {
    std::string args;
    int status;
    std::string said;  // on standard error (a part of it), or the decoded text for status 0
    const char* written = nullptr;  // a file the run writes
    const char* magic = "";         // its first bytes
  };
  const Case cases[] = {
      {"decode t.wav --decoder alternate --speed fast", 2, alternate + "--speed fast cannot go"},
      {"decode t.wav --decoder alternate --speed auto", 2, alternate + "--speed auto cannot go"},
      {"decode t.wav --decoder alternate --turbo", 2, alternate + "--turbo cannot go"},
      {"decode t.wav --decoder alternate --squelch", 2, alternate + "--squelch cannot go"},
      {"listen --decoder alternate --squelch", 2, alternate + "--squelch cannot go"},
      {"decode nt.wav --decoder alternate --center auto", 1,
       "--decoder alternate reads Normal speed without Turbo: the signal found is in Turbo Mode"},
      {"decode fast.zer --decoder alternate", 2,
       "--decoder alternate reads Normal speed only: fast.zer was recorded at fast speed"},
      {"--play t.wav --decoder alternate --turbo", 2, alternate + "--turbo cannot go"},
      {"--play t.wav --speed auto", 2, "--speed auto and --center auto are for zerun decode"},
      {"--play t.wav --frobnicate", 2, "--frobnicate"},
      // The form hinted where there is no display decodes on the terminal.
      {"--play t.wav --speed fast", 0, "OK"},
      {"decode fast.zer --speed auto", 0, "OK"},
      {"decode t.wav --speed fast --record-zer r.wav", 0, "OK", "r.wav", "ZerData"},
      {"decode t.wav --speed fast --waterfall w.jpg", 0, "OK", "w.jpg", "\xff\xd8\xff"},
      {"decode t.wav --speed fast --waterfall w.JPEG", 0, "OK", "w.JPEG", "\xff\xd8\xff"},
      {"decode t.wav --speed fast --waterfall w.png", 0, "OK", "w.png", "\x89PNG"},
      {"decode t.wav --waterfall w.gif", 2,
       "w.gif names no picture format: a picture is written as PNG (FILE.png) or JPEG"},
      {"listen --waterfall w", 2, "w names no picture format"},
      {"decode t.wav --record-zer t.wav", 2, "--record-zer t.wav is the file being decoded"},
      {"decode t.wav --band --log ./t.wav", 2, "--log ./t.wav is the file being decoded"},
      {"encode 'A~B' -o x.wav", 2,
       "character 2 (\"~\", code 126) cannot be sent: the alphabet is the codes 32 to 95 and "
       "lower-case letters"},
      {"encode 'A|B' -o x.wav", 2, "character 2 (\"|\", code 124) cannot be sent"},
      {"encode 'A`B' -o x.wav", 2, "character 2 (\"`\", code 96) cannot be sent"},
      {"encode 'caf\xc3\xa9' -o x.wav", 2, "character 4 (code 195) cannot be sent"},
      {"transmit --port audio --text 'CQ ~'", 2, "character 4 (\"~\", code 126) cannot be sent"},
      {"transmit --port audio --text OK --speed fast --shift-mult 49", 2,
       "--shift-mult 49 puts the outer tones outside 10 to 5500 Hz at fast speed with --center "
       "800: at most 48.9"},
      {"encode 'OK' --speed fast --shift-mult 49 -o x.wav", 2,
       "--shift-mult 49 puts the outer tones outside 10 to 5500 Hz"},
      {"encode 'OK' --shift-mult 0 -o x.wav", 2, "--shift-mult: 0 is not above 0"},
      // Slow's tone step is small: a factor beyond what Fast takes is sound.
      {"encode 'OK' --speed slow --shift-mult 200 -o s.wav", 0, "", "s.wav", "RIFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    // Whatever the test's environment, --play finds no display.
    const Result r = test::RunIn(d, "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                                        test::ZerunBinary() + " " + c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.status == 0 && c.args.rfind("encode", 0) != 0) {
      EXPECT_EQ(Joined(r.out), c.said);
    } else if (c.status != 0) {
      EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
      EXPECT_EQ(r.out, "");
    }
    if (c.written) {
      const std::string bytes = ReadFile(d / c.written);
      EXPECT_EQ(bytes.substr(0, std::strlen(c.magic)), c.magic) << c.written;
    }
  }
  // Nothing refused was written, and the input is whole.
  struct stat sb;
  for (const char* name : {"x.wav", "w.gif", "w", "r.zer"})
    EXPECT_NE(stat((d / name).c_str(), &sb), 0) << name;
  EXPECT_EQ(ReadFile(d / "t.wav"), wav);
  // What was recorded under another name plays back as a recording.
  EXPECT_EQ(Joined(Zerun(d, "decode r.wav").out), "OK");
}

// Help goes to standard output with status 0, also beside a mistake in the
// options; it names every option a command takes.
TEST(Cli, HelpListsEveryCommandAndItsOptions) {
  ScratchDir d;
  const Result top = Zerun(d, "--help");
  EXPECT_EQ(top.status, 0);
  EXPECT_NE(top.out.find("zerun (no command)  open the station window"), std::string::npos);
  EXPECT_NE(top.out.find("--play FILE"), std::string::npos);
  struct Case {
    std::string args;
    std::vector<std::string> options;  // some of the options its help must list
  };
  const Case cases[] = {
      {"decode --help",
       {"--speed slow|normal|fast|auto", "--record-zer FILE", "--waterfall FILE.png", "--band",
        "--log FILE", "--caption TEXT"}},
      {"encode -h", {"-o, --output FILE.wav", "--snr DB", "--seed N"}},
      {"listen --center 20 --help",
       {"--audio pulse|portaudio", "--waterfall FILE.png", "--trigger TEXT", "--grab-dir DIR",
        "--grab-every MINUTES", "--grab-keep N"}},
      {"tone --help", {"--frequency HZ", "--cal-ampl A"}},
      {"transmit --bogus --help", {"--port lpt1|lpt2|com1|com2|com3|audio", "--baud 9600|19200"}},
      {"devices --help", {"--audio pulse|portaudio"}},
      {"listen --help", {"--rig MODEL", "--rig-port PATH|HOST:PORT", "--ptt cat|rts|dtr|none"}},
      {"transmit --help", {"--rig MODEL", "--rig-baud N", "--ptt-port PATH"}},
  };
  for (const Case& c : cases) {
    const Result r = Zerun(d, c.args);
    EXPECT_EQ(r.status, 0) << c.args;
    EXPECT_EQ(r.err, "") << c.args;
    const std::string command = c.args.substr(0, c.args.find(' '));
    EXPECT_EQ(r.out.rfind("usage: zerun " + command + " ", 0), 0u) << r.out;
    EXPECT_NE(top.out.find("\n  " + command + " "), std::string::npos) << command;
    for (const std::string& option : c.options) {
      // The option's own line: its description follows on it or on the next.
      const size_t at = r.out.find("\n  " + option);
      ASSERT_NE(at, std::string::npos) << option << "\n" << r.out;
      EXPECT_TRUE(std::isspace(r.out[at + 3 + option.size()])) << option;
    }
  }
  // The rig models, narrowed by a word in any case.
  const Result rigs = Zerun(d, "rigs RIGCTL");
  EXPECT_EQ(rigs.status, 0);
  EXPECT_NE(rigs.out.find("\n     2  Hamlib                NET rigctl\n"), std::string::npos)
      << rigs.out;
  EXPECT_EQ(rigs.out.find("Dummy"), std::string::npos) << rigs.out;
}

// A decode that gives nothing (or noise) says what the file holds and the
// options at which it decodes, for signals at every speed, in Turbo Mode, on
// either sideband and 100 Hz off the centre, and ends with status 1; each
// hinted command, run, reads the text sent. Past a carrier that hides a
// signal from the decoder used, it names the options that read past one.
TEST(Cli, NothingDecodedSaysWhatTheFileHolds) {
  ScratchDir d;
  struct Case {
    const char* encode;
    const char* decode;
    const char* hint;  // the options it names, before --center
    double center;     // the centre it names, Hz; 0: no signal
  };
  const Case cases[] = {
      {"--speed fast --offset 100", "", "it decodes at --speed fast --center ", 900},
      {"--speed fast --lsb --offset -100", "--speed fast",
       "it decodes at --speed fast --lsb --center ", 700},
      {"--speed fast --turbo", "--speed slow", "it decodes at --speed fast --turbo --center ", 800},
      {"--speed normal --turbo --offset 100", "--speed fast",
       "it decodes at --speed normal --turbo --center ", 900},
      {"--speed normal --lsb", "--speed slow", "it decodes at --speed normal --lsb --center ", 800},
      {"--speed slow --offset 100", "", "it decodes at --speed slow --center ", 900},
      {"--speed fast --snr -15", "", "it decodes at --speed fast --center ", 800},
      {"--speed fast --snr -70", "--speed fast", "no narrow-band signal stands above the noise", 0},
      {"--speed fast --carrier 805 --carrier-level 10", "--speed fast",
       "may read with --notch or --decoder sequence", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encode);
    // A Slow call is kept short: each of its characters takes three minutes.
    const bool slow = std::strstr(c.encode, "slow") != nullptr;
    const std::string text = !c.center ? "" : slow ? "CQ TEST" : "CQ CQ DE ZR1ABC K";
    ASSERT_EQ(Zerun(d, "encode '" + text + "' --snr -12 -o h.wav " + c.encode).status, 0);
    const Result r = Zerun(d, std::string("decode h.wav ") + c.decode);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("was decoded from"), std::string::npos) << r.err;
    const size_t at = r.err.find(c.hint);
    ASSERT_NE(at, std::string::npos) << r.err;
    if (c.center == 0) continue;
    const double center = std::atof(r.err.c_str() + at + std::strlen(c.hint));
    // Within a tenth of a tone step.
    const double tolerance =
        std::strstr(c.encode, "fast") ? 0.3 : (std::strstr(c.encode, "normal") ? 0.04 : 0.005);
    EXPECT_NEAR(center, c.center, tolerance) << r.err;
    // The hinted command reads what was sent, and says nothing more.
    const size_t from = at + std::strlen("it decodes at ");
    const std::string options = r.err.substr(from, r.err.find(" (", from) - from);
    const Result again = Zerun(d, "decode h.wav " + options);
    EXPECT_EQ(again.status, 0) << options << "\n" << again.err;
    EXPECT_NE(Joined(again.out).find(text), std::string::npos) << options << "\n" << again.out;
    EXPECT_EQ(again.err.find("was decoded"), std::string::npos) << again.err;
  }
}

// Text that is read is text, however short or full of signs: no "next to
// nothing" line after it, and status 0.
TEST(Cli, ShortOrOddTextIsText) {
  ScratchDir d;
  struct Case {
    const char* text;
    const char* encode;
    const char* decode;
  };
  const Case cases[] = {
      {"CQ K", "--speed normal", ""},
      {"A^B", "--speed fast", "--speed fast"},
      {"CQ <A&B> 'X' \"Q\" DE ZR1ABC K", "--speed fast --snr -13", "--speed fast"},
      {"CQ TEST", "--speed fast", "--speed fast"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string quoted = "'";
    for (char ch : std::string(c.text))
      quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    ASSERT_EQ(Zerun(d, "encode " + quoted + "' -o t.wav " + c.encode).status, 0);
    const Result r = Zerun(d, std::string("decode t.wav ") + c.decode);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(Joined(r.out).find(c.text), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
  }
}

TEST(Cli, TheCaptureLogFollowsTheTrigger) {
  ScratchDir d;
  ASSERT_EQ(Zerun(d, "encode 'CQ CQ DE ZERUN' --speed fast -o t.wav").status, 0);
  Result r = Zerun(d, "decode t.wav --speed fast --trigger 'cq de'");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string log = ReadFile(d / "Zerun.log");
  EXPECT_NE(log.find("*** Zerun Capture triggered on "), std::string::npos) << log;
  EXPECT_NE(log.find(" by CQ DE\n\nCQ DE ZERUN"), std::string::npos) << log;
}

}  // namespace
}  // namespace zerun
