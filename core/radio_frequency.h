// The radio frequency of what a receiver hears. A receiver tuned to a dial
// frequency in a single-sideband mode hears a signal at radio frequency
// dial + audio on the upper sideband and dial - audio on the lower. Frequencies
// in Hz. Pure; any thread.
#pragma once

#include <optional>
#include <string>

namespace zerun {

// Which side of the dial frequency the receiver's audio lies on; kUnknown for
// modes that are not single-sideband (AM, FM, CW), where an audio frequency
// says nothing exact about the radio frequency.
enum class Sideband { kUnknown, kUpper, kLower };

// dial + audio on kUpper, dial - audio on kLower; nullopt on kUnknown.
std::optional<double> RadioFrequencyHz(double dialHz, Sideband sideband, double audioHz);

// A radio frequency as the program prints it: "474200.0 Hz".
std::string RadioFrequencyText(double hz);

// The dial of a receiver that no rig control reads: a converter, a fixed-tuned
// receiver, an SDR run by another program. The operator says it once.
struct FixedDial {
  double hz = 0.0;  // the dial frequency, > 0
  Sideband sideband = Sideband::kUpper;
  friend bool operator==(const FixedDial&, const FixedDial&) = default;
};

// "usb" and "lsb" (either case) and back; false for anything else.
bool ParseSideband(const std::string& text, Sideband* out);
// "USB", "LSB", or "" for kUnknown: the mode as a rig would name it.
const char* SidebandModeName(Sideband sideband);

}  // namespace zerun
