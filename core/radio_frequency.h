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

}  // namespace zerun
