// The station's view for the command-line tools: messages go to standard
// error, the decoded-text screen is kept as a transcript (rows that scroll
// off the top are kept), waterfall rows can be collected for a picture, and
// progress is shown on a terminal.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/station_view.h"

namespace zerun::cli {

class CliView : public StationView {
 public:
  void ShowWarning(const std::string& text) override;
  void ShowError(const std::string& caption, const std::string& text) override;
  void ShowRow(int row, const std::string& text) override;
  void RowScrolledOff(const std::string& text) override;
  void WaterfallLineDrawn(const WaterfallBitmap& bitmap) override;
  void SetPeakText(const std::string& text) override { peak_text_ = text; }
  void SetLevel(int position, Rgb colour) override;
  void SetInAreaText(const std::string& text) override;
  void ShowBandNews(const std::vector<BandNews>& news) override {
    if (on_band_news_)
      for (const BandNews& n : news) on_band_news_(n);
  }
  // Called with each piece of the band monitor's news.
  void OnBandNews(std::function<void(const BandNews&)> fn) { on_band_news_ = std::move(fn); }
  void SpotReported(const Spot& spot) override {
    if (on_spot_) on_spot_(spot);
  }
  void SpotFailed(const std::string& why) override {
    if (on_spot_failed_) on_spot_failed_(why);
  }
  // Called with each spot the station reports, and each new reason a send
  // failed.
  void OnSpot(std::function<void(const Spot&)> fn) { on_spot_ = std::move(fn); }
  void OnSpotFailed(std::function<void(const std::string&)> fn) { on_spot_failed_ = std::move(fn); }

  // The decoded text as the screen showed it, one line per screen row:
  // every row that scrolled off, then the rows on the screen up to the last
  // one holding text.
  std::vector<std::string> Transcript() const;

  void CollectWaterfall(bool on) { collect_ = on; }
  const std::vector<std::array<uint8_t, WaterfallBitmap::kWidth>>& WaterfallRows() const {
    return rows_collected_;
  }
  // Called, in order, with each screen row that can no longer change: a row
  // is final once the cursor is three characters into the row after it (the
  // alternate decoder rewrites at most the three characters before the
  // cursor). EmitRemainingRows() hands over the rest at the end of a run.
  void OnFinalRow(std::function<void(const std::string&)> fn) { on_final_row_ = std::move(fn); }
  void EmitRemainingRows();

  // Called with the count of waterfall lines after each one.
  void OnBlock(std::function<void(uint64_t)> fn) { on_block_ = std::move(fn); }
  // Called with each new waterfall line (WaterfallBitmap::kWidth palette
  // indices), before OnBlock's function.
  void OnWaterfallLine(std::function<void(const uint8_t*)> fn) { on_line_ = std::move(fn); }
  // Called with each row the screen shows, numbered from the first row ever
  // shown (rows that scrolled off keep their numbers), and its text.
  void OnRowShown(std::function<void(size_t, const std::string&)> fn) {
    on_row_shown_ = std::move(fn);
  }
  // While held, warnings are kept instead of printed, so that a command can
  // say in one line of its own what the station's message would say less
  // well. ReleaseWarnings prints the kept ones (print) or drops them, and
  // warnings are printed again from then on.
  void HoldWarnings() { hold_warnings_ = true; }
  void ReleaseWarnings(bool print);

  // Lines drawn so far: one per block processed.
  uint64_t Blocks() const { return blocks_; }
  int LevelPosition() const { return level_; }
  const std::string& PeakText() const { return peak_text_; }

 private:
  std::vector<std::string> scrolled_;
  std::array<std::string, 10> screen_;
  bool collect_ = false;
  std::vector<std::array<uint8_t, WaterfallBitmap::kWidth>> rows_collected_;
  std::function<void(uint64_t)> on_block_;
  std::function<void(const BandNews&)> on_band_news_;
  std::function<void(const Spot&)> on_spot_;
  std::function<void(const std::string&)> on_spot_failed_;
  std::function<void(const uint8_t*)> on_line_;
  std::function<void(size_t, const std::string&)> on_row_shown_;
  std::function<void(const std::string&)> on_final_row_;
  size_t emitted_ = 0;  // rows handed to on_final_row_, counted from the first
  // A row is final once this many characters follow it: the decoders rewrite
  // at most the last 3 (alternate) or 6 (sequence) characters.
  static constexpr size_t kRewritable = 8;
  void EmitFinalRows();
  // Row a counted from the first row ever shown (scrolled rows first).
  const std::string* AbsoluteRow(size_t a) const;
  uint64_t blocks_ = 0;
  int level_ = 0;
  std::string peak_text_;
  bool hold_warnings_ = false;
  std::vector<std::string> held_warnings_;
};

}  // namespace zerun::cli
