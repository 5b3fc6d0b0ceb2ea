// The main window's side of the contact log: the "Log Contact..." dialog,
// prefilled from what the station heard.
#include <QDir>
#include <QFileInfo>
#include <QTreeWidget>

#include "core/speed_params.h"
#include "core/utc_text.h"
#include "station/station_controller.h"
#include "ui/band_form.h"
#include "ui/log_form.h"
#include "ui/main_form.h"
#include "zerun_version.h"

namespace zerun {

void TMainForm::LogContactClick() {
  const double now = UtcNow();
  const StationSnapshot s = station_->Snapshot();
  // The signal: the Band Activity row selected, or else the one heard last.
  const BandRow* row = nullptr;
  if (BandForm) {
    const BandList& list = BandForm->List();
    if (const QTreeWidgetItem* item = BandForm->Signals->currentItem()) {
      row = list.Row(BandForm->RowId(item));
    } else {
      for (const BandRow& r : list.Rows())
        if (!row || r.heardAt > row->heardAt) row = &r;
    }
  }
  Contact c;
  if (row) {
    c = ContactOfRow(*row, now, BandForm->clock(), spot_settings_.callsign);
  } else {
    // The station's own receiver: its dial and speed.
    c.timeOn = c.timeOff = now;
    c.freqHz = s.RadioHz(s.signalLocked ? s.signalCentreHz : s.rxCenterHz);
    c.speed = SpeedText(s.speedSel, s.turboDiv == 2, s.rxLsb);
  }
  c.stationCall = spot_settings_.callsign;
  c.myGrid = spot_settings_.locator;
  const QString path = store_.LogbookPath();
  QDir().mkpath(QFileInfo(path).absolutePath());
  TLogForm dialog(this, c, path.toStdString(), kVersion, UtcNow);
  dialog.exec();
}

}  // namespace zerun
