// TBandForm: the "Band Activity" window. A list of the signals the band
// monitor reads, live (frequency, speed, SNR, age, the last 40 characters),
// the signals gone greyed with their text kept; below it the whole text of
// the signal selected; a status line at the bottom.
//
// Shown, the window turns the station's band monitor on; hidden (closed), it
// turns it off. The news reach it through the main window's ShowBandNews.
// A double-click on a signal hands its row to onTune. Frequencies are radio
// frequencies while the station knows the rig's dial, audio frequencies
// otherwise. Window thread only.
#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/band_news.h"
#include "ui/band_list.h"

class QLabel;
class QPlainTextEdit;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace zerun {

class StationController;

class TBandForm : public QWidget {
 public:
  enum Column { kFreqCol, kSpeedCol, kSnrCol, kDriftCol, kAgeCol, kTextCol, kColumns };

  TBandForm(QWidget* parent, StationController& station);

  // The monitor starts afresh (a reception starts): the signals listed are gone.
  void NewRun();
  // The monitor's news, in time order, from source (the WAV file that plays;
  // empty: live input).
  void TakeNews(const std::vector<BandNews>& news, const std::string& source = {});
  // Ages, the text pane and the status line, as of now; a timer calls it
  // every second.
  void Refresh();
  // A line on the status line for a few seconds (why a double-click did
  // nothing).
  void Note(const QString& text);

  const BandList& List() const { return list_; }
  // The row that a list item shows (0: none).
  int RowId(const QTreeWidgetItem* item) const;
  QTreeWidgetItem* Item(int rowId) const;

  // A double-click on a signal.
  std::function<void(const BandRow&)> onTune;
  // The clock behind the ages, in seconds; tests may set their own.
  std::function<double()> clock;

  QTreeWidget* Signals;
  QPlainTextEdit* Text;
  QLabel* Status;

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  void ShowRows();
  void ShowSelectedText();
  QString StatusText() const;

  StationController& station_;
  BandList list_;
  std::unordered_map<int, QTreeWidgetItem*> items_;  // by row id
  QTimer* timer_;
  QString note_;
  double note_until_ = 0.0;
};

}  // namespace zerun
