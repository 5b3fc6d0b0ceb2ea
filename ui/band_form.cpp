#include "ui/band_form.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QShowEvent>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "station/station_controller.h"
#include "ui/fonts.h"
#include "ui/skin_pictures.h"

namespace zerun {
namespace {

constexpr int kRowIdRole = Qt::UserRole;
constexpr int kSortRole = Qt::UserRole + 1;
constexpr double kNoteSeconds = 8.0;

// Sorts numbers as numbers: each column keeps its sort key beside its text.
class SignalItem : public QTreeWidgetItem {
 public:
  using QTreeWidgetItem::QTreeWidgetItem;
  bool operator<(const QTreeWidgetItem& other) const override {
    const int c = treeWidget() ? treeWidget()->sortColumn() : 0;
    const QVariant a = data(c, kSortRole), b = other.data(c, kSortRole);
    if (a.isValid() && b.isValid() && a != b) return QVariant::compare(a, b) < 0;
    return data(0, kSortRole).toDouble() < other.data(0, kSortRole).toDouble();
  }
};

// Numbers to the right; the times centred, which keeps them clear of the text.
Qt::Alignment Alignment(int column) {
  switch (column) {
    case TBandForm::kFreqCol:
    case TBandForm::kSnrCol:
    case TBandForm::kDriftCol:
    case TBandForm::kSureCol:
      return Qt::AlignRight | Qt::AlignVCenter;
    case TBandForm::kFoundCol:
    case TBandForm::kAgeCol:
      return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
      return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

double SteadySeconds() {
  static QElapsedTimer started = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return static_cast<double>(started.nsecsElapsed()) * 1e-9;
}

QString Q(const std::string& s) {
  return QString::fromLatin1(s.data(), static_cast<int>(s.size()));
}

}  // namespace

TBandForm::TBandForm(QWidget* parent, StationController& station)
    : QWidget(parent, Qt::Window), clock(SteadySeconds), station_(station) {
  setWindowTitle(QStringLiteral("Band Activity"));
  setWindowIcon(QIcon(QPixmap::fromImage(AppIcon(64))));
  const QFont mono = MonoFont(10);

  Signals = new QTreeWidget(this);
  Signals->setColumnCount(kColumns);
  Signals->setHeaderLabels({QStringLiteral("Frequency (Hz)"), QStringLiteral("Speed"),
                            QStringLiteral("SNR"), QStringLiteral("Drift (Hz/min)"),
                            QStringLiteral("Sure"), QStringLiteral("Found"), QStringLiteral("Age"),
                            QStringLiteral("Last characters")});
  Signals->setFont(mono);
  Signals->header()->setFont(font());
  Signals->setRootIsDecorated(false);
  Signals->setUniformRowHeights(true);
  Signals->setAlternatingRowColors(true);
  Signals->setSelectionMode(QAbstractItemView::SingleSelection);
  Signals->setSortingEnabled(true);
  Signals->sortByColumn(kFreqCol, Qt::AscendingOrder);
  Signals->header()->setStretchLastSection(true);
  Signals->headerItem()->setToolTip(kAgeCol, QStringLiteral("Time since its last text"));
  Signals->headerItem()->setToolTip(kFoundCol, QStringLiteral("Time since the monitor found it"));
  Signals->headerItem()->setToolTip(
      kSureCol, QStringLiteral("How sure the monitor is: the share of its last 32 symbols that "
                               "the decoder followed through its tones"));
  Signals->headerItem()->setToolTip(
      kDriftCol, QStringLiteral("How fast the transmitter drifts; blank: steady"));
  // Wide enough for the longest value of each column in the list's face, and
  // for its heading with the sort mark.
  const QFontMetrics fm(mono);
  const QFontMetrics hm(Signals->header()->font());
  const int pad = 3 * fm.averageCharWidth();
  const char* widest[] = {"28078500.0", "Normal Turbo LSB", "-30 dB",  "-0.012",
                          "100 %",      "10:00:00",         "10:00:00"};
  for (int c = kFreqCol; c < kTextCol; ++c) {
    Signals->setColumnWidth(c, std::max(fm.horizontalAdvance(QString::fromLatin1(widest[c])) + pad,
                                        hm.horizontalAdvance(Signals->headerItem()->text(c)) +
                                            4 * hm.averageCharWidth()));
  }
  for (int c = 0; c < kColumns; ++c) Signals->headerItem()->setTextAlignment(c, Alignment(c));
  const int textWidth = fm.horizontalAdvance(QString(40, QLatin1Char('M'))) + pad;

  Text = new QPlainTextEdit(this);
  Text->setReadOnly(true);
  Text->setFont(mono);
  Text->setPlaceholderText(
      QStringLiteral("Select a signal to see all of its text; double-click it to receive it."));

  auto* split = new QSplitter(Qt::Vertical, this);
  split->addWidget(Signals);
  split->addWidget(Text);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 1);
  split->setChildrenCollapsible(false);

  Status = new QLabel(this);
  Status->setWordWrap(true);
  auto* all = new QVBoxLayout(this);
  all->setContentsMargins(6, 6, 6, 6);
  all->addWidget(split, 1);
  all->addWidget(Status);

  int listWidth = textWidth;
  for (int c = kFreqCol; c < kTextCol; ++c) listWidth += Signals->columnWidth(c);
  resize(listWidth + 40, 14 * fm.height() + 10 * QFontMetrics(font()).height());

  connect(Signals, &QTreeWidget::itemSelectionChanged, this, [this] { ShowSelectedText(); });
  connect(Signals, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
    const BandRow* row = list_.Row(RowId(item));
    if (row && onTune) onTune(*row);
  });
  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, [this] { Refresh(); });
}

void TBandForm::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (!station_.BandMonitorOn()) {
    station_.SetBandMonitor(BandOptions{});
    list_.NewRun();
  }
  timer_->start(1000);
  Refresh();
}

void TBandForm::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  if (e->spontaneous()) return;  // minimised: still open
  station_.SetBandMonitor(std::nullopt);
  timer_->stop();
}

void TBandForm::NewRun() {
  list_.NewRun();
  ShowRows();
}

void TBandForm::TakeNews(const std::vector<BandNews>& news, const std::string& source) {
  const StationSnapshot s = station_.Snapshot();
  list_.Take(
      news, clock(), [&s](double audioHz) { return s.RadioHz(audioHz); }, source);
  ShowRows();
  ShowSelectedText();
}

int TBandForm::RowId(const QTreeWidgetItem* item) const {
  return item ? item->data(kFreqCol, kRowIdRole).toInt() : 0;
}

QTreeWidgetItem* TBandForm::Item(int rowId) const {
  const auto it = items_.find(rowId);
  return it == items_.end() ? nullptr : it->second;
}

void TBandForm::ShowRows() {
  const double now = clock();
  const QColor goneInk = palette().color(QPalette::Disabled, QPalette::Text);
  for (const BandRow& r : list_.Rows()) {
    QTreeWidgetItem*& item = items_[r.id];
    if (!item) {
      item = new SignalItem(Signals);
      item->setData(kFreqCol, kRowIdRole, r.id);
      for (int c = 0; c < kColumns; ++c) item->setTextAlignment(c, Alignment(c));
    }
    const double freq = r.radioHz ? *r.radioHz : r.freqHz;
    const double age = now - r.heardAt;
    char snr[16];
    std::snprintf(snr, sizeof snr, "%.0f dB", r.snrDb);
    const double foundAge = now - r.foundAt;
    const QString texts[kColumns] = {Q(FreqText(r)),  Q(SpeedText(r.speedSel, r.turbo, r.lsb)),
                                     Q(snr),          Q(DriftColumnText(r)),
                                     Q(SureText(r)),  Q(AgeText(foundAge)),
                                     Q(AgeText(age)), Q(TextTail(r.text))};
    const QVariant keys[kColumns] = {freq,
                                     r.speedSel * 4 + r.turbo * 2 + r.lsb,
                                     r.snrDb,
                                     DriftHzPerMinute(Derive(r.speedSel, r.turbo), r.driftSteps),
                                     r.sure,
                                     foundAge,
                                     r.live ? age : 1e12 + age,
                                     QVariant()};
    for (int c = 0; c < kColumns; ++c) {
      if (item->text(c) != texts[c]) item->setText(c, texts[c]);
      if (keys[c].isValid() && item->data(c, kSortRole) != keys[c])
        item->setData(c, kSortRole, keys[c]);
      item->setForeground(c, r.live ? palette().color(QPalette::Text) : goneInk);
    }
    item->setToolTip(
        kFreqCol, r.radioHz ? QStringLiteral("audio %1 Hz").arg(r.freqHz, 0, 'f', 1) : QString());
  }
}

void TBandForm::ShowSelectedText() {
  const QList<QTreeWidgetItem*> chosen = Signals->selectedItems();
  const BandRow* row = chosen.isEmpty() ? nullptr : list_.Row(RowId(chosen.front()));
  const QString want = row ? Q(row->text) : QString();
  const QString have = Text->toPlainText();
  if (want == have) return;
  QScrollBar* bar = Text->verticalScrollBar();
  const bool atEnd = bar->value() == bar->maximum();
  if (!have.isEmpty() && want.startsWith(have)) {
    // More of the same signal: added at the end, the view left where it was.
    QTextCursor end(Text->document());
    end.movePosition(QTextCursor::End);
    end.insertText(want.mid(have.size()));
  } else {
    Text->setPlainText(want);
  }
  if (atEnd) bar->setValue(bar->maximum());
}

void TBandForm::Note(const QString& text) {
  note_ = text;
  note_until_ = clock() + kNoteSeconds;
  Refresh();
}

QString TBandForm::StatusText() const {
  const StationSnapshot s = station_.Snapshot();
  QString state;
  if (s.opState == kTransmit) {
    state = QStringLiteral("Transmitting: the list goes on at the next reception.");
  } else if (s.opState != kReceive) {
    state = QStringLiteral(
        "The list fills while the station receives: press Rx, or play a "
        "WAV file.");
  } else if (s.zerPlayback) {
    state = QStringLiteral(
        "A played recording holds one signal: the list reads live input and "
        "WAV files.");
  } else {
    const BandOptions band;
    state = QStringLiteral("Looking for signals between %1 and %2 Hz%3.")
                .arg(band.fromHz, 0, 'f', 0)
                .arg(band.toHz, 0, 'f', 0)
                .arg(s.wavPlayback ? QStringLiteral(" in the file") : QString());
  }
  if (s.RadioHz(0.0)) {
    state += QStringLiteral(" Radio frequencies, dial %1 Hz %2.")
                 .arg(s.dialHz, 0, 'f', 1)
                 .arg(QString::fromStdString(s.dialMode));
  } else {
    state += QStringLiteral(" Audio frequencies.");
  }
  return state;
}

void TBandForm::Refresh() {
  ShowRows();
  if (!note_.isEmpty() && clock() >= note_until_) note_.clear();
  Status->setText(note_.isEmpty() ? StatusText() : note_);
}

}  // namespace zerun
