// One receive channel: the unit of reception. Made with a signal's values
// (speed, Turbo, sideband, centre), it joins the sequence decoder, the
// squelch and the settled text, each character stamped with the input
// sample it was sent at. Its input is the decimated stream of a mixer and
// decimator centred on ChannelValues::centreHz (RxFrontEnd), which its owner
// feeds: the station's own receiver is one channel pinned at the tuned
// centre, the band monitor a finder plus channels, several channels of one
// speed sharing one front end.
//
// What a channel counts of the symbols it reads (locked, strong, repeated
// tones, energy) is what the band monitor judges a reading by and what
// tells a signal's SNR.
//
// Plain class; one thread (the processing thread, or a tool's main thread).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/dsp.h"
#include "core/speed_params.h"
#include "rx/sequence_decoder.h"
#include "rx/squelch.h"

namespace zerun {

// A settled character of a channel.
struct ChannelChar {
  char c = ' ';
  int64_t at = 0;       // input sample at which it was sent (its first tone)
  int64_t symbol = 0;   // the symbol read (since the restart) of its second tone
  bool passed = false;  // through the squelch
  // The signal's centre tone (Hz) as the character's strong tones showed
  // it through the decoder's window then (0: neither stood out).
  double hz = 0.0;
};

class ReceiveChannel {
 public:
  explicit ReceiveChannel(const ChannelValues& values);

  const ChannelValues& Values() const { return values_; }
  // The sideband, from the next symbol read.
  void SetLsb(bool lsb) { values_.lsb = lsb; }
  // A new reception: everything is forgotten, times count from `at`.
  void Restart(int64_t at = 0);
  // A new reception with other values.
  void Remake(const ChannelValues& values) {
    values_ = values;
    Restart();
  }

  // Takes the next n decimated samples (any n); returns true when the
  // tentative text changed or characters settled. A character's sample
  // time counts from the restart's `at`, one decimated sample a decimation
  // factor of input samples.
  bool Process(const Complex* in, int n);
  // The input has ended: every character read settles, the tentative ones
  // too (each two symbols before the next, the last at the last symbol).
  bool Flush();

  // The characters settled since the last TakeSettled, oldest first.
  std::vector<ChannelChar> TakeSettled();
  bool HasSettled() const { return !settled_.empty(); }
  // The characters after the settled ones, which later symbols may rewrite.
  const std::string& Tentative() const { return tentative_; }

  // The signal followed: its centre tone in Hz and its drift in tone steps
  // a symbol (0 until known), while Locked().
  bool Locked() const { return decoder_.Locked(); }
  double SignalHz() const;
  // The centres (Hz) the characters showed (ChannelChar::hz), each moved by
  // whole steps into the decoder's window now: as the newest strong symbol
  // still kept showed it, or the signal's frame when the window sits on it
  // (unmoved when no symbol kept stood out).
  std::vector<double> CentresInWindowNow(const std::vector<ChannelChar>& chars) const;
  // The tones (Hz) held two symbols running since last asked: a station's
  // idle tone, its centre (no tone repeats within a character or from one
  // to the next).
  std::vector<double> TakeIdle();
  double DriftSteps() const { return decoder_.DriftStepsPerSymbol().value_or(0.0); }
  std::optional<double> Drift() const { return decoder_.DriftStepsPerSymbol(); }
  // Whether a tone stood out in most of the last symbols read.
  bool SquelchOpen() const { return squelch_.Open(); }
  // The SNR in 2500 Hz of the strong symbols read (-99 before any).
  double SnrDb() const;

  // Symbols read; the last 64, bit 0 the newest, 1 where a signal was
  // followed; symbols since the last one followed, and since the last
  // character settled.
  int64_t Symbols() const { return decoder_.SymbolsRead(); }
  uint64_t LockedBits() const { return locked_; }
  int UnlockedRun() const { return unlocked_run_; }
  int SinceChar() const { return since_char_; }
  // Of the pairs of neighbouring strong symbols, those whose strongest tone
  // stayed put: a signal read at twice its symbol rate repeats every tone.
  int64_t StrongPairs() const { return pairs_; }
  int64_t Repeats() const { return repeats_; }

  const SequenceDecoder& Decoder() const { return decoder_; }

 private:
  // Counts the symbols read by the last call to the decoder.
  void CountSymbols();
  // Stamps and squelches characters read as `reads` tell.
  void Settle(const std::string& chars, const std::vector<CharRead>& reads);

  ChannelValues values_;
  int64_t symbol_samples_ = 0;
  SequenceDecoder decoder_;
  Squelch squelch_;
  SequenceOutput out_;
  std::vector<ChannelChar> settled_;
  std::string tentative_;
  std::vector<CharRead> tentative_reads_;
  int64_t born_ = 0;  // the first input sample of this reception
  uint64_t locked_ = 0;
  int unlocked_run_ = 0;
  int since_char_ = 0;
  int64_t pairs_ = 0, repeats_ = 0;
  int last_position_ = -1;
  double energy_sum_ = 0.0;  // symbol energy over noise density, summed over strong symbols
  int64_t energy_count_ = 0;
  // What each recent symbol showed, by symbol, for the characters that
  // settle kDecisionDelay symbols later: the centre (0 unless it stood out
  // while the decoder followed the signal) and the window's centre position
  // then, and its strongest tone (Hz) and whether it stood out.
  struct ReadCentre {
    double hz = 0.0;
    int windowSteps = 0;
    double toneHz = 0.0;
    bool strong = false;
  };
  static constexpr int kReadsKept = 64;
  std::array<ReadCentre, kReadsKept> reads_kept_{};
  std::vector<double> idle_;  // tones held two symbols, up to kReadsKept
};

}  // namespace zerun
