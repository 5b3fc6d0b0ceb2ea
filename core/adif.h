// The contact log: the text of an ADIF 3.1 logbook file (.adi), read and
// written; the file itself is io/logbook_file.h.
//
// A file is an optional header (free text, then tags, ended by <EOH>) and
// records, each a run of data specifiers <NAME:LENGTH[:TYPE]>DATA ended by
// <EOR>. LENGTH counts the bytes of DATA. Names are read in any case and kept
// upper case; anything between specifiers is ignored, as other programs put
// line breaks and spaces there.
//
// Values: the .adi form holds ASCII text (bytes 32 to 126). The free-text
// fields the operator types (NAME, QTH, COMMENT) are also taken as UTF-8,
// as other logging programs write them, their length counted in bytes;
// anything else that is not printable ASCII is refused with a message
// naming the field.
//
// Reading: records of any program, fields in any order, fields we do not
// know kept in the record. A damaged file (cut in a field, a length past the
// end, control bytes, an absurd length) is read up to the damaged record,
// with a message naming it.
//
// Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zerun {

struct AdifField {
  std::string name;   // upper case
  std::string value;  // bytes as in the file
  friend bool operator==(const AdifField&, const AdifField&) = default;
};

struct AdifRecord {
  std::vector<AdifField> fields;  // in file order
  // The value of the field name (upper case); empty when it is absent.
  std::string Get(const std::string& name) const;
  // Sets or adds the field; an empty value removes it.
  void Set(const std::string& name, const std::string& value);
};

struct AdifLog {
  std::vector<AdifRecord> records;  // the complete records, in file order
  // Empty when the whole file was read; otherwise where and how it is
  // damaged ("record 3: ..."), the records before it being read.
  std::string damage;
};

// Reads the text of a logbook file.
AdifLog ReadAdif(const std::string& text);

// The header of a new logbook: a line of text, ADIF_VER, PROGRAMID,
// PROGRAMVERSION, CREATED_TIMESTAMP (UTC, from seconds since the epoch), <EOH>.
std::string AdifHeaderText(const std::string& programVersion, double nowSeconds);

// The record as written, ended by <EOR> and a line break; empty fields are
// left out. nullopt and a message in *error when a value cannot be written.
std::optional<std::string> AdifRecordText(const AdifRecord& record, std::string* error);

// The ADIF band of a radio frequency in Hz ("20m", "630m", "70cm"); empty
// outside the bands ADIF names.
std::string AdifBand(double hz);

// A radio frequency in Hz as ADIF's FREQ, in MHz ("14.070500").
std::string AdifFreq(double hz);

// One contact as the station knows it.
struct Contact {
  std::string call;
  double timeOn = 0, timeOff = 0;  // UTC, seconds since the epoch
  std::optional<double> freqHz;    // radio frequency
  std::string speed;               // the mode's speed, Turbo and sideband ("Fast Turbo USB")
  std::string rstSent, rstRcvd, name, qth, grid, comment;
  std::string stationCall, myGrid;  // the operator's own, from the spotting settings
};

// The record of a contact: CALL, QSO_DATE, TIME_ON, QSO_DATE_OFF, TIME_OFF,
// FREQ, BAND, MODE "MFSK", APP_ZERUN_MODE "ZERUN", APP_ZERUN_SPEED, RST_SENT,
// RST_RCVD, NAME, QTH, GRIDSQUARE, COMMENT, STATION_CALLSIGN, MY_GRIDSQUARE.
AdifRecord ContactRecord(const Contact& c);

// The last record in the log with the call (any region or portable part of
// the same station counts); null when the call was never worked.
const AdifRecord* LastContactWith(const AdifLog& log, const std::string& call);

// "20261216" and "184005" from an ADIF date and time ("1840" allowed) as
// seconds since the epoch, UTC; nullopt when they are not of that form or
// name no moment (a 31 February, a month 13, an hour 24), never a moment of
// another day. Then *mistake (may be null) says which part names nothing
// ("February 2026 has no day 31 (it has 28)"), or is empty when the form
// is wrong.
std::optional<double> AdifTime(const std::string& date, const std::string& time,
                               std::string* mistake = nullptr);

// A UTC time as the operator types it: "2026-12-16 18:40:05",
// "2026-12-16 18:40", "20261216 1840" or "2026-12-16T18:40Z" (the digits of
// an ADIF date and time, with '-', ':', ' ', 'T' and 'Z' anywhere between
// them), as seconds since the epoch; nullopt otherwise. Given now, a time
// of day alone ("18:40", "184005") is the last such time at or before it.
// A text of that form that names no moment (a 31 February) gives nullopt
// and says why in *mistake (as AdifTime).
std::optional<double> ReadUtcTime(const std::string& text, std::optional<double> now = std::nullopt,
                                  std::string* mistake = nullptr);

// A record as a row of the logbook's listing, each a field's text: the
// date as "2026-12-16" and the time on as "18:40" (as the record holds them
// when they are not ADIF's), the mode the record's own name for it
// (APP_ZERUN_MODE, else SUBMODE, else MODE).
struct LogRow {
  std::string date, time, call, freq, band, mode, rstSent, rstRcvd, name;
};
LogRow LogRowOf(const AdifRecord& record);

}  // namespace zerun
