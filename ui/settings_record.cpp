/*
 * Turns a SettingsRecord into its stored bytes and back, and fills one from a station snapshot.
 * EncodeSettings and DecodeSettings share no table of offsets, so a field moved in one must be
 * moved in the other. Decoding repairs field by field: one bad value costs only that field.
 */
#include "ui/settings_record.h"

#include <bit>
#include <cmath>

#include "core/station_state.h"
#include "station/station_controller.h"

namespace zerun {
namespace {

// Lowest byte first on any host. 800.0f has the bits 0x44480000 and is stored as 00 00 48 44.
void PutU32(SettingsBytes& b, int at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The cast to uint8_t comes first because char may be signed: a byte of 0x80 or more would
// otherwise spread ones over the higher bits. The caller must make sure four bytes exist at the
// offset.
uint32_t GetU32(std::string_view b, int at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(static_cast<uint8_t>(b[at + i])) << (8 * i);
  return v;
}

// `last` is itself allowed. Stored FF FF FF FF reads as -1 and gives the fallback.
int GetChoice(std::string_view b, int at, int last, int fallback) {
  const auto v = static_cast<int32_t>(GetU32(b, at));
  return v >= 0 && v <= last ? v : fallback;
}

// isfinite is needed besides the range, since infinite bounds would let an infinity through.
float GetFloat(std::string_view b, int at, float lo, float hi, float fallback) {
  const float v = std::bit_cast<float>(GetU32(b, at));
  return std::isfinite(v) && v >= lo && v <= hi ? v : fallback;
}

}  // namespace

SettingsBytes EncodeSettings(const SettingsRecord& r) {
  // Zeroed first, because a single byte is written at 36 and the next field starts at 40.
  SettingsBytes b{};
  PutU32(b, 0, static_cast<uint32_t>(r.TxPort));
  PutU32(b, 4, static_cast<uint32_t>(r.TxLsb));
  PutU32(b, 8, static_cast<uint32_t>(r.RxLsb));
  PutU32(b, 12, std::bit_cast<uint32_t>(r.TxCenterHz));
  PutU32(b, 16, std::bit_cast<uint32_t>(r.RxCenterHz));
  PutU32(b, 20, std::bit_cast<uint32_t>(r.TxShiftMult));
  PutU32(b, 24, static_cast<uint32_t>(r.DecoderSel));
  PutU32(b, 28, static_cast<uint32_t>(r.SerialFormat));
  PutU32(b, 32, static_cast<uint32_t>(r.SerialSpeed));
  b[36] = r.GrendoMode;
  PutU32(b, 40, static_cast<uint32_t>(r.SpeedSel));
  PutU32(b, 44, std::bit_cast<uint32_t>(r.CalPhase));
  PutU32(b, 48, std::bit_cast<uint32_t>(r.CalAmpl));
  return b;
}

std::optional<SettingsRecord> DecodeSettings(std::string_view b) {
  // The only length check; every offset read below relies on it.
  if (b.size() != kSettingsRecordSize) return std::nullopt;
  const SettingsRecord d;
  const float big = HUGE_VALF;
  SettingsRecord r;
  r.TxPort = GetChoice(b, 0, 5, d.TxPort);
  r.TxLsb = GetChoice(b, 4, 1, d.TxLsb);
  r.RxLsb = GetChoice(b, 8, 1, d.RxLsb);
  r.TxCenterHz = GetFloat(b, 12, 50.0f, 5000.0f, d.TxCenterHz);
  r.RxCenterHz = GetFloat(b, 16, 50.0f, 5000.0f, d.RxCenterHz);
  r.TxShiftMult = GetFloat(b, 20, 0.0f, big, d.TxShiftMult);
  // GetFloat accepts its lower bound, so a stored 0 passes the range and has to be replaced here.
  if (r.TxShiftMult == 0.0f) r.TxShiftMult = d.TxShiftMult;
  r.DecoderSel = GetChoice(b, 24, 2, d.DecoderSel);
  r.SerialFormat = GetChoice(b, 28, 1, d.SerialFormat);
  r.SerialSpeed = GetChoice(b, 32, 1, d.SerialSpeed);
  r.GrendoMode = static_cast<uint8_t>(b[36]) <= 1 ? static_cast<uint8_t>(b[36]) : d.GrendoMode;
  r.SpeedSel = GetChoice(b, 40, 2, d.SpeedSel);
  r.CalPhase = GetFloat(b, 44, -big, big, d.CalPhase);
  r.CalAmpl = GetFloat(b, 48, -big, big, d.CalAmpl);
  return r;
}

SettingsRecord RecordFromSnapshot(const StationSnapshot& s) {
  SettingsRecord r;
  r.TxPort = s.txPort;
  r.TxLsb = s.txLsb;
  r.RxLsb = s.rxLsb;
  r.TxCenterHz = s.txCenterHz;
  r.RxCenterHz = s.rxCenterHz;
  r.TxShiftMult = s.txShiftMult;
  // The numeric values go into the record as they are. They must stay within what DecodeSettings
  // accepts (0..2 for the decoder, 0..1 for serial format and speed), or the next load returns the
  // default.
  r.DecoderSel = static_cast<int>(s.decoder);
  r.SerialFormat = static_cast<int>(s.serialFormat);
  r.SerialSpeed = static_cast<int>(s.serialBaud);
  r.GrendoMode = s.distortion ? 1 : 0;
  r.SpeedSel = s.speedSel;
  r.CalPhase = s.calPhase;
  r.CalAmpl = s.calAmpl;
  return r;
}

}  // namespace zerun
