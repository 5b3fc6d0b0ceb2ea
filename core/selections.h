// The station's choices that the settings record keeps as numbers. Each
// enumerator carries the number stored for it, so the record's bytes stay as
// they are; code names the choice, never the number. Pure; any thread.
#pragma once

namespace zerun {

// The operating state, and the transmit port (the record's numbers).
enum OpStateValue { kReceive = 0, kTransmit = 1, kStandby = 2 };
enum TxPortValue { kLpt1 = 0, kLpt2 = 1, kCom1 = 2, kCom2 = 3, kCom3 = 4, kAudioOut = 5 };

// Where a reception takes its blocks from: the sound input, a WAV file or
// a recording file.
enum class RxSource { kLive, kWavFile, kZerFile };

// The receive decoder.
enum class Decoder : int {
  kNative = 0,     // follows the peak bin and reads its moves
  kAlternate = 1,  // reads the tone grid eight times a symbol (Normal only)
  kSequence = 2,   // matched filter, grid fit and Viterbi search
};

// The command format of the serial tone generator.
enum class SerialFormat : int {
  kNative = 0,  // one byte per tone
  kCorvan = 1,  // Corvan's commands, with "T" to start and "X" to end
};

// The serial tone generator's line speed.
enum class SerialBaud : int {
  k9600 = 0,
  k19200 = 1,
};

// The sound back end of the sound input and output.
enum class AudioBackend {
  kAuto,       // the native client when a server answers, PortAudio otherwise
  kPulse,      // the native client of a PulseAudio or PipeWire server
  kPortAudio,  // PortAudio (plain ALSA, JACK, or a server through ALSA's plug-in)
};

constexpr int BaudRate(SerialBaud b) {
  return b == SerialBaud::k19200 ? 19200 : 9600;
}

}  // namespace zerun
