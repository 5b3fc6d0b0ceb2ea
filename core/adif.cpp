#include "core/adif.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "core/callsign.h"
#include "core/utc_text.h"

namespace zerun {
namespace {

bool IsNameByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// A control byte that no text field holds (tab and line breaks are
// allowed: multi-line fields and other programs' layout use them).
bool IsBinary(unsigned char c) {
  return (c < 32 && c != '\t' && c != '\r' && c != '\n') || c == 127;
}

// Whether s is well-formed UTF-8 without control characters.
bool IsUtf8Text(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    int more;
    if (c < 0x80) {
      if (c < 32 || c == 127) return false;
      more = 0;
    } else if ((c & 0xE0) == 0xC0 && c >= 0xC2) {
      more = 1;
    } else if ((c & 0xF0) == 0xE0) {
      more = 2;
    } else if ((c & 0xF8) == 0xF0 && c <= 0xF4) {
      more = 3;
    } else {
      return false;
    }
    for (int k = 1; k <= more; ++k) {
      if (i + k >= s.size()) return false;
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += static_cast<size_t>(more) + 1;
  }
  return true;
}

bool IsAsciiText(const std::string& s) {
  for (char c : s)
    if (c < 32 || c > 126) return false;
  return true;
}

// Fields the operator types freely, which other programs write as UTF-8.
bool TakesUtf8(const std::string& name) {
  return name == "NAME" || name == "QTH" || name == "COMMENT";
}

// A tag of the file: <NAME>, <NAME:LEN> or <NAME:LEN:TYPE>.
struct Tag {
  std::string name;  // upper case
  bool hasLength = false;
  size_t length = 0;
  size_t dataAt = 0;  // just past '>'
};

enum class TagResult { kTag, kEnd, kDamage };

// Finds the next tag at or after *at. kEnd when the text holds no more '<'.
TagResult NextTag(const std::string& t, size_t* at, Tag* tag, std::string* why) {
  size_t i = *at;
  for (; i < t.size(); ++i) {
    if (t[i] == '<') break;
    if (IsBinary(static_cast<unsigned char>(t[i]))) {
      *why = "binary bytes in the file";
      return TagResult::kDamage;
    }
  }
  if (i >= t.size()) return TagResult::kEnd;
  size_t j = i + 1;
  while (j < t.size() && IsNameByte(t[j])) ++j;
  if (j == t.size()) {
    *why = "the file ends inside a tag";
    return TagResult::kDamage;
  }
  tag->name = AsciiUpper(t.substr(i + 1, j - i - 1));
  tag->hasLength = false;
  tag->length = 0;
  if (tag->name.empty()) {
    *why = IsBinary(static_cast<unsigned char>(t[j])) ? "binary bytes in the file"
                                                      : "a tag without a name";
    return TagResult::kDamage;
  }
  if (t[j] == ':') {
    size_t k = j + 1;
    size_t digits = 0;
    size_t len = 0;
    while (k < t.size() && t[k] >= '0' && t[k] <= '9') {
      if (digits < 12) len = len * 10 + static_cast<size_t>(t[k] - '0');
      ++digits;
      ++k;
    }
    if (k == t.size()) {
      *why = "the file ends inside the tag of " + tag->name;
      return TagResult::kDamage;
    }
    if (digits == 0) {
      *why = "the field " + tag->name + " has no length";
      return TagResult::kDamage;
    }
    if (t[k] == ':') {  // the data type indicator
      ++k;
      while (k < t.size() && IsNameByte(t[k])) ++k;
      if (k == t.size()) {
        *why = "the file ends inside the tag of " + tag->name;
        return TagResult::kDamage;
      }
    }
    if (t[k] != '>') {
      *why = "the tag of " + tag->name + " is malformed";
      return TagResult::kDamage;
    }
    tag->hasLength = true;
    tag->dataAt = k + 1;
    const size_t left = t.size() - tag->dataAt;
    if (digits >= 12 || len > left) {
      *why = "the field " + tag->name + " says " +
             (digits >= 12 ? std::string("an absurd number of") : std::to_string(len)) +
             " bytes, and the file ends " + std::to_string(left) + " bytes after its tag";
      return TagResult::kDamage;
    }
    tag->length = len;
    *at = tag->dataAt + len;
    return TagResult::kTag;
  }
  if (t[j] != '>') {
    *why = IsBinary(static_cast<unsigned char>(t[j])) ? "binary bytes in the file"
                                                      : "the tag <" + tag->name + " is malformed";
    return TagResult::kDamage;
  }
  tag->dataAt = j + 1;
  *at = j + 1;
  return TagResult::kTag;
}

// A field as the file holds it: "<NAME:length>value", the length in bytes.
std::string Tagged(const std::string& name, const std::string& value) {
  return "<" + name + ":" + std::to_string(value.size()) + ">" + value;
}

}  // namespace

std::string AdifRecord::Get(const std::string& name) const {
  for (const AdifField& f : fields)
    if (f.name == name) return f.value;
  return "";
}

void AdifRecord::Set(const std::string& name, const std::string& value) {
  for (auto it = fields.begin(); it != fields.end(); ++it) {
    if (it->name != name) continue;
    if (value.empty()) {
      fields.erase(it);
    } else {
      it->value = value;
    }
    return;
  }
  if (!value.empty()) fields.push_back({name, value});
}

AdifLog ReadAdif(const std::string& text) {
  AdifLog log;
  size_t at = 0;
  // A file that does not begin with '<' has a header, ended by <EOH>.
  const bool header = !text.empty() && text[0] != '<';
  bool inHeader = header;
  AdifRecord record;
  Tag tag;
  std::string why;
  for (;;) {
    const TagResult r = NextTag(text, &at, &tag, &why);
    if (r == TagResult::kEnd) break;
    const std::string where =
        inHeader ? std::string("the header") : "record " + std::to_string(log.records.size() + 1);
    if (r == TagResult::kDamage) {
      log.damage = where + ": " + why;
      return log;
    }
    if (tag.name == "EOH" && !tag.hasLength) {
      inHeader = false;
      record = AdifRecord{};
      continue;
    }
    if (inHeader) continue;
    if (tag.name == "EOR" && !tag.hasLength) {
      log.records.push_back(std::move(record));
      record = AdifRecord{};
      continue;
    }
    if (!tag.hasLength) continue;  // a tag of no field we know: ignored
    std::string value = text.substr(tag.dataAt, tag.length);
    for (char c : value) {
      if (IsBinary(static_cast<unsigned char>(c))) {
        log.damage = where + ": binary bytes in the field " + tag.name;
        return log;
      }
    }
    record.fields.push_back({tag.name, std::move(value)});
  }
  if (inHeader) {
    log.damage = "the header has no end (<EOH>)";
  } else if (!record.fields.empty()) {
    log.damage = "record " + std::to_string(log.records.size() + 1) +
                 ": the file ends before the record's end (<EOR>)";
  }
  return log;
}

std::string AdifHeaderText(const std::string& programVersion, double nowSeconds) {
  return "Zerun logbook\n" + Tagged("ADIF_VER", "3.1.0") + "\n" + Tagged("PROGRAMID", "Zerun") +
         "\n" + Tagged("PROGRAMVERSION", programVersion) + "\n" +
         Tagged("CREATED_TIMESTAMP", UtcText(nowSeconds, "%Y%m%d %H%M%S")) + "\n<EOH>\n";
}

std::optional<std::string> AdifRecordText(const AdifRecord& record, std::string* error) {
  std::string out;
  for (const AdifField& f : record.fields) {
    if (f.value.empty()) continue;
    if (f.name.empty() || !std::all_of(f.name.begin(), f.name.end(), IsNameByte)) {
      *error = "\"" + f.name + "\" is no ADIF field name";
      return std::nullopt;
    }
    if (TakesUtf8(f.name) ? !IsUtf8Text(f.value) : !IsAsciiText(f.value)) {
      *error = f.name + " \"" + f.value + "\" holds characters a logbook cannot: " +
               (TakesUtf8(f.name) ? "line breaks, control characters or bytes that are not UTF-8"
                                  : "only printable ASCII letters, digits and signs are allowed");
      return std::nullopt;
    }
    out += Tagged(f.name, f.value) + " ";
  }
  return out + "<EOR>\n";
}

std::string AdifBand(double hz) {
  struct Band {
    double lowMHz, highMHz;
    const char* name;
  };
  // ADIF's band enumeration, lower and upper edges in MHz.
  static const Band kBands[] = {
      {0.1357, 0.1378, "2190m"},   {0.472, 0.479, "630m"},      {0.501, 0.504, "560m"},
      {1.8, 2.0, "160m"},          {3.5, 4.0, "80m"},           {5.06, 5.45, "60m"},
      {7.0, 7.3, "40m"},           {10.1, 10.15, "30m"},        {14.0, 14.35, "20m"},
      {18.068, 18.168, "17m"},     {21.0, 21.45, "15m"},        {24.890, 24.99, "12m"},
      {28.0, 29.7, "10m"},         {40.0, 45.0, "8m"},          {50.0, 54.0, "6m"},
      {54.000001, 69.9, "5m"},     {70.0, 71.0, "4m"},          {144.0, 148.0, "2m"},
      {222.0, 225.0, "1.25m"},     {420.0, 450.0, "70cm"},      {902.0, 928.0, "33cm"},
      {1240.0, 1300.0, "23cm"},    {2300.0, 2450.0, "13cm"},    {3300.0, 3500.0, "9cm"},
      {5650.0, 5925.0, "6cm"},     {10000.0, 10500.0, "3cm"},   {24000.0, 24250.0, "1.25cm"},
      {47000.0, 47200.0, "6mm"},   {75500.0, 81000.0, "4mm"},   {119980.0, 123000.0, "2.5mm"},
      {134000.0, 149000.0, "2mm"}, {241000.0, 250000.0, "1mm"},
  };
  const double mhz = hz / 1e6;
  for (const Band& b : kBands)
    if (mhz >= b.lowMHz && mhz <= b.highMHz) return b.name;
  return "";
}

std::string AdifFreq(double hz) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6f", std::round(hz) / 1e6);
  return buf;
}

AdifRecord ContactRecord(const Contact& c) {
  AdifRecord r;
  r.Set("CALL", AsciiUpper(c.call));
  r.Set("QSO_DATE", UtcText(c.timeOn, "%Y%m%d"));
  r.Set("TIME_ON", UtcText(c.timeOn, "%H%M%S"));
  r.Set("QSO_DATE_OFF", UtcText(c.timeOff, "%Y%m%d"));
  r.Set("TIME_OFF", UtcText(c.timeOff, "%H%M%S"));
  if (c.freqHz) {
    r.Set("FREQ", AdifFreq(*c.freqHz));
    r.Set("BAND", AdifBand(*c.freqHz));
  }
  r.Set("MODE", "MFSK");
  r.Set("APP_ZERUN_MODE", "ZERUN");
  r.Set("APP_ZERUN_SPEED", c.speed);
  r.Set("RST_SENT", c.rstSent);
  r.Set("RST_RCVD", c.rstRcvd);
  r.Set("NAME", c.name);
  r.Set("QTH", c.qth);
  r.Set("GRIDSQUARE", AsciiUpper(c.grid));
  r.Set("COMMENT", c.comment);
  r.Set("STATION_CALLSIGN", AsciiUpper(c.stationCall));
  r.Set("MY_GRIDSQUARE", AsciiUpper(c.myGrid));
  return r;
}

std::optional<double> AdifTime(const std::string& date, const std::string& time,
                               std::string* mistake) {
  auto digits = [](const std::string& s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  auto refuse = [mistake](const std::string& why) -> std::optional<double> {
    if (mistake) *mistake = why;
    return std::nullopt;
  };
  if (date.size() != 8 || !digits(date) || (time.size() != 4 && time.size() != 6) || !digits(time))
    return refuse("");
  const int year = std::stoi(date.substr(0, 4)), month = std::stoi(date.substr(4, 2));
  const int day = std::stoi(date.substr(6, 2));
  const int hour = std::stoi(time.substr(0, 2)), minute = std::stoi(time.substr(2, 2));
  const int second = time.size() == 6 ? std::stoi(time.substr(4, 2)) : 0;
  // Each part within its own range: timegm would carry a 31 February into
  // March, a month 00 into the year before and an hour 24 into the next day.
  static const char* const kMonths[] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
  if (month < 1 || month > 12) return refuse("there is no month " + date.substr(4, 2));
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int days = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  if (day < 1 || day > days)
    return refuse(std::string(kMonths[month - 1]) + " " + date.substr(0, 4) + " has no day " +
                  date.substr(6, 2) + " (it has " + std::to_string(days) + ")");
  if (hour > 23) return refuse("there is no hour " + time.substr(0, 2) + " (00 to 23)");
  if (minute > 59) return refuse("there is no minute " + time.substr(2, 2) + " (00 to 59)");
  if (second > 59) return refuse("there is no second " + time.substr(4, 2) + " (00 to 59)");
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  if (mistake) mistake->clear();
  return static_cast<double>(timegm(&tm));
}

std::optional<double> ReadUtcTime(const std::string& text, std::optional<double> now,
                                  std::string* mistake) {
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digits += c;
    } else if (c != '-' && c != ':' && c != ' ' && c != 'T' && c != 'Z') {
      return std::nullopt;
    }
  }
  if (digits.size() == 12 || digits.size() == 14)
    return AdifTime(digits.substr(0, 8), digits.substr(8), mistake);
  if (!now || (digits.size() != 4 && digits.size() != 6)) return std::nullopt;
  std::optional<double> t = AdifTime(UtcText(*now, "%Y%m%d"), digits, mistake);
  if (t && *t > *now) *t -= 86400;
  return t;
}

LogRow LogRowOf(const AdifRecord& r) {
  const std::string date = r.Get("QSO_DATE"), time = r.Get("TIME_ON");
  LogRow row;
  row.date =
      date.size() == 8 ? date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6) : date;
  row.time = time.size() >= 4 ? time.substr(0, 2) + ":" + time.substr(2, 2) : time;
  row.call = r.Get("CALL");
  row.freq = r.Get("FREQ");
  row.band = r.Get("BAND");
  row.mode = r.Get("APP_ZERUN_MODE");
  if (row.mode.empty()) row.mode = r.Get("SUBMODE");
  if (row.mode.empty()) row.mode = r.Get("MODE");
  row.rstSent = r.Get("RST_SENT");
  row.rstRcvd = r.Get("RST_RCVD");
  row.name = r.Get("NAME");
  return row;
}

const AdifRecord* LastContactWith(const AdifLog& log, const std::string& call) {
  const std::string want = AsciiUpper(call), wantBase = BaseCallsign(want);
  for (auto it = log.records.rbegin(); it != log.records.rend(); ++it) {
    const std::string c = AsciiUpper(it->Get("CALL"));
    if (c == want || (!wantBase.empty() && BaseCallsign(c) == wantBase)) return &*it;
  }
  return nullptr;
}

}  // namespace zerun
