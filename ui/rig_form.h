// TRigForm: the dialog of "Rig Control...". The rig model comes from
// Hamlib's list (a search field narrows it), then its port and serial speed,
// how its PTT is keyed and on which port, a "Test PTT" button that keys the
// rig for a second, and a status line with the rig's dial frequency or its
// last error. "no rig, fixed dial" takes the dial frequency and sideband
// of a receiver without rig control instead.
//
// The dialog works on the station's rig: Test PTT hands the station the
// settings as they stand, OK keeps them, Cancel gives the station back the
// rig it had. The status line reads what the station's rig worker found; no
// Hamlib call runs on the window thread. Window thread only.
#pragma once

#include <QDialog>
#include <optional>

#include "core/radio_frequency.h"
#include "io/rig_models.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;

namespace zerun {

class StationController;

class TRigForm : public QDialog {
 public:
  TRigForm(QWidget* parent, StationController& station);

  // The rig as the fields stand.
  RigSettings Settings() const;
  // Shows the rig of these settings in the fields.
  void SetSettings(const RigSettings& rig);
  // "no rig, fixed dial" is chosen.
  bool FixedChosen() const;
  // The fixed dial as the fields stand: none unless "no rig, fixed dial" is
  // chosen and the frequency is a number of Hz above 0.
  std::optional<FixedDial> Dial() const;
  // Shows the fixed dial (none: the fields stay as they are).
  void SetDial(const std::optional<FixedDial>& dial);
  // Keeps the models whose number, maker or name holds the text.
  void FilterModels(const QString& text);
  // Hands the station the settings and keys the rig for a second; false
  // (with the reason on the status line) when the settings will not do or
  // the station is transmitting.
  bool TestPtt();
  // The status line from the station's rig.
  void ShowStatus();

  QLineEdit* Search;
  QListWidget* Models;
  QComboBox* Port;
  QComboBox* Baud;
  QComboBox* Ptt;
  QComboBox* PttPort;
  QLineEdit* DialHz;
  QComboBox* DialSideband;
  QPushButton* TestButt;
  QLabel* Status;
  QPushButton* OkButt;
  QPushButton* CancButt;

  void done(int result) override;

 private:
  // Applies the settings to the station; false with the reason shown when
  // they will not do.
  bool Apply();
  void PttChanged();
  void ModelChanged();

  StationController& station_;
  RigSettings start_;
  std::optional<FixedDial> start_dial_;
  QString problem_;  // why the settings were refused, until they change
  QTimer* timer_;
};

}  // namespace zerun
