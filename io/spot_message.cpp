#include "io/spot_message.h"

#include <algorithm>

namespace zerun {
namespace {

constexpr uint16_t kVariable = 0xFFFF;
constexpr std::size_t kHeaderLen = 16;
constexpr std::size_t kMaxString = 254;

class Writer {
 public:
  void U8(uint8_t v) { b_.push_back(v); }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v >> 8));
    U8(static_cast<uint8_t>(v));
  }
  void U32(uint32_t v) {
    U16(static_cast<uint16_t>(v >> 16));
    U16(static_cast<uint16_t>(v));
  }
  void Text(const std::string& s) {
    const std::size_t n = std::min(s.size(), kMaxString);
    U8(static_cast<uint8_t>(n));
    b_.insert(b_.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
  }
  // An enterprise field of the network's.
  void Field(uint16_t id, uint16_t length) {
    U16(static_cast<uint16_t>(0x8000 | id));
    U16(length);
    U32(kSpotEnterprise);
  }
  // A set: its header now, its length when it ends, padded to four bytes.
  std::size_t BeginSet(uint16_t id) {
    const std::size_t at = b_.size();
    U16(id);
    U16(0);
    return at;
  }
  // pad: data sets are padded to four bytes; template sets are not (RFC
  // 7011 leaves padding to the exporter, and some collectors read a
  // template set's padding as one more template).
  void EndSet(std::size_t at, bool pad) {
    if (pad)
      while ((b_.size() - at) % 4 != 0) U8(0);
    Put16(at + 2, static_cast<uint16_t>(b_.size() - at));
  }
  void Put16(std::size_t at, uint16_t v) {
    b_[at] = static_cast<uint8_t>(v >> 8);
    b_[at + 1] = static_cast<uint8_t>(v);
  }
  std::vector<uint8_t>& Bytes() { return b_; }

 private:
  std::vector<uint8_t> b_;
};

void Templates(Writer& w) {
  std::size_t set = w.BeginSet(3);  // options template set
  w.U16(kReceiverTemplateId);
  w.U16(4);  // fields
  w.U16(1);  // of which scope: the receiver's callsign
  w.Field(2, kVariable);
  w.Field(4, kVariable);
  w.Field(8, kVariable);
  w.Field(9, kVariable);
  w.EndSet(set, false);

  set = w.BeginSet(2);  // template set
  w.U16(kSenderTemplateId);
  w.U16(6);
  w.Field(1, kVariable);
  w.Field(5, 4);
  w.Field(6, 1);
  w.Field(10, kVariable);
  w.Field(11, 1);
  w.U16(150);  // flowStartSeconds (IANA)
  w.U16(4);
  w.EndSet(set, false);
}

std::size_t TextLen(const std::string& s) {
  return 1 + std::min(s.size(), kMaxString);
}

std::size_t SenderLen(const Spot& s) {
  return TextLen(s.callsign) + 4 + 1 + TextLen(kSpotMode) + 1 + 4;
}

std::size_t Padded(std::size_t n) {
  return (n + 3) / 4 * 4;
}

// The message without its sender set.
std::size_t FixedLen(bool templates, const SpotReceiver& r) {
  std::size_t n = kHeaderLen;
  if (templates) {
    Writer w;
    Templates(w);
    n += w.Bytes().size();
  }
  return n + Padded(4 + TextLen(r.callsign) + TextLen(r.locator) + TextLen(r.software) +
                    TextLen(r.antenna));
}

}  // namespace

std::size_t SpotsThatFit(bool templates, const SpotReceiver& receiver,
                         const std::vector<Spot>& spots) {
  const std::size_t fixed = FixedLen(templates, receiver);
  std::size_t set = 4, n = 0;  // the sender set, from its header
  for (const Spot& s : spots) {
    if (fixed + Padded(set + SenderLen(s)) > kMaxSpotMessage) break;
    set += SenderLen(s);
    ++n;
  }
  return n;
}

std::vector<uint8_t> SpotMessage(const SpotMessageHeader& header, bool templates,
                                 const SpotReceiver& receiver, const std::vector<Spot>& spots) {
  Writer w;
  w.U16(10);
  w.U16(0);  // length, below
  w.U32(header.exportUtc);
  w.U32(header.sequence);
  w.U32(header.domain);
  if (templates) Templates(w);

  std::size_t set = w.BeginSet(kReceiverTemplateId);
  w.Text(receiver.callsign);
  w.Text(receiver.locator);
  w.Text(receiver.software);
  w.Text(receiver.antenna);
  w.EndSet(set, true);

  if (!spots.empty()) {
    set = w.BeginSet(kSenderTemplateId);
    for (const Spot& s : spots) {
      w.Text(s.callsign);
      w.U32(s.frequencyHz);
      w.U8(static_cast<uint8_t>(static_cast<int8_t>(std::clamp(s.snrDb, -128, 127))));
      w.Text(kSpotMode);
      w.U8(1);  // automatically extracted
      w.U32(s.heardUtc);
    }
    w.EndSet(set, true);
  }
  w.Put16(2, static_cast<uint16_t>(w.Bytes().size()));
  return std::move(w.Bytes());
}

}  // namespace zerun
