// A StationView that hands what the station shows to one view that answers
// (the window or the terminal: its file dialogs and the closing of the
// window are its own) and to any number of watchers that only show (the
// web face). Watchers come and go while the station runs.
//
// Window thread only, as every StationView.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "core/station_view.h"

namespace zerun {

// Display calls go through Each to the primary and then the watchers, warnings and errors go to
// the watchers first, and questions go to the primary alone. A display call added to StationView
// with an empty default needs an override here too: without one it still compiles, but neither the
// primary nor a watcher hears of it.
class ViewTee : public StationView {
 public:
  explicit ViewTee(StationView& primary) : primary_(primary) {}

  // The pointer is not owned and must not be null; the watcher has to be removed before it is
  // destroyed. Adding one twice makes it receive each call twice.
  void AddWatcher(StationView* w) { watchers_.push_back(w); }
  void RemoveWatcher(StationView* w) {
    // Drops every entry for w, and does nothing when w is not in the list.
    watchers_.erase(std::remove(watchers_.begin(), watchers_.end(), w), watchers_.end());
  }

  void ShowWarning(const std::string& text) override {
    // Watchers come first because the primary's box returns only when dismissed; in the other
    // order they would learn of the warning after the operator had closed it.
    for (StationView* w : watchers_) w->ShowWarning(text);
    primary_.ShowWarning(text);
  }
  void ShowError(const std::string& caption, const std::string& text) override {
    for (StationView* w : watchers_) w->ShowError(caption, text);
    primary_.ShowError(caption, text);
  }
  void ShowRow(int row, const std::string& text) override {
    Each([&](StationView& v) { v.ShowRow(row, text); });
  }
  void RowScrolledOff(const std::string& text) override {
    Each([&](StationView& v) { v.RowScrolledOff(text); });
  }
  void SetCaptureShown(bool shown) override {
    Each([&](StationView& v) { v.SetCaptureShown(shown); });
  }
  void SetWaterfallShown(bool shown) override {
    Each([&](StationView& v) { v.SetWaterfallShown(shown); });
  }
  void RepaintWaterfall(const WaterfallBitmap& bitmap) override {
    Each([&](StationView& v) { v.RepaintWaterfall(bitmap); });
  }
  void WaterfallLineDrawn(const WaterfallBitmap& bitmap) override {
    // Passed on as itself, so each view chooses between its own line handling and the default full
    // repaint. Left to the base class, this call would reach every view as RepaintWaterfall.
    Each([&](StationView& v) { v.WaterfallLineDrawn(bitmap); });
  }
  void SetRangeText(const std::string& text) override {
    Each([&](StationView& v) { v.SetRangeText(text); });
  }
  void SetPeakCaption(const std::string& text) override {
    Each([&](StationView& v) { v.SetPeakCaption(text); });
  }
  void SetPeakText(const std::string& text) override {
    Each([&](StationView& v) { v.SetPeakText(text); });
  }
  void SetLevel(int position, Rgb colour) override {
    Each([&](StationView& v) { v.SetLevel(position, colour); });
  }
  void SetSpeedTag(const std::string& tag) override {
    Each([&](StationView& v) { v.SetSpeedTag(tag); });
  }
  void SetDistortionLabel(const std::string& text) override {
    Each([&](StationView& v) { v.SetDistortionLabel(text); });
  }
  void SetRecLedsShown(bool shown) override {
    Each([&](StationView& v) { v.SetRecLedsShown(shown); });
  }
  void SetRecLed(RecLed led, bool on) override {
    Each([&](StationView& v) { v.SetRecLed(led, on); });
  }
  void SetOpButton(int opState) override {
    Each([&](StationView& v) { v.SetOpButton(opState); });
  }
  void SetTxIndicator(bool on) override {
    Each([&](StationView& v) { v.SetTxIndicator(on); });
  }
  void SetInAreaText(const std::string& text) override {
    Each([&](StationView& v) { v.SetInAreaText(text); });
  }
  void SetBeaconChecked(bool checked) override {
    Each([&](StationView& v) { v.SetBeaconChecked(checked); });
  }
  void SetTxPortEntries(int txPort, bool adjustEnabled, bool serialEnabled) override {
    Each([&](StationView& v) { v.SetTxPortEntries(txPort, adjustEnabled, serialEnabled); });
  }
  std::optional<std::string> AskFileName(FileDialog dialog) override {
    // Only one answer can be returned, so the watchers are not asked; nullopt from a cancelled
    // dialog passes through.
    return primary_.AskFileName(dialog);
  }
  void ShowBandNews(const std::vector<BandNews>& news) override {
    Each([&](StationView& v) { v.ShowBandNews(news); });
  }
  void SpotReported(const Spot& spot) override {
    Each([&](StationView& v) { v.SpotReported(spot); });
  }
  void SpotFailed(const std::string& why) override {
    Each([&](StationView& v) { v.SpotFailed(why); });
  }
  void CloseMainWindow() override { primary_.CloseMainWindow(); }

 private:
  // The primary first; a watcher may remove itself meanwhile.
  template <class F>
  void Each(F&& f) {
    f(primary_);
    // Walking a copy keeps the loop valid when a call changes watchers_: if the first of two
    // removes itself, the second is still called. A watcher added meanwhile first hears the next
    // call, and one removed by another watcher still gets this one, so it must live until the loop
    // ends.
    const std::vector<StationView*> now = watchers_;
    for (StationView* w : now) f(*w);
  }

  StationView& primary_;
  std::vector<StationView*> watchers_;
};

}  // namespace zerun
