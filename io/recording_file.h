// What the station's recording set-up needs of a recording file (the WAV
// recording and the recording file share one set-up and one switch).
// Window thread.
#pragma once

#include <string>

namespace zerun {

class RecordingFile {
 public:
  virtual ~RecordingFile() = default;
  virtual void SetFileName(const std::string& path) = 0;
  virtual std::string FileName() const = 0;
  // Creates (or truncates) the named file for recording; false on failure.
  virtual bool OpenForRecording() = 0;
  // Finalises and closes the file; empties the name.
  virtual void CloseRecording() = 0;
};

}  // namespace zerun
