/*
 * Runs one reception at a time, from live sound, a WAV file or a recording file, and passes what
 * the receive chain produces to the view. Start sets up the chain, then either gives it to a
 * processing thread, with a reader thread added for a WAV file, or leaves it to RunHere on the
 * calling thread; both routes deliver through Show. A file has to be opened before Start, and on
 * the threaded route StartPlayback then requests its first block. Stop joins the threads before it
 * closes what they read from. The threads signal each other through the events in st_, which
 * outlives them.
 */
#include "station/station_receiver.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/tone_code.h"
#include "io/sound_backend.h"
#include "rx/spectrum.h"
#include "station/station_controller.h"

namespace zerun {

StationReceiver::StationReceiver(WindowThread& window, StationView& view, StationState& st,
                                 std::shared_ptr<Nco> nco, const std::string& logPath)
    : window_(window), view_(view), st_(st), chain_(std::move(nco)), screen_(view, logPath) {
  chain_.SetRecorder(&zer_);
  input_.Reset(st_.BlockLen);
  // The re-queue thread is given input_ and wav_writer_. Both are declared before requeue_, so
  // they are destroyed after it.
  requeue_ = std::make_unique<TReQueBuffer>(
      window_, view_, input_, wav_writer_,
      RequeueEvents{st_.InDoneEvent, st_.OutDoneEvent, st_.ReQueStopEvent});
  requeue_->SetPriority(ThreadPriority::kHighest);
  bitmap_.Fill(NearestPaletteIndex(Rgb{0, 0, 128}));
}

// Stop waits for every buffer handed over to come back, so it runs while the re-queue thread is
// still there.
StationReceiver::~StationReceiver() {
  if (running_) Stop();
  requeue_->Stop();
}

// ---- input ----

void StationReceiver::OpenSoundInput(const std::string& device, AudioBackend backend) {
  // The assignment destroys the input owned before. sound_input_ may still hold its address until
  // SetSoundInput replaces it, so nothing may use that pointer in between.
  owned_input_ =
      MakeSoundInput(backend, input_, HandOffEvents{st_.InDoneEvent, st_.BlockReadyEvent}, device);
  SetSoundInput(owned_input_.get());
}

// The input stays the caller's and must outlive its use here. Null is allowed: live reception then
// fails in Start with a message, and the overrun count reads 0.
void StationReceiver::SetSoundInput(SoundInput* input) {
  sound_input_ = input;
  if (!input) return;
  // Called on the back end's thread; the news goes to the window thread, and
  // counts only while the reception that lost its device still runs (a stop
  // counts a new run).
  input->SetLostHandler([this](const std::string& text) {
    // The run number is taken when the device is lost and compared when the news is served. If it
    // is lost in run 0 and Stop makes that 1 before the post is served, the news is dropped. This
    // read happens off the window thread, which is why run_ is atomic.
    const unsigned run = run_.load();
    window_.Post([this, run, text] {
      if (run != run_.load() || !running_ || source_ != RxSource::kLive) return;
      if (input_lost_) input_lost_(text);
    });
  });
}

uint64_t StationReceiver::SoundInputOverruns() const {
  return sound_input_ ? sound_input_->Overruns() : 0;
}

bool StationReceiver::OpenWav(const std::string& path) {
  CloseRecordings();
  std::string message;
  if (wav_reader_.WavOpenRead(path, &message) != 0) {
    view_.ShowWarning(message);
    return false;
  }
  return true;
}

// zer_ serves both recording and playback, so a recording has to close before its name is
// replaced. Unlike OpenWav, a failure shows no message here.
bool StationReceiver::OpenZer(const std::string& path) {
  CloseRecordings();
  zer_.SetFileName(path);
  std::string recordedOn;
  if (!zer_.ZerOpenRead(&recordedOn)) {
    zer_.ZerClose();
    return false;
  }
  view_.SetInAreaText(recordedOn);
  return true;
}

// ---- reception ----

bool StationReceiver::Start(RxSource source, StationController::PlaybackThreads threads) {
  using Threads = StationController::PlaybackThreads;
  // A recording file supplies decimated records straight from zer_, so it does not need the input
  // buffers.
  if (source != RxSource::kZerFile) input_.Reset(st_.BlockLen);
  // Before anything feeds the chain: it is the feeder's after that.
  chain_.Configure(Derive(st_.SpeedSel, st_.TurboDiv == 2));
  chain_.SetMixHz(st_.DisplayLowHz);
  chain_.SetDistortion(st_.Distortion);
  chain_.Restart(source != RxSource::kZerFile);
  latency_.Clear();
  source_ = source;
  // Live input cannot be pulled by a caller, so a request for kCaller with a live source still
  // gets the threads.
  on_caller_ = threads == Threads::kCaller && source != RxSource::kLive;
  real_time_ = threads == Threads::kRealTime;
  caller_ended_ = false;
  caller_blocks_ = 0;
  st_.WavPlayback = source == RxSource::kWavFile;
  zer_.SetPlaying(source == RxSource::kZerFile);
  running_ = true;
  if (on_caller_) return true;

  proc_thread_ = std::make_unique<TDoProcess>(
      window_, chain_, input_, zer_, source,
      ProcessEvents{st_.BlockReadyEvent, st_.ProcStopEvent, st_.FileReadEvent},
      ProcessShow{[this](const RxOutput& out) { Show(out); }, [this] { view_.SetInAreaText(""); }},
      latency_);
  proc_thread_->SetPriority(ThreadPriority::kHighest);

  SoundError error;
  // The processing thread exists before the device starts, so the first block already has a taker.
  if (source == RxSource::kLive && (!sound_input_ || !sound_input_->StartSoundInput(&error))) {
    if (!sound_input_) error = SoundError{"Audio input error", "There is no sound input."};
    if (error.caption.empty()) {
      view_.ShowWarning(error.text);
    } else {
      view_.ShowError(error.caption, error.text);
    }
    // The destructor calls Stop only while running_ is set, so a failed start has to end its own
    // thread before it clears the flag.
    st_.ProcStopEvent.Set();
    proc_thread_->WaitFor();
    proc_thread_.reset();
    running_ = false;
    return false;
  }
  if (source == RxSource::kWavFile) {
    file_thread_ = std::make_unique<TGetBuffer>(window_, wav_reader_, input_,
                                                HandOffEvents{st_.InDoneEvent, st_.BlockReadyEvent},
                                                st_.FileReadEvent, st_.FileStopEvent, real_time_);
  }
  return true;
}

// The thread steps accept a missing thread, as after a reception fed by RunHere, which creates
// none.
void StationReceiver::Stop() {
  running_ = false;
  run_.fetch_add(1);  // news of a lost input from this run is stale now
  if (proc_thread_) {
    st_.ProcStopEvent.Set();
    proc_thread_->SetPriority(ThreadPriority::kNormal);
    proc_thread_->WaitFor();
    proc_thread_.reset();
  }
  view_.SetPeakText("");

  if (st_.WavPlayback) {
    st_.FileStopEvent.Set();
    // The reader thread uses wav_reader_, so it must have ended before the file closes.
    if (file_thread_) file_thread_->WaitFor();
    file_thread_.reset();
    wav_reader_.Close();
    st_.WavPlayback = false;
  } else if (sound_input_ && !zer_.Playing()) {
    sound_input_->StopSoundInput();
  }
  // Every buffer handed over comes back before the next start reuses them.
  input_.WaitAllReturned();

  // Playing() must stay true until here: the branch above uses it to leave alone a sound input
  // that this reception did not start. The processing thread, which reads zer_, has already ended.
  if (zer_.Playing()) {
    zer_.ZerClose();
    view_.SetInAreaText("");
    zer_.SetPlaying(false);
  }
  view_.SetLevel(0, kLevelNavy);

  // Text still open to revision is final once the input has stopped.
  screen_.SettleTail();
  screen_.CloseLog();
  screen_.EndCapture();
}

// A WAV file starts with its reader thread, which fills the input buffers. A recording file has no
// reader thread, so the processing thread is woken directly.
void StationReceiver::StartPlayback() {
  if (!running_ || on_caller_) return;
  if (source_ == RxSource::kWavFile) st_.FileReadEvent.Set();
  if (source_ == RxSource::kZerFile) st_.BlockReadyEvent.Set();
}

// A WAV file reports its end only until Stop releases the reader thread, while caller_ended_ stays
// set until the next Start.
bool StationReceiver::InputEnded() const {
  if (on_caller_) return caller_ended_;
  switch (source_) {
    case RxSource::kWavFile:
      return file_thread_ && file_thread_->Ended();
    case RxSource::kZerFile:
      return zer_.Ended();
    case RxSource::kLive:
      break;
  }
  return false;
}

void StationReceiver::Show(const RxOutput& out) {
  if (!out.news.empty() && band_news_) band_news_(out.news);
  if (out.row) {
    // The picture scrolls, the row goes on top and the peak is shown, in
    // one call.
    bitmap_.ScrollDown();
    std::copy(out.line.begin(), out.line.end(), bitmap_.Row(0));
    view_.WaterfallLineDrawn(bitmap_);
    if (chain_.ShowPeaks()) view_.SetPeakText(PeakFreqText(out.peakHz));
  }
  if (out.edited) out.edit.ApplyTo(screen_);
}

// Works once for each Start. The flush also runs when stop ended the playback early, and a second
// call then does nothing. Stop is still needed to close the file.
void StationReceiver::RunHere(const std::function<bool()>& stop) {
  if (!running_ || !on_caller_ || caller_ended_) return;
  if (source_ == RxSource::kZerFile) {
    RunZerHere(stop);
  } else {
    RunWavHere(stop);
  }
  Show(chain_.Flush());
  caller_ended_ = true;
}

void StationReceiver::RunWavHere(const std::function<bool()>& stop) {
  // n counts 16-bit samples and must not exceed kMaxBlockLen, the fixed size of the array. Writing
  // takes bytes, so 512 samples would be 1024 bytes.
  const int n = chain_.BlockLen();
  std::array<int16_t, kMaxBlockLen> block{};
  LevelMeter meter;
  while (!(stop && stop()) && wav_reader_.ReadBlock(block.data(), n)) {
    ++caller_blocks_;
    // What the re-queue thread does with a block of the file reader's.
    if (wav_writer_.Recording() && !wav_writer_.WavWriteBlock(block.data(), n * 2)) {
      // A failed write ends the recording only; this block and those after it are still decoded.
      wav_writer_.WavClose();
      wav_writer_.SetRecording(false);
      view_.SetRecLed(RecLed::kWav, false);
      view_.ShowWarning(std::string("Errors occurred while writing WAV file") +
                        std::string(21, ' ') + "\n WAV recording has been shut down");
    }
    const LevelReading level = meter.Step(block.data(), n);
    view_.SetLevel(level.position, level.colour);
    Show(chain_.Work(block.data()));
  }
}

void StationReceiver::RunZerHere(const std::function<bool()>& stop) {
  // The clamp keeps a record within the fixed array, whatever length the chain reports.
  const int n = std::clamp(chain_.DecimBlockLen(), 1, kMaxDecimBlockLen);
  const int bytes = n * static_cast<int>(sizeof(Complex));
  std::array<Complex, kMaxDecimBlockLen> record{};
  while (!(stop && stop())) {
    const bool read = zer_.ZerReadBlock(record.data(), bytes);
    // The "Recorded on" line goes with the last record.
    if (!read) view_.SetInAreaText("");
    // The end of the file is passed on as one null record, so a file of 100 records makes 101
    // calls. When stop ends the loop, no null record is sent.
    Show(chain_.WorkDecimated(read ? record.data() : nullptr));
    if (!read) break;
  }
}

// ---- speed and range ----

void StationReceiver::ApplySpeed() {
  zer_.SetDecimFactor(st_.DecimFactor);
  ApplyDisplayRange();
}

void StationReceiver::ApplyDisplayRange() {
  chain_.SetMixHz(st_.DisplayLowHz);
  chain_.SetDisplayLowBin(st_.DisplayLowBin);
  zer_.SetDisplayLowHz(st_.DisplayLowHz);
}

void StationReceiver::NewSegment() {
  // Asked for after the range has changed, so that a header written in
  // between cannot carry the old range into the new segment.
  if (zer_.Recording()) zer_.StartSegment();
}

// A file that is set up but paused ends too, since the test is on its name and not on Recording().
// The name is copied first because the warning needs it after the close.
void StationReceiver::EndZerRecordingForSpeedChange() {
  const std::string name = zer_.FileName();
  if (name.empty() || zer_.Playing()) return;
  zer_.ZerClose();
  zer_.SetRecording(false);
  view_.SetRecLed(RecLed::kZer, false);
  view_.ShowWarning("The recording into " + name + " has ended: a recording file holds one speed.");
}

// ---- recordings ----

RecordingFile& StationReceiver::FileOf(bool wav) {
  if (wav) return wav_writer_;
  return zer_;
}

// The file is opened at once, even when recording is off. If A is being recorded when B is chosen,
// A closes and recording goes on in B; if A was paused, B opens paused. On failure the name is
// emptied, which makes SetRecording refuse until another file is set up.
void StationReceiver::SetupRecording(bool wav, const std::string& path, bool forceExtension) {
  RecordingFile& file = FileOf(wav);
  const RecLed led = wav ? RecLed::kWav : RecLed::kZer;
  // A recording that runs goes on into the new file.
  bool remembered = file.Recording();
  file.SetRecording(false);
  file.CloseRecording();
  const std::string name = forceExtension ? ForceExtension(path, wav ? ".wav" : ".zer") : path;
  file.SetFileName(name);
  if (!file.OpenForRecording()) {
    const int err = errno;  // the open's own
    view_.ShowWarning("Unable to open " + name + " for writing: " + std::strerror(err));
    file.SetFileName("");
    view_.SetRecLed(led, false);
    remembered = false;
  }
  file.SetRecording(remembered);
}

// Switching off leaves the file open, so switching on again continues in the same file.
void StationReceiver::SetRecording(bool wav, bool on) {
  RecordingFile& file = FileOf(wav);
  if (file.FileName().empty()) return;
  file.SetRecording(on);
  view_.SetRecLed(wav ? RecLed::kWav : RecLed::kZer, on);
}

void StationReceiver::CloseRecordings() {
  wav_writer_.WavClose();
  wav_writer_.SetRecording(false);
  view_.SetRecLed(RecLed::kWav, false);
  zer_.ZerClose();
  zer_.SetRecording(false);
  view_.SetRecLed(RecLed::kZer, false);
}

// Unlike CloseRecordings, this leaves a file that is set up but paused as it is.
void StationReceiver::EndRecordingsForTransmit() {
  if (wav_writer_.Recording()) {
    wav_writer_.WavClose();
    wav_writer_.SetRecording(false);
    view_.SetRecLed(RecLed::kWav, false);
  }
  if (zer_.Recording()) {
    zer_.ZerClose();
    zer_.SetRecording(false);
    view_.SetRecLed(RecLed::kZer, false);
  }
}

void StationReceiver::Quit() {
  zer_.ZerClose();
  wav_writer_.WavClose();
  zer_.SetRecording(false);
  wav_writer_.SetRecording(false);
  screen_.CloseLog();
}

void StationReceiver::Fill(ReceiveSnapshot& s) const {
  s.speedSel = st_.SpeedSel;
  s.turboDiv = st_.TurboDiv;
  s.decoder = chain_.SelectedDecoder();
  s.rxLsb = chain_.Lsb();
  s.distortion = st_.Distortion;
  s.showPeaks = chain_.ShowPeaks();
  s.carrierNotch = chain_.Notch();
  s.squelch = chain_.Squelch();
  s.bandMonitor = chain_.BandMonitorSet();
  s.speed = Derive(st_.SpeedSel, st_.TurboDiv == 2);
  s.rxCenterHz = st_.RxCenterHz;
  s.displayLowHz = st_.DisplayLowHz;
  s.displayLowBin = st_.DisplayLowBin;
  s.peakFreqHz = chain_.PeakHz();
  s.signalLocked = chain_.SignalLocked();
  // Counts bins from the left edge: half the picture, plus the tone steps turned into bins. With
  // illustrative values of 500 bins, 4 bins per tone, 2 steps, 2 Hz bins and a low edge of 300 Hz,
  // it gives 300 + (250 + 8) * 2 = 816 Hz.
  s.signalCentreHz = static_cast<float>(
      st_.DisplayLowHz + (kWaterfallWidth / 2 + kBinsPerTone * chain_.SignalCentreSteps()) *
                             static_cast<double>(st_.BinWidthHz));
  if (const std::optional<float> drift = chain_.SignalDriftSteps())
    s.signalDrift = DriftText(s.speed, *drift);
  s.rangeText = st_.RangeText();
  s.wavPlayback = st_.WavPlayback;
  s.zerPlayback = zer_.Playing();
  // The state is tested too, because caller_ended_ outlasts the reception it belongs to.
  s.inputEof = st_.OpState == kReceive && InputEnded();
  s.wavRecording = wav_writer_.Recording();
  s.zerRecording = zer_.Recording();
  s.wavFileName = wav_writer_.FileName();
  s.zerFileName = zer_.FileName();
  s.zerWriteErrors = zer_.WriteErrors();
  s.zerRecordsRead = zer_.RecordsRead();
  s.triggerText = screen_.TriggerText();
  s.triggerMatchPos = screen_.TriggerMatchPos();
  s.capturing = screen_.Capturing();
  s.captureLogOpen = screen_.LogOpen();
  // Blocks fed by RunHere never pass through input_, so they have their own count. None can be
  // dropped, as each is processed before the next is read.
  s.blocksCompleted = on_caller_ ? caller_blocks_ : input_.Completed();
  s.blocksDropped = on_caller_ ? 0 : input_.Dropped();
  // Until then s keeps the latency figures it came with, which are zero in a fresh snapshot.
  if (!proc_thread_) {  // the histogram is the processing thread's while it runs
    s.latencyCount = latency_.Count();
    s.latencyMedianMs = latency_.Percentile(0.5);
    s.latencyP99Ms = latency_.Percentile(0.99);
    s.latencyMaxMs = latency_.Percentile(1.0);
  }
}

}  // namespace zerun
