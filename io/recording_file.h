// What the station's recording set-up needs of a recording file (the WAV
// recording and the recording file share one set-up and one switch).
// Window thread, apart from Recording(), which the thread that writes the
// file reads, and SetRecording(false), with which that thread stops a
// recording it cannot write.
#pragma once

#include <string>

#include "core/relaxed.h"

namespace zerun {

class RecordingFile {
 public:
  virtual ~RecordingFile() = default;
  virtual void SetFileName(const std::string& path) = 0;
  virtual std::string FileName() const = 0;
  // Creates (or truncates) the named file for recording; false on failure,
  // with errno saying why.
  virtual bool OpenForRecording() = 0;
  // Finalises and closes the file; empties the name.
  virtual void CloseRecording() = 0;

  // The recording switch: while on, the blocks that arrive are written.
  void SetRecording(bool on) { recording_ = on; }
  bool Recording() const { return recording_; }

 private:
  Relaxed<bool> recording_{false};
};

}  // namespace zerun
