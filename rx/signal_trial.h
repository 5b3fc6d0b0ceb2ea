// One place of the band that the band monitor reads: a receive chain (mixer
// and decimator, RxFrontEnd) of one speed centred on a candidate frequency,
// and readings of its decimated stream, one receive channel each: with and
// without Turbo, on both sidebands unless one is given.
//
// Its life: made with its values where a finder names a candidate, it is a
// trial. It is fed the input from the start of the history it reads (one
// block of its speed a Feed) and asked now and then to decide: a reading
// passes once its decoder has followed a signal through most of the
// trial's symbols and its text scores as operating text (text_score.h),
// clearly better than any other reading. The band monitor, which knows the
// other places, then takes it or ends the trial. Once taken, the other
// readings go and the trial reads the signal found: its settled characters,
// through the squelch, go out as pieces of text, each with the frequency the
// signal showed.
//
// Plain class; one thread (the band monitor's).
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/band_news.h"
#include "core/nco.h"
#include "core/speed_params.h"
#include "rx/front_end.h"
#include "rx/receive_channel.h"

namespace zerun {

// Half the width of a signal's tones of a speed, and a little for the
// window: Hz either side of its centre.
double SignalHalfWidthHz(int speedSel);

struct TrialReading;  // one reading of a trial (signal_trial.cpp)

// The reading a trial names when asked to decide.
struct TrialPick {
  size_t reading = 0;  // which of the trial's readings
  double hz = 0.0;     // the signal's centre tone as that reading follows it
  int64_t from = 0;    // the input sample its first character through the squelch was sent at
  size_t drop = 0;     // the characters it drops from its start (noise before the call)
};

class SignalTrial {
 public:
  struct Values {
    int speedSel = kNormal;
    double hz = 0.0;          // where the chain is centred: the candidate's centre
    bool wide = false;        // named by the band finder's wide box (a Fast signal)
    std::optional<bool> lsb;  // the sideband, or both tried
    int64_t born = 0;         // the first input sample it reads (of the history kept)
    int64_t created = 0;      // the input sample at which it was made: its age counts from here
    // The symbols a symbol detector weighed to name its centre (0: the band
    // finder named it).
    int symbols = 0;
  };

  SignalTrial(const Values& values, std::shared_ptr<const CosTable> table);
  ~SignalTrial();
  SignalTrial(const SignalTrial&) = delete;
  SignalTrial& operator=(const SignalTrial&) = delete;

  int SpeedSel() const { return speed_sel_; }
  double TunedHz() const { return tuned_hz_; }
  bool Wide() const { return wide_; }
  int64_t Born() const { return born_; }
  int64_t Created() const { return created_; }
  int DetectorSymbols() const { return symbols_; }
  // Where it is: the signal's frequency once found, where the chain is
  // centred before.
  double Hz() const { return found_ ? signal_hz_ : tuned_hz_; }
  double HalfWidthHz() const { return SignalHalfWidthHz(speed_sel_); }
  // Input samples in one of its speed's symbols without Turbo.
  int64_t SymbolSamples() const;

  // The next input sample it reads, and the input samples a Feed takes.
  int64_t At() const { return at_; }
  int BlockLen() const { return speed_.blockLen; }
  // What is older than input sample s is not read (it has left the history).
  void SkipTo(int64_t s);
  // Reads the BlockLen() input samples from At() into every reading.
  void Feed(const int16_t* block);
  // The input has ended: every reading's characters settle.
  void Flush();

  // Asked to decide (at the end of the input, however short the trial):
  // the reading that passes, or none yet.
  std::optional<TrialPick> Decide(bool atEnd) const;
  // The longest a trial goes on with nothing taken, in input samples, and
  // whether it has gone on that long at input sample now.
  int64_t LimitSamples() const;
  bool Over(int64_t now) const { return now - created_ > LimitSamples(); }
  // Ends the trial at input sample now: it is taken as having run its
  // course, and goes at the next block.
  void EndTrial(int64_t now);
  // Takes the reading picked: the trial becomes signal number `signal`,
  // whose characters sent up to input sample quietUntil went out before
  // (-1: none); the news of it found goes into *news.
  void Take(const TrialPick& pick, int signal, int64_t quietUntil, std::vector<BandNews>* news);

  // Once taken:
  bool Found() const { return found_; }
  int Signal() const { return signal_; }
  double SignalHz() const { return signal_hz_; }
  // Follows the signal through the blocks fed since last asked: its
  // frequency while its decoder follows it, its settled text into pieces,
  // a piece out after a pause. False once the signal has gone (its decoder
  // has followed nothing for a while).
  bool FollowSignal(std::vector<BandNews>* news);
  // Settled characters through the squelch into the signal's piece, which
  // goes out when it is long enough.
  void TakeSettled(std::vector<BandNews>* news);
  // The signal has gone (or the input ended): its last piece and the news
  // of it gone go out.
  void End(std::vector<BandNews>* news);
  // The last input sample whose text went out.
  int64_t LastOut() const { return std::max(last_at_, quiet_until_); }
  // The signal as a live list shows it.
  BandSignal Listing() const;

 private:
  TrialReading& Taken() { return *readings_.front(); }
  const TrialReading& Taken() const { return *readings_.front(); }
  void EndPiece(std::vector<BandNews>* news);
  // A news of the signal found, at t seconds from the start of the input.
  BandNews News(BandNews::Kind kind, double t, const std::string& text) const;

  int speed_sel_;
  double tuned_hz_;
  bool wide_;
  SpeedParams speed_;
  RxFrontEnd chain_;
  std::vector<std::unique_ptr<TrialReading>> readings_;
  int64_t at_ = 0;
  int64_t born_ = 0;
  int64_t created_ = 0;
  int symbols_ = 0;

  bool found_ = false;
  int signal_ = 0;
  double signal_hz_ = 0.0;
  std::string piece_;
  int64_t piece_at_ = 0;
  std::vector<ChannelChar> shown_;  // the piece's characters that showed the centre
  // Characters sent up to this input sample went out before (a signal back).
  int64_t quiet_until_ = -1;
  int64_t first_at_ = 0, last_at_ = 0;
};

}  // namespace zerun
