// TSpotForm: the dialog of "Spotting...". The receiving station's callsign,
// locator and antenna, the server the reports go to, whether the stations
// the band monitor hears are reported, and how reporting goes: the spots
// sent so far and the last error. OK checks the fields and keeps them;
// Cancel leaves everything as it was. Window thread only.
#pragma once

#include <QDialog>
#include <functional>

#include "core/spot_values.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace zerun {

class TSpotForm : public QDialog {
 public:
  // status: how reporting goes now (spots sent, last error), read four
  // times a second while the dialog is open.
  TSpotForm(QWidget* parent, const SpotSettings& settings, std::function<SpotStatus()> status);

  // The settings as the fields stand.
  SpotSettings Settings() const;
  // Empty when the fields will do; otherwise why not, in a sentence.
  QString Problem() const;
  void ShowStatus();

  QCheckBox* On;
  QLineEdit* Callsign;
  QLineEdit* Locator;
  QLineEdit* Antenna;
  QLineEdit* Server;
  QLabel* Sent;
  QLabel* Error;
  QLabel* Note;
  QPushButton* OkButt;
  QPushButton* CancButt;

  void done(int result) override;

 private:
  std::function<SpotStatus()> status_;
  QTimer* timer_;
};

}  // namespace zerun
