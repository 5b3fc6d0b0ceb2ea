// WAV and recording files, the input buffers, the file reader and the
// re-queue thread with its level meter and WAV recording.
#include <gtest/gtest.h>
#include <portaudio.h>
#include <pulse/def.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <regex>
#include <thread>

#include "core/dsp.h"
#include "core/station_state.h"
#include "core/window_thread.h"
#include "io/file_reader.h"
#include "io/input_buffers.h"
#include "io/portaudio_sound.h"
#include "io/pulse_sound.h"
#include "io/requeue.h"
#include "io/sound_devices.h"
#include "io/wav_file.h"
#include "io/zer_file.h"
#include "test_support.h"
#include "tx/audio_out.h"

namespace zerun {
namespace {

using test::FileSizeLimit;
using test::Le32;
using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

// Files as another program writes them.
void Sox(const std::string& args) {
  const std::string cmd = "sox -q -D " + args + " 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// ---- WAV reader ----

TEST(WavReader, OpensOrRefusesFilesOfOtherPrograms) {
  ScratchDir d;
  const std::string tone = "synth 0.5 sine 800";
  Sox("-n -r 11025 -b 16 -c 1 " + d / "mono16.wav " + tone);
  Sox("-n -r 11025 -b 8 -e unsigned-integer -c 1 " + d / "mono8.wav " + tone);
  Sox("-n -r 11025 -b 8 -e unsigned-integer -c 2 " + d / "stereo8.wav " + tone);
  Sox("-n -r 11025 -e mu-law -c 1 " + d / "mulaw.wav " + tone);  // 18-byte format chunk, fact chunk
  Sox("-n -r 22050 -b 16 -c 1 " + d / "rate22050.wav " + tone);
  Sox("-n -r 11025 -b 16 -c 2 " + d / "stereo16.wav " + tone);

  const std::string mono = ReadFile(d / "mono16.wav");
  // The same samples behind an 18-byte format chunk and a LIST chunk.
  std::string longFmt = mono.substr(0, 16) + test::Le32Bytes(18) + mono.substr(20, 16) +
                        std::string(2, '\0') + "LIST" + test::Le32Bytes(10) + "INFOabcdef" +
                        mono.substr(36);
  WriteFile(d / "fmt18list.wav", longFmt);
  WriteFile(d / "truncated.wav", mono.substr(0, 20));
  std::string noData = mono.substr(0, 36) + "LIST" + test::Le32Bytes(4) + "INFO";
  WriteFile(d / "nodata.wav", noData);
  WriteFile(d / "pastend.wav", mono.substr(0, 36) + "LIST" + test::Le32Bytes(0x7ffffff0) + "INFO");
  std::string rifx = mono;
  rifx[3] = 'X';
  WriteFile(d / "rifx.wav", rifx);
  WriteFile(d / "garbage.wav",
            std::string("\x7f\x45LF garbage that is no wave file at all........"));
  // Chunks of odd size are followed by a pad byte.
  WriteFile(d / "oddchunk.wav", mono.substr(0, 36) + "LIST" + test::Le32Bytes(5) + "INFOa" +
                                    std::string(1, '\0') + mono.substr(36));
  // A format chunk of 65552 bytes: its size does not fit in 16 bits.
  WriteFile(d / "bigfmt.wav", mono.substr(0, 16) + test::Le32Bytes(65552) + mono.substr(20, 16) +
                                  std::string(65536, '\0') + mono.substr(36));
  // Extensible format chunks: PCM plays, floating point does not.
  auto extensible = [&](uint8_t subFormat) {
    std::string ext = std::string("\x16\x00\x10\x00", 4) + test::Le32Bytes(4);
    ext += std::string(1, static_cast<char>(subFormat)) +
           std::string("\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 15);
    return mono.substr(0, 16) + test::Le32Bytes(40) + "\xFE\xFF" + mono.substr(22, 14) + ext +
           mono.substr(36);
  };
  WriteFile(d / "extpcm.wav", extensible(1));
  WriteFile(d / "extfloat.wav", extensible(3));

  struct Case {
    const char* file;
    const char* message;  // empty: opens
    bool is8bit;
  };
  const Case cases[] = {
      {"mono16.wav", "", false},
      {"mono8.wav", "", true},
      {"stereo8.wav", "", false},  // block align 2: taken as 16-bit mono
      {"mulaw.wav", "%s : Unsupported sample format", false},
      {"extfloat.wav", "%s : Unsupported sample format", false},
      {"fmt18list.wav", "", false},
      {"oddchunk.wav", "", false},
      {"bigfmt.wav", "", false},
      {"extpcm.wav", "", false},
      {"rifx.wav", "", false},
      {"rate22050.wav", "%s : Unsupported sample rate (must be 11025)", false},
      {"stereo16.wav", "%s : Unsupported sample format", false},
      {"truncated.wav", "%s : File in unsupported format", false},
      {"nodata.wav", "%s : File in unsupported format", false},
      {"pastend.wav", "%s : File in unsupported format", false},
      {"garbage.wav", "%s : File in unsupported format", false},
      {"missing.wav", "%s : File not found", false},
  };
  for (const Case& c : cases) {
    WavReader r;
    std::string message;
    const std::string path = d / c.file;
    const int rc = r.WavOpenRead(path, &message);
    if (*c.message == '\0') {
      EXPECT_EQ(rc, 0) << c.file << ": " << message;
      EXPECT_EQ(r.Is8Bit(), c.is8bit) << c.file;
    } else {
      EXPECT_EQ(rc, 1) << c.file;
      EXPECT_EQ(message, WavMessage(c.message, path)) << c.file;
      EXPECT_FALSE(r.IsOpen());
    }
  }

  // The files with extra chunks or longer format chunks play the samples sox
  // wrote, from the first.
  for (const char* f : {"fmt18list.wav", "oddchunk.wav", "bigfmt.wav", "extpcm.wav"}) {
    WavReader plain, patched;
    std::string m;
    ASSERT_EQ(plain.WavOpenRead(d / "mono16.wav", &m), 0);
    ASSERT_EQ(patched.WavOpenRead(d / f, &m), 0) << f;
    std::vector<int16_t> a(512), b(512);
    ASSERT_TRUE(plain.ReadBlock(a.data(), 512));
    ASSERT_TRUE(patched.ReadBlock(b.data(), 512)) << f;
    EXPECT_EQ(a, b) << f;
  }
}

TEST(WavReader, MessagesAreCutToTheirBuffer) {
  const std::string longPath(400, 'p');
  EXPECT_EQ(WavMessage("%s : File not found", longPath).size(), 255u);
}

TEST(WavReader, WholeBlocksOnlyAndEightBitWidening) {
  ScratchDir d;
  // 16-bit: 3 whole blocks and 100 samples more.
  std::vector<int16_t> s(3 * 512 + 100);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(i * 7 - 3000);
  WriteFile(d / "a.wav", test::WavBytes(s));
  WavReader r;
  std::string m;
  ASSERT_EQ(r.WavOpenRead(d / "a.wav", &m), 0);
  std::vector<int16_t> block(2048);
  for (int k = 0; k < 3; ++k) {
    ASSERT_TRUE(r.ReadBlock(block.data(), 512)) << k;
    EXPECT_EQ(block[5], s[k * 512 + 5]);
  }
  EXPECT_FALSE(r.ReadBlock(block.data(), 512));
  EXPECT_FALSE(r.IsOpen());

  // 8-bit: bytes 0, 128 and 255 become -32640, 0 and 32385; a Slow block
  // fills the whole 4096-byte block.
  std::string bytes(2048, '\x80');
  bytes[0] = '\0';
  bytes[1] = '\x80';
  bytes[2] = '\xff';
  bytes[2047] = '\xff';
  std::string h = test::WavBytes({}, 1);
  h = h.substr(0, 40) + test::Le32Bytes(2048) + bytes;
  WriteFile(d / "b.wav", h);
  ASSERT_EQ(r.WavOpenRead(d / "b.wav", &m), 0);
  ASSERT_TRUE(r.Is8Bit());
  ASSERT_TRUE(r.ReadBlock(block.data(), 2048));
  EXPECT_EQ(block[0], -32640);
  EXPECT_EQ(block[1], 0);
  EXPECT_EQ(block[2], 32385);
  EXPECT_EQ(block[1000], 0);
  EXPECT_EQ(block[2047], 32385);
}

TEST(WavReader, StopsAtTheDeclaredEndOfTheData) {
  ScratchDir d;
  std::vector<int16_t> s(1024, 1000);
  // A chunk after the samples is not played as sound.
  WriteFile(d / "tail.wav",
            test::WavBytes(s) + "LIST" + test::Le32Bytes(4000) + std::string(4000, 'x'));
  WavReader r;
  std::string m;
  ASSERT_EQ(r.WavOpenRead(d / "tail.wav", &m), 0);
  std::vector<int16_t> block(512);
  EXPECT_TRUE(r.ReadBlock(block.data(), 512));
  EXPECT_TRUE(r.ReadBlock(block.data(), 512));
  EXPECT_FALSE(r.ReadBlock(block.data(), 512));
  // A recording never closed says 0 and plays to the end of the file.
  std::string open = test::WavBytes(s);
  open.replace(40, 4, test::Le32Bytes(0));
  WriteFile(d / "unclosed.wav", open);
  ASSERT_EQ(r.WavOpenRead(d / "unclosed.wav", &m), 0);
  EXPECT_TRUE(r.ReadBlock(block.data(), 512));
  EXPECT_TRUE(r.ReadBlock(block.data(), 512));
  EXPECT_FALSE(r.ReadBlock(block.data(), 512));
}

// ---- WAV writer ----

TEST(WavWriter, HeaderAndSizes) {
  ScratchDir d;
  WavWriter w;
  w.WavClose();  // nothing named: nothing happens
  w.SetFileName(d / "empty.wav");
  ASSERT_TRUE(w.WavOpenWrite());
  EXPECT_EQ(ReadFile(d / "empty.wav").size(), 44u);
  EXPECT_TRUE(w.WavClose());
  std::string f = ReadFile(d / "empty.wav");
  ASSERT_EQ(f.size(), 44u);
  EXPECT_EQ(f.substr(0, 4), "RIFF");
  EXPECT_EQ(Le32(f, 4), 36u);
  EXPECT_EQ(f.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(Le32(f, 16), 16u);
  EXPECT_EQ(Le32(f, 20), 0x00010001u);  // PCM, mono
  EXPECT_EQ(Le32(f, 24), 11025u);
  EXPECT_EQ(Le32(f, 28), 22050u);
  EXPECT_EQ(Le32(f, 32), 0x00100002u);  // block align 2, 16 bits
  EXPECT_EQ(f.substr(36, 4), "data");
  EXPECT_EQ(Le32(f, 40), 0u);
  EXPECT_EQ(w.FileName(), "");

  w.SetFileName(d / "three.wav");
  ASSERT_TRUE(w.WavOpenWrite());
  std::vector<int16_t> block(1024, 1234);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(w.WavWriteBlock(block.data(), 2048));
  w.WavClose();
  f = ReadFile(d / "three.wav");
  EXPECT_EQ(f.size(), 44u + 3 * 2048);
  EXPECT_EQ(Le32(f, 4), 36u + 3 * 2048);
  EXPECT_EQ(Le32(f, 40), 3u * 2048);
  EXPECT_FALSE(w.WavWriteBlock(block.data(), 2048));  // closed: nothing written

  w.SetFileName(d / "no-such-folder/x.wav");
  EXPECT_FALSE(w.WavOpenWrite());
}

TEST(WavWriter, SizesAreWrittenWhileRecording) {
  // A recording that is never closed (a crash, a power loss) tells other
  // programs what it holds: the first block at once, later ones within a
  // second.
  ScratchDir d;
  WavWriter w;
  w.SetFileName(d / "open.wav");
  ASSERT_TRUE(w.WavOpenWrite());
  std::vector<int16_t> block(1024, 7);
  ASSERT_TRUE(w.WavWriteBlock(block.data(), 2048));
  std::string f = ReadFile(d / "open.wav");
  EXPECT_EQ(Le32(f, 40), 2048u);
  EXPECT_EQ(Le32(f, 4), 36u + 2048);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  ASSERT_TRUE(w.WavWriteBlock(block.data(), 2048));
  ASSERT_TRUE(w.WavWriteBlock(block.data(), 2048));
  f = ReadFile(d / "open.wav");
  EXPECT_GE(Le32(f, 40), 2u * 2048);
  EXPECT_EQ(Le32(f, 4), Le32(f, 40) + 36);
  w.WavClose();
  EXPECT_EQ(Le32(ReadFile(d / "open.wav"), 40), 3u * 2048);
}

TEST(WavWriter, AFullDiskFailsTheBlockAndKeepsTheFileConsistent) {
  ScratchDir d;
  WavWriter w;
  w.SetFileName(d / "full.wav");
  ASSERT_TRUE(w.WavOpenWrite());
  std::vector<int16_t> block(1024, 99);
  {
    FileSizeLimit limit(44 + 2 * 2048 + 100);
    EXPECT_TRUE(w.WavWriteBlock(block.data(), 2048));
    EXPECT_TRUE(w.WavWriteBlock(block.data(), 2048));
    EXPECT_FALSE(w.WavWriteBlock(block.data(), 2048));
  }
  w.WavClose();
  const std::string f = ReadFile(d / "full.wav");
  EXPECT_EQ(f.size(), 44u + 2 * 2048);
  EXPECT_EQ(Le32(f, 40), 2u * 2048);
  EXPECT_EQ(Le32(f, 4), 36u + 2 * 2048);
}

// ---- recording files ----

void SetNormal(StationState& st) {
  st.DecimFactor = 256;
  st.BlockLen = 1024;
  st.DecimBlockLen = 4;
  st.SetSpeedParameters();
}

TEST(ZerFile, SegmentsAndTheirHeaders) {
  ScratchDir d;
  StationState st;
  SetNormal(st);
  st.RxCenterHz = 500 + 128 * st.BinWidthHz;
  st.SetDisplayRange();
  ZerFile z;
  z.SetDisplayLowHz(st.DisplayLowHz);
  z.SetDecimFactor(st.DecimFactor);
  z.SetFileName(d / "rec.zer");
  ASSERT_TRUE(z.ZerOpenWrite());
  Complex rec[4] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
  z.ZerWriteBlock(rec, 64);  // not recording: nothing
  z.SetRecording(true);
  for (int i = 0; i < 5; ++i) z.ZerWriteBlock(rec, 64);
  z.StartSegment();  // a retune: a new segment
  z.ZerWriteBlock(rec, 64);
  z.ZerClose();
  EXPECT_EQ(z.FileName(), "");

  const std::string f = ReadFile(d / "rec.zer");
  ASSERT_EQ(f.size(), 68u + 5 * 64 + 68 + 64);
  const std::regex header(
      "ZerData 0068[A-Z][a-z]{2} [A-Z][a-z]{2} [ 1-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] "
      "[0-9]{4}500\\.0[0-9]{11}43\\.0664062500000");
  EXPECT_TRUE(std::regex_match(f.substr(0, 68), header)) << f.substr(0, 68);
  EXPECT_EQ(f.substr(68 + 320, 8), "ZerData ");
  double first[2];
  std::memcpy(first, f.data() + 68, 16);
  EXPECT_EQ(first[0], 1.0);
  EXPECT_EQ(first[1], 2.0);
  EXPECT_EQ(ZerHeaderText(500.0f, 11025, 2048).substr(52), "5.38330078125000");
  EXPECT_EQ(ZerHeaderText(500.0f, 11025, 32).substr(52), "344.531250000000");
}

// Plays a recording file with records of `bytes` bytes; returns the first
// double of every record read.
std::vector<double> Play(const std::string& path, int bytes) {
  ZerFile z;
  z.SetFileName(path);
  std::string on;
  std::vector<double> firsts;
  if (!z.ZerOpenRead(&on)) return {-1};
  z.SetPlaying(true);
  std::vector<char> buf(static_cast<size_t>(bytes));
  while (z.ZerReadBlock(buf.data(), bytes)) {
    double v;
    std::memcpy(&v, buf.data(), 8);
    firsts.push_back(v);
  }
  EXPECT_FALSE(z.Playing());
  EXPECT_TRUE(z.Ended());
  return firsts;
}

std::string Records(int count, int perRecord, double start) {
  std::string s;
  for (int r = 0; r < count; ++r) {
    for (int k = 0; k < perRecord * 2; ++k) {
      const double v = start + r + k * 0.001;
      s.append(reinterpret_cast<const char*>(&v), 8);
    }
  }
  return s;
}

TEST(ZerFile, PlaybackSkipsSegmentHeadersAtEveryRecordSize) {
  ScratchDir d;
  const std::string h = ZerHeaderText(500.0f, 11025, 256);
  for (int perRecord : {1, 4, 16}) {
    const std::string path = d / "seg.zer";
    WriteFile(path, h + Records(3, perRecord, 10) + h + Records(2, perRecord, 20));
    EXPECT_EQ(Play(path, perRecord * 16), (std::vector<double>{10, 11, 12, 20, 21})) << perRecord;
  }
  // A header alone plays nothing and ends playback at once.
  WriteFile(d / "only.zer", h);
  EXPECT_TRUE(Play(d / "only.zer", 64).empty());
  // A length field of 0100 puts the first record 100 bytes in.
  std::string h100 = h;
  h100.replace(8, 4, "0100");
  WriteFile(d / "len100.zer", h100 + std::string(32, '\0') + Records(2, 4, 5));
  EXPECT_EQ(Play(d / "len100.zer", 64), (std::vector<double>{5, 6}));
  // A length pointing past the end of the file plays nothing.
  std::string far = h;
  far.replace(8, 4, "9999");
  WriteFile(d / "far.zer", far + Records(2, 4, 5));
  EXPECT_TRUE(Play(d / "far.zer", 64).empty());
  // A partial last record is not played.
  WriteFile(d / "partial.zer", h + Records(2, 4, 1) + std::string(30, '\0'));
  EXPECT_EQ(Play(d / "partial.zer", 64), (std::vector<double>{1, 2}));
}

TEST(ZerFile, RefusesFilesThatAreNotRecordings) {
  ScratchDir d;
  WriteFile(d / "short.zer", "ZerData 0068Mon");
  WriteFile(d / "wrong.zer", std::string(80, 'Z'));
  for (const char* f : {"short.zer", "wrong.zer", "missing.zer"}) {
    ZerFile z;
    z.SetFileName(d / f);
    std::string on;
    EXPECT_FALSE(z.ZerOpenRead(&on)) << f;
  }
  const std::string h = ZerHeaderText(500.0f, 11025, 256);
  WriteFile(d / "ok.zer", h);
  ZerFile z;
  z.SetFileName(d / "ok.zer");
  std::string on;
  ASSERT_TRUE(z.ZerOpenRead(&on));
  EXPECT_EQ(on, "Recorded on " + h.substr(12, 24));
}

TEST(ZerFile, TheDateNeverCarriesControlBytes) {
  // Whatever the header holds where the date belongs, the text shown is
  // printable ASCII of the same length: a file cannot drive a terminal.
  ScratchDir d;
  struct Case {
    std::string date;  // 24 bytes
    std::string shown;
  };
  const Case cases[] = {
      {"Tue Dec 15 18:20:42 2026", "Tue Dec 15 18:20:42 2026"},
      {"\x1b[2J\x1b]0;own\x07 \b\b\bx\ty\rz\n\x7f\x9b", "?[2J?]0;own? ???x?y?z???"},
      {std::string("Tue\0Dec 15 18:20:42 2026", 24), "Tue?Dec 15 18:20:42 2026"},
      {std::string(24, '\xff'), std::string(24, '?')},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.date.size(), 24u);
    WriteFile(d / "d.zer", "ZerData 0068" + c.date + std::string(32, ' '));
    ZerFile z;
    z.SetFileName(d / "d.zer");
    std::string on;
    ASSERT_TRUE(z.ZerOpenRead(&on));
    EXPECT_EQ(on, "Recorded on " + c.shown);
  }
}

TEST(ZerFile, DamagedSamplesReadAsNumbersInRange) {
  // A flipped exponent bit or a misplaced header gives any bit pattern where
  // a sample belongs; what playback hands on is always a finite number no
  // larger than the limit.
  ScratchDir d;
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double stored, read;
  };
  const Case cases[] = {
      {nan, 0.0},
      {-nan, 0.0},
      {inf, 0.0},
      {-inf, 0.0},
      {1e45, kZerSampleLimit},
      {-1e300, -kZerSampleLimit},
      {kZerSampleLimit, kZerSampleLimit},
      {-12345.678, -12345.678},
      {5e-324, 5e-324},
  };
  std::string records;
  for (const Case& c : cases) {
    for (int k = 0; k < 8; ++k) {  // one record of 4 complex samples each
      const double v = k == 3 ? c.stored : 1.0;
      records.append(reinterpret_cast<const char*>(&v), 8);
    }
  }
  WriteFile(d / "bad.zer", ZerHeaderText(500.0f, 11025, 256) + records);
  ZerFile z;
  z.SetFileName(d / "bad.zer");
  std::string on;
  ASSERT_TRUE(z.ZerOpenRead(&on));
  z.SetPlaying(true);
  for (const Case& c : cases) {
    double rec[8];
    ASSERT_TRUE(z.ZerReadBlock(rec, sizeof rec));
    EXPECT_EQ(rec[3], c.read) << c.stored;
    EXPECT_EQ(rec[2], 1.0);
  }
}

// ---- level meter ----

TEST(LevelMeter, SmoothsThePeakOfEachBlock) {
  LevelMeter meter;
  std::vector<int16_t> full(512, 0), silent(512, 0);
  full[100] = 32767;
  std::vector<int> positions;
  std::vector<bool> red;
  for (int i = 0; i < 4; ++i) {
    auto r = meter.Step(full.data(), 512);
    positions.push_back(r.position);
    red.push_back(r.colour == kLevelRed);
  }
  EXPECT_EQ(positions, (std::vector<int>{511, 693, 792, 854}));
  EXPECT_EQ(red, (std::vector<bool>{false, false, false, true}));

  for (int i = 0; i < 100; ++i) meter.Step(full.data(), 512);  // the average settles at full scale
  ASSERT_NEAR(meter.Average(), 32767.0f, 0.01f);
  positions.clear();
  red.clear();
  for (int i = 0; i < 4; ++i) {
    auto r = meter.Step(silent.data(), 512);
    positions.push_back(r.position);
    red.push_back(r.colour == kLevelRed);
  }
  EXPECT_EQ(positions, (std::vector<int>{889, 782, 680, 585}));
  EXPECT_EQ(red, (std::vector<bool>{true, false, false, false}));

  // Only the largest sample counts: an all-negative block reads as its
  // least negative sample.
  std::vector<int16_t> negative(512, -30000);
  negative[7] = -5;
  meter.Step(negative.data(), 512);
  EXPECT_EQ(meter.Peak(), 5.0f);
}

// ---- input buffers, file reader, re-queue thread ----

TEST(InputBuffers, EveryBlockReachesBothConsumersOnceAndInOrder) {
  InputBuffers b;
  b.Reset(4);
  std::vector<int> order, processed;
  for (int k = 0; k < 40; ++k) {
    const int i = b.Acquire();
    ASSERT_GE(i, 0);
    for (int s = 0; s < 4; ++s) b.Data(i)[s] = static_cast<int16_t>(k);
    b.Complete(i);
    if (k % 3 == 2) {  // the re-queue thread falls behind, then catches up
      for (int j = b.PopCompleted(); j >= 0; j = b.PopCompleted()) {
        order.push_back(b.Data(j)[0]);
        b.Release(j);
      }
    }
    if (k % 5 == 4) {  // processing takes blocks in bursts
      while (const int16_t* p = b.TakeNext()) processed.push_back(p[3]);
    }
  }
  while (const int16_t* p = b.TakeNext()) processed.push_back(p[3]);
  for (int j = b.PopCompleted(); j >= 0; j = b.PopCompleted()) {
    order.push_back(b.Data(j)[0]);
    b.Release(j);
  }
  ASSERT_EQ(order.size(), 40u);
  ASSERT_EQ(processed.size(), 40u);
  for (int k = 0; k < 40; ++k) {
    EXPECT_EQ(order[k], k);
    EXPECT_EQ(processed[k], k);
  }
  EXPECT_EQ(b.Dropped(), 0u);
  // A processing thread sixteen blocks behind drops the next one.
  for (int k = 0; k < 17; ++k) {
    const int i = b.Acquire();
    b.Complete(i);
    b.Release(b.PopCompleted());
  }
  EXPECT_EQ(b.Dropped(), 1u);
  // Sixteen at most are out at once.
  for (int k = 0; k < 16; ++k) EXPECT_GE(b.Acquire(), 0);
  EXPECT_EQ(b.Acquire(), -1);
}

struct ReQueueRig {
  ReQueueRig() {
    input.Reset(1024);
    requeue = std::make_unique<TReQueBuffer>(
        window, view, input, wav,
        RequeueEvents{st.InDoneEvent, st.OutDoneEvent, st.ReQueStopEvent});
    requeue->SetReceiving(true);
  }
  ~ReQueueRig() { requeue->Stop(); }
  // Hands blocks over as sound input does, then lets every one come back.
  void HandOver(int blocks, int16_t value) {
    for (int k = 0; k < blocks; ++k) {
      int i;
      while ((i = input.Acquire()) < 0) input.WaitAllReturned();
      std::fill(input.Data(i), input.Data(i) + 1024, value);
      input.Complete(i);
      st.InDoneEvent.Set();
    }
    input.WaitAllReturned();
    window.ProcessPending();
  }
  WindowThread window;
  StationState st;
  test::RecorderView view;
  InputBuffers input;
  WavWriter wav;
  std::unique_ptr<TReQueBuffer> requeue;
};

TEST(ReQueueThread, RecordsEveryBlockAndMetersTheLevel) {
  ScratchDir d;
  ReQueueRig rig;
  rig.wav.SetFileName(d / "rec.wav");
  ASSERT_TRUE(rig.wav.WavOpenWrite());
  rig.wav.SetRecording(true);
  rig.HandOver(50, 32767);
  EXPECT_GE(rig.view.level, 999);  // the smoothed peak nears full scale
  EXPECT_EQ(rig.view.levelColour, kLevelRed);
  rig.wav.SetRecording(false);
  rig.HandOver(5, 0);  // paused: not recorded
  rig.wav.WavClose();
  const std::string f = ReadFile(d / "rec.wav");
  EXPECT_EQ(Le32(f, 40), 50u * 2048);
  EXPECT_EQ(f.size(), 44u + 50 * 2048);
}

TEST(ReQueueThread, AWriteErrorStopsRecordingWithOneMessage) {
  ScratchDir d;
  ReQueueRig rig;
  rig.wav.SetFileName(d / "rec.wav");
  ASSERT_TRUE(rig.wav.WavOpenWrite());
  rig.wav.SetRecording(true);
  rig.view.wavLed = true;
  {
    FileSizeLimit limit(44 + 3 * 2048);
    rig.HandOver(10, 1000);
  }
  ASSERT_EQ(rig.view.warnings.size(), 1u);
  EXPECT_EQ(rig.view.warnings[0], "Errors occurred while writing WAV file" + std::string(21, ' ') +
                                      "\n WAV recording has been shut down");
  EXPECT_FALSE(rig.wav.Recording());
  EXPECT_EQ(rig.wav.FileName(), "");
  EXPECT_FALSE(rig.view.wavLed);
  const std::string f = ReadFile(d / "rec.wav");
  EXPECT_EQ(Le32(f, 40), 3u * 2048);  // closed with the sizes of what was written
  EXPECT_EQ(f.size(), 44u + 3 * 2048);
  EXPECT_GT(rig.view.level, 0);  // the meter went on
}

TEST(FileReader, HandsOverOneBlockPerRequestThenSetsEndOfInput) {
  ScratchDir d;
  std::vector<int16_t> s(5 * 512 + 17);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(i / 512);
  WriteFile(d / "in.wav", test::WavBytes(s));
  WindowThread window;
  StationState st;
  WavReader reader;
  std::string m;
  ASSERT_EQ(reader.WavOpenRead(d / "in.wav", &m), 0);
  InputBuffers input;
  input.Reset(512);
  TGetBuffer thread(window, reader, input, HandOffEvents{st.InDoneEvent, st.BlockReadyEvent},
                    st.FileReadEvent, st.FileStopEvent);
  std::vector<int> seen;
  // Either a block or the end of the file (which sets no event) for each
  // request, within a minute in all.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  bool late = false;
  while (!late) {
    st.FileReadEvent.Set();
    bool block = false;
    while (!(block = WaitForAny({&st.BlockReadyEvent}, std::chrono::steady_clock::now() +
                                                           std::chrono::milliseconds(20)) == 0) &&
           !thread.Ended() && !late)
      late = std::chrono::steady_clock::now() > deadline;
    if (!block) break;
    seen.push_back(input.TakeNext()[0]);
    const int i = input.PopCompleted();
    EXPECT_GE(i, 0);
    if (i < 0) break;
    input.Release(i);
  }
  st.FileStopEvent.Set();
  thread.WaitFor();
  EXPECT_FALSE(late) << "neither a block nor the end of the file came";
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_FALSE(reader.IsOpen());
}

}  // namespace
}  // namespace zerun

namespace zerun {
namespace {

// The output's buffer scheme without a device: what the callback plays,
// when it signals the re-queue thread, and the tone it refills with.
TEST(IqOutput, SilentStartThenTheToneInQuadrature) {
  ReQueueRig rig;
  rig.requeue->Stop();  // this test answers the output's signals itself
  auto nco = std::make_shared<Nco>(std::make_shared<CosTable>());
  IqSynthesizer synth(nco);
  synth.SetToneHz(800.0f);
  synth.SetCalibration(0.0f, 1.05f);
  PortAudioOutput out(rig.st.OutDoneEvent, *rig.requeue,
                      [&](int16_t* f, int n) { synth.Refill(f, n); });
  out.QueueSilentBuffers();
  std::array<int16_t, 512> buf{};
  std::vector<bool> signalled;
  for (int i = 0; i < 16; ++i) {
    out.Play(buf.data(), 256);
    for (int16_t v : buf) ASSERT_EQ(v, 0) << "buffer " << i << " of the silent start";
    signalled.push_back(rig.st.OutDoneEvent.TryTake());
    if (i == 8) out.WriteRefilledBuffers();  // the re-queue thread's answer to the ninth
  }
  EXPECT_EQ(signalled, (std::vector<bool>{false, false, false, false, false, false, false, false,
                                          true, true, true, true, true, true, true, true}));
  // Then the refilled buffers: I = 24576 cos theta, Q = 24576 CalAmpl sin theta.
  int peakQ = 0;
  for (int b = 0; b < 9; ++b) {
    out.Play(buf.data(), 256);
    for (int k = 0; k < 256; ++k) {
      const double th = 2 * M_PI * 800.0 * (b * 256 + k) / 11025.0;
      EXPECT_NEAR(buf[2 * k], 24576 * std::cos(th), 2.0);
      EXPECT_NEAR(buf[2 * k + 1], 24576 * 1.05 * std::sin(th), 2.0);
      peakQ = std::max(peakQ, std::abs(static_cast<int>(buf[2 * k + 1])));
    }
  }
  EXPECT_LE(peakQ, 25805);  // 24576 x 1.05, not clipped
  EXPECT_GE(peakQ, 25800);
  EXPECT_EQ(out.Underruns(), 0u);
  // Nothing queued any more: silence, counted as underruns.
  for (int i = 0; i < 10; ++i) out.Play(buf.data(), 256);
  EXPECT_GT(out.Underruns(), 0u);
}

}  // namespace
}  // namespace zerun

namespace zerun {
namespace {

TEST(SoundDevices, OpenFailuresSpeakTheStationsMessages) {
  struct Case {
    int error;
    const char* input;
    const char* output;
  };
  const std::string busyOut =
      "Windows reports that your SoundCard is already in use by another program\r" +
      std::string(18, ' ') + "Please check if you did set fullduplex ON";
  const Case cases[] = {
      {paInvalidDevice, "Bad SoundCard Device", "Bad SoundCard Device"},
      {paDeviceUnavailable,
       "Windows reports that your SoundCard is already in use by another program", busyOut.c_str()},
      {paHostApiNotFound, "No SoundCard driver!", "No SoundCard driver!"},
      {paInsufficientMemory, "Not Enough Memory for SoundCard", "Not enough memory for SoundCard"},
      {paInvalidSampleRate, "Your SoundCard does not support this Wave Format",
       "Your SoundCard does not Support this Wave Format"},
      {paSampleFormatNotSupported, "Your SoundCard does not support this Wave Format",
       "Your SoundCard does not Support this Wave Format"},
      {paInvalidChannelCount, "Your SoundCard does not support this Wave Format",
       "Your SoundCard does not Support this Wave Format"},
      {paUnanticipatedHostError, "Unspecified error in SoundStartIn, error code -9999",
       "Unspecified error in SoundStartOut, error code -9999"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OpenFailureMessage(AudioDirection::kInput, c.error), c.input) << c.error;
    EXPECT_EQ(OpenFailureMessage(AudioDirection::kOutput, c.error), c.output) << c.error;
  }
}

}  // namespace
}  // namespace zerun

namespace zerun {
namespace {

TEST(SoundDevices, TheServersRefusalsSpeakTheSameMessages) {
  const struct {
    int error;
    OpenFailure why;
  } cases[] = {
      {PA_ERR_NOENTITY, OpenFailure::kBadDevice},
      {PA_ERR_BUSY, OpenFailure::kBusy},
      {PA_ERR_CONNECTIONREFUSED, OpenFailure::kNoDriver},
      {PA_ERR_CONNECTIONTERMINATED, OpenFailure::kNoDriver},
      {PA_ERR_NOTSUPPORTED, OpenFailure::kFormat},
      {PA_ERR_INVALID, OpenFailure::kFormat},
      {PA_ERR_ACCESS, OpenFailure::kOther},
  };
  for (const auto& c : cases) EXPECT_EQ(PulseOpenFailure(c.error), c.why) << c.error;
  // The same texts whichever back end refused.
  EXPECT_EQ(OpenFailureText(AudioDirection::kInput, PulseOpenFailure(PA_ERR_NOTSUPPORTED), 0),
            OpenFailureMessage(AudioDirection::kInput, paSampleFormatNotSupported));
  EXPECT_EQ(OpenFailureText(AudioDirection::kOutput, PulseOpenFailure(PA_ERR_BUSY), 0),
            OpenFailureMessage(AudioDirection::kOutput, paDeviceUnavailable));
  EXPECT_EQ(OpenFailureText(AudioDirection::kInput, PulseOpenFailure(PA_ERR_ACCESS), PA_ERR_ACCESS),
            "Unspecified error in SoundStartIn, error code 1");
}

TEST(SoundDevices, ADeviceIsChosenByNumberNameDescriptionOrAPartOfThem) {
  auto dev = [](int index, const char* name, const char* description, int in, int out,
                bool def = false) {
    AudioDeviceInfo d;
    d.index = index;
    d.name = name;
    d.description = description;
    d.maxInputs = in;
    d.maxOutputs = out;
    d.defaultInput = def && in > 0;
    d.defaultOutput = def && out > 0;
    return d;
  };
  // Inputs and outputs are numbered apart, as a sound server does.
  const std::vector<AudioDeviceInfo> devices = {
      dev(0, "builtin.monitor", "Monitor of Built-in Audio", 2, 0, true),
      dev(1, "usb-codec.input", "USB Audio CODEC", 1, 0),
      dev(0, "builtin", "Built-in Audio", 0, 2, true),
      dev(1, "usb-codec.output", "USB Audio CODEC", 0, 2),
  };
  const struct {
    const char* nameOrIndex;
    AudioDirection dir;
    int found;          // position in devices, or -1
    const char* error;  // part of the error when not found
  } cases[] = {
      {"", AudioDirection::kInput, 0, ""},
      {"", AudioDirection::kOutput, 2, ""},
      {"1", AudioDirection::kInput, 1, ""},
      {"1", AudioDirection::kOutput, 3, ""},
      {"7", AudioDirection::kInput, -1, "no sound input device has the number 7"},
      {"99999999999999999999", AudioDirection::kInput, -1, "has the number"},
      {"builtin", AudioDirection::kOutput, 2, ""},         // exact name
      {"builtin", AudioDirection::kInput, 0, ""},          // unique part of the name
      {"USB Audio CODEC", AudioDirection::kInput, 1, ""},  // exact description
      {"usb audio", AudioDirection::kOutput, 3, ""},       // part of it, any case
      {"audio", AudioDirection::kInput, -1, "matches several devices"},
      {"radio", AudioDirection::kOutput, -1, "no sound output device is called \"radio\""},
      {"usb-codec.input", AudioDirection::kOutput, -1, "no sound output device is called"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(MatchDevice(devices, c.nameOrIndex, c.dir, &error), c.found) << c.nameOrIndex;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.nameOrIndex << ": " << error;
  }
  std::string error;
  EXPECT_EQ(MatchDevice({devices[1]}, "", AudioDirection::kInput, &error), -1);
  EXPECT_EQ(error, "there is no default sound input");
}

// The native input gathers whatever fragments the server delivers into whole
// blocks: each handed over once, in order, with no sample lost or repeated,
// and a block that finds no free buffer counted, not queued.
TEST(PulseInput, GathersFragmentsIntoWholeBlocksInOrder) {
  const std::vector<std::vector<size_t>> chunkings = {
      {512}, {1}, {7, 505}, {1000, 24}, {1500}, {511, 1, 513, 1023}, {4096}};
  for (const auto& chunks : chunkings) {
    StationState st;
    InputBuffers buffers;
    buffers.Reset(512);
    PulseInput in(buffers, HandOffEvents{st.InDoneEvent, st.BlockReadyEvent});
    in.ResetBlock(512);
    std::vector<int16_t> stream(16 * 512 + 100);
    for (size_t i = 0; i < stream.size(); ++i) stream[i] = static_cast<int16_t>(i % 30000);
    size_t at = 0;
    for (size_t k = 0; at < stream.size(); k = (k + 1) % chunks.size()) {
      const size_t n = std::min(chunks[k], stream.size() - at);
      in.Feed(stream.data() + at, n);
      at += n;
    }
    ASSERT_EQ(buffers.Completed(), 16u);
    for (int b = 0; b < 16; ++b) {
      const int16_t* block = buffers.TakeNext();
      ASSERT_NE(block, nullptr);
      for (int k = 0; k < 512; ++k) ASSERT_EQ(block[k], stream[b * 512 + k]) << b << " " << k;
      ASSERT_GE(buffers.PopCompleted(), 0);
    }
    EXPECT_EQ(in.Overruns(), 0u);
    // All sixteen buffers are out: the next whole block is an overrun, and
    // the 100 samples already gathered are not handed over on their own.
    in.Feed(stream.data(), 412);
    EXPECT_EQ(in.Overruns(), 1u);
    EXPECT_EQ(buffers.Completed(), 16u);
  }
}

}  // namespace
}  // namespace zerun
