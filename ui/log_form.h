// TLogForm: the dialog of "Log Contact...". The contact prefilled from the
// station (the call heard, its times, the radio frequency, the report), the
// operator edits it and saves it to the logbook; below, the last ten
// contacts read back from the file, and "worked before" with the last date
// when the call is in the log already. A contact that cannot be saved stays
// in the dialog with the reason, to be saved again. Window thread only.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "core/adif.h"
#include "ui/band_list.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace zerun {

// The contact of a Band Activity row: the call recognised in its text (not
// ownCall), time on when it was found, time off now, its radio frequency,
// speed and SNR (as the report received). utcNow and clockNow are the same
// moment in UTC seconds and in the band list's clock.
Contact ContactOfRow(const BandRow& row, double utcNow, double clockNow,
                     const std::string& ownCall);

class TLogForm : public QDialog {
 public:
  // prefill: the contact as the station heard it (its stationCall and
  // myGrid go into the record as they are); logbook: the file; version:
  // the program's, for a new file's header; utcNow: the clock, seconds.
  TLogForm(QWidget* parent, const Contact& prefill, std::string logbook, std::string version,
           std::function<double()> utcNow);

  // The contact as the fields stand; nullopt and why not in *problem.
  std::optional<Contact> Edited(QString* problem) const;
  // Appends the contact; false with the reason shown on Note.
  bool Save();

  QLineEdit *Call, *TimeOn, *TimeOff, *Freq, *RstSent, *RstRcvd, *Name, *Qth, *Grid, *Comment;
  QLabel *Band, *Mode, *Worked, *Note;
  QTreeWidget* Recent;
  QPushButton *SaveButt, *CancButt;

  void done(int result) override;

 private:
  void ReadLog();
  void ShowWorked();

  Contact prefill_;
  std::string logbook_, version_;
  std::function<double()> utc_now_;
  AdifLog log_;
};

}  // namespace zerun
