// The 52-byte settings record kept between runs: 13 little-endian fields of
// 4 bytes (32-bit signed integers, IEEE single-precision floats), no header.
// Plain functions, no toolkit: any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zerun {

struct StationSnapshot;

struct SettingsRecord {
  int TxPort = 2;  // 0 LPT1, 1 LPT2, 2 COM1, 3 COM2, 4 COM3, 5 audio out
  int TxLsb = 0;   // 0 upper, 1 lower sideband
  int RxLsb = 0;
  float TxCenterHz = 800.0f;
  float RxCenterHz = 800.0f;
  float TxShiftMult = 1.0f;
  int DecoderSel = 0;    // 0 native, 1 alternate, 2 sequence
  int SerialFormat = 0;  // 0 native, 1 Corvan
  int SerialSpeed = 0;   // 0 9600, 1 19200 baud
  uint8_t GrendoMode = 0;
  int SpeedSel = 1;       // 0 Slow, 1 Normal, 2 Fast
  float CalPhase = 0.0f;  // degrees
  float CalAmpl = 1.0f;

  friend bool operator==(const SettingsRecord&, const SettingsRecord&) = default;
};

constexpr int kSettingsRecordSize = 52;
using SettingsBytes = std::array<uint8_t, kSettingsRecordSize>;

// The record as stored; the three bytes after the distortion mode are zero.
SettingsBytes EncodeSettings(const SettingsRecord& r);

// The stored record, or nothing when it is not exactly 52 bytes long. A field
// whose stored value lies outside what the station can use takes its
// default: an integer outside its choices, a distortion byte other than 0 or
// 1, a centre frequency outside 50..5000 Hz, a shift factor that is not
// positive, or any float that is not a finite number.
std::optional<SettingsRecord> DecodeSettings(std::string_view bytes);

// The record of what the station controller shows of itself.
SettingsRecord RecordFromSnapshot(const StationSnapshot& s);

}  // namespace zerun
