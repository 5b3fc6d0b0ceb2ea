#include "ui/band_list.h"

#include <cmath>
#include <cstdio>

#include "core/speed_params.h"

namespace zerun {

void BandList::NewRun() {
  for (BandRow& r : rows_) r.live = false;
  signal_row_.clear();
}

void BandList::Clear() {
  rows_.clear();
  signal_row_.clear();
}

const BandRow* BandList::Row(int id) const {
  for (const BandRow& r : rows_) {
    if (r.id == id) return &r;
  }
  return nullptr;
}

BandRow* BandList::Find(int id) {
  return const_cast<BandRow*>(static_cast<const BandList*>(this)->Row(id));
}

BandRow* BandList::RowOfSignal(int signal) {
  if (signal < 0 || static_cast<size_t>(signal) >= signal_row_.size()) return nullptr;
  const int id = signal_row_[static_cast<size_t>(signal)];
  return id ? Find(id) : nullptr;
}

BandRow* BandList::RowFor(const BandNews& n) {
  if (BandRow* r = RowOfSignal(n.signal)) return r;
  if (n.signal < 0) return nullptr;
  // A gone row of an earlier run that no signal of this run has taken.
  auto taken = [&](int id) {
    for (int t : signal_row_) {
      if (t == id) return true;
    }
    return false;
  };
  BandRow* row = nullptr;
  for (BandRow& r : rows_) {
    if (!r.live && r.speedSel == n.speedSel && !taken(r.id) &&
        SameSignal(n.speedSel, r.freqHz, n.freqHz) &&
        (!row || std::fabs(r.freqHz - n.freqHz) < std::fabs(row->freqHz - n.freqHz))) {
      row = &r;
    }
  }
  if (!row) {
    rows_.push_back(BandRow{});
    row = &rows_.back();
    row->id = next_id_++;
    row->live = false;
  }
  if (signal_row_.size() <= static_cast<size_t>(n.signal))
    signal_row_.resize(static_cast<size_t>(n.signal) + 1, 0);
  signal_row_[static_cast<size_t>(n.signal)] = row->id;
  return row;
}

void BandList::Take(const std::vector<BandNews>& news, double now, const RadioOf& radio,
                    const std::string& source) {
  for (const BandNews& n : news) {
    // Gone news of a signal this run never listed is stale: its row has gone already.
    BandRow* row = n.kind == BandNews::kGone ? RowOfSignal(n.signal) : RowFor(n);
    if (!row) continue;
    // A row that comes back to life continues on a new line.
    if (n.kind != BandNews::kGone && !row->live && !row->text.empty() && row->text.back() != '\n') {
      row->text += '\n';
    }
    row->freqHz = n.freqHz;
    row->radioHz = radio ? radio(n.freqHz) : std::nullopt;
    row->snrDb = n.snrDb;
    row->driftSteps = n.driftSteps;
    row->speedSel = n.speedSel;
    row->turbo = n.turbo;
    row->lsb = n.lsb;
    row->source = source;
    switch (n.kind) {
      case BandNews::kFound:
        row->live = true;
        row->heardAt = now;
        break;
      case BandNews::kText:
        row->live = true;
        row->heardAt = now;
        row->text += n.text;
        break;
      case BandNews::kGone:
        row->live = false;
        break;
    }
  }
}

std::string TextTail(const std::string& text, size_t n) {
  std::string tail = text.size() > n ? text.substr(text.size() - n) : text;
  for (char& c : tail) {
    if (c == '\n') c = ' ';
  }
  return tail;
}

std::string DriftColumnText(const BandRow& row) {
  const std::string told = DriftText(Derive(row.speedSel, row.turbo), row.driftSteps);
  // "drifting +8.1 Hz/min": the figure alone under the column's heading.
  const size_t from = told.find(' '), to = told.rfind(' ');
  return told.empty() ? told : told.substr(from + 1, to - from - 1);
}

std::string AgeText(double seconds) {
  const long s = seconds > 0 ? static_cast<long>(seconds) : 0;
  char buf[32];
  if (s < 3600) {
    std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
  } else {
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  }
  return buf;
}

std::string FreqText(const BandRow& row) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", row.radioHz ? *row.radioHz : row.freqHz);
  return buf;
}

}  // namespace zerun
