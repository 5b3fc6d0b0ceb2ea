// Reception reports (spots) as the public reception-report network takes
// them: IPFIX messages (RFC 7011) over UDP, whose records are described by
// templates of the network's enterprise fields (enterprise number 30351).
//
// A message is a 16-byte header (version 10, length, export time, sequence
// number, observation domain), then, when asked, the two templates:
//   an options template (set 3) of the receiver record, scoped by its
//   callsign: receiverCallsign (30351.2), receiverLocator (30351.4),
//   decoderSoftware (30351.8), antennaInformation (30351.9);
//   a template (set 2) of the sender record: senderCallsign (30351.1),
//   frequency (30351.5, 4 bytes, Hz), sNR (30351.6, 1 byte, signed dB),
//   mode (30351.10), informationSource (30351.11, 1 byte: 1, automatically
//   extracted) and flowStartSeconds (IANA 150, 4 bytes, the UTC second the
//   signal was heard);
// then the receiver record and the sender records, each data set padded
// with zeros to a multiple of four bytes. Strings are variable-length fields: one
// length byte (texts are cut to 254 bytes), then the bytes.
//
// Pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/spot_values.h"

namespace zerun {

// The mode as the network lists it: the program's own name for its mode.
inline constexpr const char* kSpotMode = "ZERUN";
inline constexpr uint32_t kSpotEnterprise = 30351;
inline constexpr uint16_t kReceiverTemplateId = 0x5A01;
inline constexpr uint16_t kSenderTemplateId = 0x5A02;
// The largest message: what every path carries without fragments.
inline constexpr std::size_t kMaxSpotMessage = 1400;

struct SpotMessageHeader {
  uint32_t exportUtc = 0;
  uint32_t sequence = 0;  // data records sent before this message, modulo 2^32
  uint32_t domain = 0;    // observation domain: one random number for the run
};

// The bytes of one message of these spots (the receiver record comes with
// any). Records beyond kMaxSpotMessage are for the caller to hold back: see
// SpotsThatFit.
std::vector<uint8_t> SpotMessage(const SpotMessageHeader& header, bool templates,
                                 const SpotReceiver& receiver, const std::vector<Spot>& spots);

// How many of spots, from the first, fit in one message.
std::size_t SpotsThatFit(bool templates, const SpotReceiver& receiver,
                         const std::vector<Spot>& spots);

// Data records in a message of n spots (the receiver record and the senders'),
// for the next sequence number.
inline uint32_t SpotRecords(std::size_t n) {
  return static_cast<uint32_t>(n) + 1;
}

}  // namespace zerun
