// TAudioSelectForm: the sound-device dialog of "Select Audio Input...". It
// lists the input and output devices of the chosen sound back end, lets the
// user pick one of each (or the system's default), and starts the desktop's
// sound mixer. Window thread only.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include "ui/settings_store.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace zerun {

// The sound mixer to start: the usual one for the desktop in use, among
// those installed. program is empty when none is installed.
struct MixerCommand {
  QString program;
  QStringList arguments;
  QString name;  // what the user knows it as
};
// desktop: the value of XDG_CURRENT_DESKTOP; findExecutable: finds a program
// on the PATH (empty when missing).
MixerCommand FindMixer(const QString& desktop,
                       const std::function<QString(const QString&)>& findExecutable);

class TAudioSelectForm : public QDialog {
 public:
  TAudioSelectForm(QWidget* parent, const AudioChoice& current);
  AudioChoice Choice() const;
  // Fills the device lists from the back end in the back-end list.
  void ListDevices();
  // Starts the mixer without waiting for it; false (and the reason shown in
  // the dialog) when there is none or it does not start.
  bool StartMixer();

  QComboBox* Backend;
  QComboBox* Input;
  QComboBox* Output;
  QLabel* Status;
  QPushButton* Mixer;
  QPushButton* OkButt;
  QPushButton* CancButt;

 private:
  AudioChoice start_;
};

}  // namespace zerun
