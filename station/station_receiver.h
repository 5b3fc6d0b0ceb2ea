// The station's receiver: the receive chain, the threads that feed it, the
// input (sound input, WAV file or recording file), the two recordings, the
// decoded-text screen and the waterfall picture. The controller decides when
// reception starts and stops; the receiver does it.
//
// Threads: window thread only. While it receives from a sound input or on
// its own threads, the processing thread feeds the chain and the re-queue
// thread meters and records the input; their news come back through
// synchronised and posted calls. A file played with PlaybackThreads::kCaller
// is fed to the chain on the window thread itself (RunHere), with no other
// thread involved.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/latency.h"
#include "core/nco.h"
#include "core/selections.h"
#include "core/station_state.h"
#include "core/station_view.h"
#include "core/waterfall_bitmap.h"
#include "core/window_thread.h"
#include "io/file_reader.h"
#include "io/input_buffers.h"
#include "io/requeue.h"
#include "io/sound_input.h"
#include "io/wav_file.h"
#include "io/zer_file.h"
#include "rx/do_process.h"
#include "rx/out_screen.h"
#include "rx/rx_chain.h"
#include "station/station_controller.h"
#include "station/station_snapshot.h"

namespace zerun {

class StationReceiver {
 public:
  // st is the controller's state (events, speed, range), which outlives
  // the receiver; logPath the capture log.
  StationReceiver(WindowThread& window, StationView& view, StationState& st,
                  std::shared_ptr<Nco> nco, const std::string& logPath);
  ~StationReceiver();
  StationReceiver(const StationReceiver&) = delete;
  StationReceiver& operator=(const StationReceiver&) = delete;

  bool Ok() const { return chain_.Ok(); }
  RxChain& Chain() { return chain_; }
  const RxChain& Chain() const { return chain_; }
  TOutScreen& Screen() { return screen_; }
  // The waterfall picture; window thread.
  const WaterfallBitmap& Bitmap() const { return bitmap_; }
  // The re-queue thread, which serves a sound output's refills too.
  TReQueBuffer& Requeue() { return *requeue_; }
  // Hears the band monitor's news of every block (window thread).
  void OnBandNews(std::function<void(const std::vector<BandNews>&)> fn) {
    band_news_ = std::move(fn);
  }
  // Hears that the sound input lost its device during a live reception
  // that still runs (window thread).
  void OnInputLost(std::function<void(const std::string&)> fn) { input_lost_ = std::move(fn); }

  // ---- input ----
  void OpenSoundInput(const std::string& device, AudioBackend backend);
  void SetSoundInput(SoundInput* input);
  uint64_t SoundInputOverruns() const;
  // Opens a file for playback: false (after the message for a WAV file)
  // when it cannot be played. Open recordings close first.
  bool OpenWav(const std::string& path);
  bool OpenZer(const std::string& path);

  // ---- reception ----
  // Starts reception from the source, the threads as asked. False, after the
  // messages, when live input cannot start.
  bool Start(RxSource source, StationController::PlaybackThreads threads);
  // Ends the reception under way (nothing when none runs).
  void Stop();
  // Requests the first block of a file played on the receiver's threads.
  void StartPlayback();
  // Plays the file opened for kCaller on the calling thread to its end, or
  // until stop says so, with everything the chain held back.
  void RunHere(const std::function<bool()>& stop);
  // The played file has ended (nothing for live input).
  bool InputEnded() const;
  RxSource Source() const { return source_; }
  bool Running() const { return running_; }
  // The level meter moves only while the station receives.
  void SetReceiving(bool on) { requeue_->SetReceiving(on); }

  // ---- speed and range, between receptions and at retunes ----
  void ApplySpeed();
  void ApplyDisplayRange();
  // A recording that runs starts a new segment (the range changed).
  void NewSegment();
  // Ends the recording file set up, with a notice: it holds one speed.
  void EndZerRecordingForSpeedChange();

  // ---- recordings ----
  void SetupRecording(bool wav, const std::string& path, bool forceExtension);
  void SetRecording(bool wav, bool on);
  // Both recordings end (a file is played, or the station transmits).
  void CloseRecordings();
  void EndRecordingsForTransmit();
  // Quitting: the recordings and the capture log close.
  void Quit();

  void Fill(ReceiveSnapshot& s) const;

 private:
  RecordingFile& FileOf(bool wav);
  // What one block produced, on the window thread: the band monitor's
  // news, the waterfall row and peak, and the screen's edit, in that order.
  void Show(const RxOutput& out);
  void RunWavHere(const std::function<bool()>& stop);
  void RunZerHere(const std::function<bool()>& stop);

  WindowThread& window_;
  StationView& view_;
  StationState& st_;
  WavReader wav_reader_;
  WavWriter wav_writer_;
  ZerFile zer_;
  InputBuffers input_;
  RxChain chain_;
  TOutScreen screen_;
  WaterfallBitmap bitmap_;
  // From a live block's capture to the end of its processing; the
  // processing thread's while it runs.
  LatencyHistogram latency_;
  std::unique_ptr<TReQueBuffer> requeue_;
  std::unique_ptr<TDoProcess> proc_thread_;
  std::unique_ptr<TGetBuffer> file_thread_;
  std::unique_ptr<SoundInput> owned_input_;
  SoundInput* sound_input_ = nullptr;
  RxSource source_ = RxSource::kLive;  // of the reception that runs or ran last
  bool running_ = false;
  bool on_caller_ = false;        // the reception is fed by RunHere
  bool real_time_ = false;        // a WAV file is read at its own pace
  bool caller_ended_ = false;     // RunHere has played the file through
  uint64_t caller_blocks_ = 0;    // blocks RunHere fed since the start
  std::atomic<unsigned> run_{0};  // counts stops of reception
  std::function<void(const std::vector<BandNews>&)> band_news_;
  std::function<void(const std::string&)> input_lost_;
};

}  // namespace zerun
