// The station served to browsers: one more face of the station, beside the
// window and the command line. It watches what the station shows (a
// watcher of the station's ViewTee) and hands it to the web server as the
// page's messages; it takes the page's changing requests and does them
// with the station's verbs, on the window thread.
//
// What the page changes is the operator's: a transmission the page started
// ends, and the rig is unkeyed, when the operator's page has not been heard
// for 15 s, when the operator logs out or another takes the controls, and
// when the face stops.
//
// Threads: made, started, stopped and polled on the window thread; the
// server calls in from its own thread and the face posts the work to the
// window thread. Every station call is made on the window thread.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/view_tee.h"
#include "core/window_thread.h"
#include "station/station_controller.h"
#include "web/web_server.h"

class QJsonObject;

namespace zerun::web {

struct FaceOptions {
  ServerOptions server;
  // A file played in real time instead of live input: receive on plays it
  // again (empty: live input).
  std::string playFile;
};

class WebFace : public StationView {
 public:
  WebFace(WindowThread& window, StationController& station, ViewTee& tee, FaceOptions options);
  ~WebFace() override;
  WebFace(const WebFace&) = delete;
  WebFace& operator=(const WebFace&) = delete;

  bool Start(std::string* error);
  void Stop();
  bool Running() const { return running_; }
  std::string Url() const { return server_.Url(); }
  WebServer::Figures Figures() const { return server_.Read(); }
  // A few times a second on the window thread: the status and the text go
  // out when they have changed.
  void Poll();
  // Who transmits from the page ("the web operator at 192.0.2.7"), empty
  // when the page started no transmission that runs.
  const std::string& PageTransmitter() const { return page_tx_; }

  // ---- what the station shows (StationView, as a watcher) ----
  void ShowWarning(const std::string& text) override { Notice(text); }
  void ShowError(const std::string& caption, const std::string& text) override {
    Notice(caption + ": " + text);
  }
  void ShowRow(int row, const std::string& text) override;
  void RowScrolledOff(const std::string& text) override;
  void WaterfallLineDrawn(const WaterfallBitmap& bitmap) override;
  void SetPeakText(const std::string& text) override { peak_text_ = text; }
  void SetLevel(int position, Rgb colour) override {
    level_ = position;
    level_red_ = colour == kLevelRed;
  }
  void ShowBandNews(const std::vector<BandNews>& news) override;
  void SpotFailed(const std::string& why) override { Notice("spots: " + why); }

 private:
  // A changing request of the operator's, on the window thread: the
  // status and JSON answer.
  std::pair<int, std::string> Do(const std::string& name, const std::string& body,
                                 const Requester& who);
  std::pair<int, std::string> Tune(const QJsonObject& b);
  std::pair<int, std::string> Send(const QJsonObject& b, const Requester& who);
  std::pair<int, std::string> Beacon(const QJsonObject& b, const Requester& who);
  std::pair<int, std::string> Receive(const QJsonObject& b);
  // The operator's page is gone: what it started ends.
  void OperatorGone(const std::string& why);
  void Notice(const std::string& text);
  void PushHello();
  void PushStatus();
  void PushText();
  void PushBand();

  WindowThread& window_;
  StationController& station_;
  ViewTee& tee_;
  FaceOptions options_;
  WebServer server_;
  bool running_ = false;
  // Posted calls from the server's thread run only while the face lives.
  std::shared_ptr<WebFace*> alive_;

  // What the station showed (window thread).
  std::array<std::string, 10> rows_;
  std::deque<std::string> scrolled_;  // the last rows that left the screen
  bool text_changed_ = true;
  std::string peak_text_;
  int level_ = 0;
  bool level_red_ = false;
  std::string last_status_;
  std::string page_tx_;  // who started the transmission that runs, from the page
  struct Signal {
    BandNews last;     // its newest news
    std::string text;  // its whole text so far (the last kMaxSignalText characters)
    double foundUtc = 0.0, lastUtc = 0.0;
    bool live = true;  // not gone
  };
  std::map<int, Signal> band_;
  bool band_changed_ = false;
};

}  // namespace zerun::web
