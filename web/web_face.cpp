/*
 * Joins the station to a web server in both directions. Going out, the station's callbacks store
 * text and band news and mark them changed, and Poll turns what changed into JSON messages;
 * waterfall lines and notices go out at once. Coming in, a request is posted from the server's
 * thread to the window thread, where Do picks the handler, runs Poll and returns an HTTP status
 * with JSON. page_tx_ names the page operator behind a running transmission, and OperatorGone ends
 * only a transmission marked that way.
 */
#include "web/web_face.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <cmath>

#include "core/radio_frequency.h"
#include "tx/tone_encoder.h"
#include "tx/tx_text.h"
#include "zerun_version.h"

namespace zerun::web {
namespace {

constexpr size_t kScrolledKept = 50;       // rows of the tuned text kept past the screen
constexpr size_t kMaxSignalText = 4000;    // characters of a band signal's text kept
constexpr double kGoneKeptSeconds = 3600;  // a gone signal stays in the list this long

double UtcNow() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string Compact(const QJsonObject& o) {
  return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

std::pair<int, std::string> Ok(const QJsonObject& o = {}) {
  return {200, Compact(o)};
}

std::pair<int, std::string> Bad(int status, const std::string& why) {
  QJsonObject o;
  o["error"] = QString::fromStdString(why);
  return {status, Compact(o)};
}

const char* OpStateName(int op) {
  return op == kReceive ? "receive" : op == kTransmit ? "transmit" : "standby";
}

// "slow", "normal", "fast" into a speed; -1 for anything else.
int SpeedOf(const QJsonValue& v) {
  const std::string s = v.toString().toStdString();
  for (int i = kSlow; i <= kFast; ++i)
    if (s == kSpeedNames[i]) return i;
  return -1;
}

}  // namespace

// options_ is declared before server_, so it is filled when server_ reads options_.server. alive_
// comes after server_, so no handler may run before the constructor has finished; serving begins
// in Start.
WebFace::WebFace(WindowThread& window, StationController& station, ViewTee& tee,
                 FaceOptions options)
    : window_(window),
      station_(station),
      tee_(tee),
      options_(std::move(options)),
      server_(
          options_.server,
          WebServer::Handlers{
              [this](const std::string& name, const std::string& body, const Requester& who,
                     Reply reply) {
                // The posted call may run after the face is destroyed, so it carries a weak
                // pointer instead of this. Destruction releases alive_, lock then gives null, and
                // the browser still gets an answer, 503.
                std::weak_ptr<WebFace*> alive = alive_;
                window_.Post([alive, name, body, who, reply] {
                  const auto self = alive.lock();
                  if (!self) return reply(503, "{\"error\":\"the station has stopped\"}");
                  const auto [status, json] = (*self)->Do(name, body, who);
                  reply(status, json);
                });
              },
              [this](const std::string& why) {
                std::weak_ptr<WebFace*> alive = alive_;
                window_.Post([alive, why] {
                  if (const auto self = alive.lock()) (*self)->OperatorGone(why);
                });
              },
              [](const std::string& line) { std::fprintf(stderr, "zerun: %s\n", line.c_str()); }}),
      alive_(std::make_shared<WebFace*>(this)) {}

WebFace::~WebFace() {
  // Members are destroyed in reverse order, alive_ before server_, so serving has to end while the
  // handlers can still read alive_.
  Stop();
}

bool WebFace::Start(std::string* error) {
  if (running_) return true;
  if (!server_.Start(error)) return false;
  // Set before Poll, which does nothing while running_ is false. A failed server start returns
  // earlier and leaves no watcher registered.
  running_ = true;
  tee_.AddWatcher(this);
  PushHello();
  text_changed_ = band_changed_ = true;
  Poll();
  return true;
}

void WebFace::Stop() {
  if (!running_) return;
  // Cleared first, so that a Poll from here on sends nothing and OperatorGone skips its status
  // message.
  running_ = false;
  tee_.RemoveWatcher(this);
  server_.Stop();
  // Stopping ends what the page started.
  OperatorGone("the web face stops");
}

void WebFace::Poll() {
  if (!running_) return;
  // A transmission that has ended is nobody's any more.
  if (!page_tx_.empty() && !station_.Transmitting()) page_tx_.clear();
  // Comes after the clearing above, so that a transmission later started at the station is not
  // shown as the page's.
  PushStatus();
  if (text_changed_) PushText();
  if (band_changed_) PushBand();
}

// ---- what the station shows ----

void WebFace::ShowRow(int row, const std::string& text) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  rows_[row] = text;
  text_changed_ = true;
}

void WebFace::RowScrolledOff(const std::string& text) {
  scrolled_.push_back(text);
  while (scrolled_.size() > kScrolledKept) scrolled_.pop_front();
  text_changed_ = true;
}

void WebFace::WaterfallLineDrawn(const WaterfallBitmap& bitmap) {
  server_.PushRow(std::vector<uint8_t>(bitmap.Row(0), bitmap.Row(0) + WaterfallBitmap::kWidth),
                  UtcNow());
}

void WebFace::ShowBandNews(const std::vector<BandNews>& news) {
  const double now = UtcNow();
  for (const BandNews& n : news) {
    Signal& s = band_[n.signal];
    // foundUtc 0.0 marks an entry that band_[] has just made, so a signal whose first news is not
    // kFound gets a time as well.
    if (n.kind == BandNews::kFound || s.foundUtc == 0.0) s.foundUtc = now;
    s.lastUtc = now;
    s.live = n.kind != BandNews::kGone;
    s.last = n;
    if (n.kind == BandNews::kText) {
      s.text += n.text;
      // Drops the oldest text: 3990 characters plus 25 make 4015, so the first 15 go.
      if (s.text.size() > kMaxSignalText) s.text.erase(0, s.text.size() - kMaxSignalText);
    }
  }
  // Signals are removed only here, when band news comes, so a gone one can outstay its hour while
  // the band is quiet. A live one stays, however old its news.
  for (auto it = band_.begin(); it != band_.end();) {
    it = !it->second.live && now - it->second.lastUtc > kGoneKeptSeconds ? band_.erase(it)
                                                                         : std::next(it);
  }
  band_changed_ = true;
}

void WebFace::Notice(const std::string& text) {
  QJsonObject o;
  o["type"] = "notice";
  o["text"] = QString::fromStdString(text);
  o["utc"] = UtcNow();
  server_.PushState("notice", Compact(o));
}

// ---- messages ----

void WebFace::PushHello() {
  QJsonObject o;
  o["type"] = "hello";
  o["station"] = QString("Zerun ") + kVersion;
  o["width"] = WaterfallBitmap::kWidth;
  QJsonArray palette;
  for (const Rgb& c : WaterfallPalette()) {
    palette.append(QString::asprintf("#%02x%02x%02x", c.r, c.g, c.b));
  }
  o["palette"] = palette;
  o["viewersLogin"] = options_.server.viewersLogin;
  o["input"] =
      options_.playFile.empty() ? QString("live") : QString::fromStdString(options_.playFile);
  server_.PushState("hello", Compact(o));
}

void WebFace::PushStatus() {
  const StationSnapshot s = station_.Snapshot();
  QJsonObject o;
  o["type"] = "status";
  o["opState"] = OpStateName(s.opState);
  o["speed"] = kSpeedNames[s.speedSel];
  o["turbo"] = s.turboDiv == 2;
  o["lsb"] = s.rxLsb;
  o["txLsb"] = s.txLsb;
  o["squelch"] = s.squelch;
  o["bandMonitor"] = s.bandMonitor;
  o["centerHz"] = s.rxCenterHz;
  o["lowHz"] = s.displayLowHz;
  o["binHz"] = s.speed.binWidthHz;
  o["range"] = QString::fromStdString(s.rangeText);
  o["peak"] = QString::fromStdString(peak_text_);
  // level_ keeps the last value shown, so outside reception 0 is sent in its place.
  o["level"] = s.opState == kReceive ? level_ : 0;
  o["levelRed"] = level_red_;
  QJsonObject signal;
  signal["locked"] = s.signalLocked;
  signal["centreHz"] = s.signalCentreHz;
  signal["drift"] = QString::fromStdString(s.signalDrift);
  o["signal"] = signal;
  QJsonObject dial;
  dial["known"] = s.dialKnown && s.dialSideband != Sideband::kUnknown;
  dial["hz"] = s.dialHz;
  dial["lsb"] = s.dialSideband == Sideband::kLower;
  dial["mode"] = QString::fromStdString(s.dialMode);
  dial["rig"] = QString::fromStdString(s.rigName);
  dial["error"] = QString::fromStdString(s.rigError);
  o["dial"] = dial;
  QJsonObject spots;
  spots["on"] = s.spotting;
  spots["sent"] = static_cast<qint64>(s.spotsSent);
  spots["error"] = QString::fromStdString(s.spotError);
  o["spots"] = spots;
  QJsonObject tx;
  // Empty unless transmitting; a transmission with no name in page_tx_ counts as the station's.
  tx["by"] = s.opState != kTransmit ? QString()
             : page_tx_.empty()     ? QString("the station")
                                    : QString::fromStdString(page_tx_);
  tx["queue"] = QString::fromStdString(station_.EntryText());
  tx["char"] = s.txCurrentChar;
  tx["loop"] = s.txLoop;
  o["tx"] = tx;
  const std::string json = Compact(o);
  // QJsonObject sorts its keys, so equal values give equal text and comparing the strings is
  // enough. The message carries no time, which would make each one differ.
  if (json == last_status_) return;
  last_status_ = json;
  server_.PushState("status", json);
}

void WebFace::PushText() {
  text_changed_ = false;
  QJsonObject o;
  o["type"] = "text";
  QJsonArray rows;
  for (const std::string& r : scrolled_) rows.append(QString::fromStdString(r));
  // Trailing empty rows are cut but row 0 stays: with text in rows 0 and 2 only, rows 0 to 2 are
  // sent, the blank one included.
  int last = static_cast<int>(rows_.size()) - 1;
  while (last > 0 && rows_[last].empty()) --last;
  for (int i = 0; i <= last; ++i) rows.append(QString::fromStdString(rows_[i]));
  o["rows"] = rows;
  server_.PushState("text", Compact(o));
}

void WebFace::PushBand() {
  band_changed_ = false;
  const StationSnapshot s = station_.Snapshot();
  QJsonArray list;
  for (const auto& [number, sig] : band_) {
    const BandNews& n = sig.last;
    QJsonObject e;
    e["signal"] = number;
    e["freqHz"] = n.freqHz;
    if (const std::optional<double> rf = s.RadioHz(n.freqHz)) e["rfHz"] = *rf;
    e["speed"] = kSpeedNames[n.speedSel];
    e["turbo"] = n.turbo;
    e["lsb"] = n.lsb;
    e["snr"] = n.snrDb;
    e["drift"] = DriftHzPerMinute(Derive(n.speedSel, n.turbo), n.driftSteps);
    e["sure"] = n.sure;
    e["found"] = sig.foundUtc;
    e["last"] = sig.lastUtc;
    e["live"] = sig.live;
    e["text"] = QString::fromStdString(sig.text);
    list.append(e);
  }
  QJsonObject o;
  o["type"] = "band";
  o["signals"] = list;
  server_.PushState("band", Compact(o));
}

// ---- the page's requests ----

std::pair<int, std::string> WebFace::Do(const std::string& name, const std::string& body,
                                        const Requester& who) {
  // A body that is no JSON object gives an empty one, so the handlers see missing fields and
  // answer 400.
  const QJsonObject b = QJsonDocument::fromJson(QByteArray::fromStdString(body)).object();
  std::pair<int, std::string> answer = Bad(404, "no such request: " + name);
  if (name == "tune") {
    answer = Tune(b);
  } else if (name == "speed") {
    const int speed = SpeedOf(b.value("speed"));
    if (speed < 0) return Bad(400, "speed is slow, normal or fast");
    station_.SetSpeed(speed);
    answer = Ok();
  } else if (name == "turbo" || name == "squelch") {
    if (!b.value("on").isBool()) return Bad(400, "say {\"on\": true} or {\"on\": false}");
    if (name == "turbo") station_.SetTurbo(b.value("on").toBool());
    if (name == "squelch") station_.SetSquelch(b.value("on").toBool());
    answer = Ok();
  } else if (name == "sideband") {
    if (!b.value("lsb").isBool()) return Bad(400, "say {\"lsb\": true} or {\"lsb\": false}");
    station_.SetRxLsb(b.value("lsb").toBool());
    if (b.value("txLsb").isBool()) station_.SetTxLsb(b.value("txLsb").toBool());
    answer = Ok();
  } else if (name == "receive") {
    answer = Receive(b);
  } else if (name == "send") {
    answer = Send(b, who);
  } else if (name == "beacon") {
    answer = Beacon(b, who);
  }
  // Runs before the answer is returned, so a changed status is pushed ahead of the reply. The
  // direct returns above skip it, as they changed nothing.
  Poll();
  return answer;
}

// freq is a radio frequency while the dial is known, unless audio is true; otherwise it is audio
// already. With the dial at 7040000 in lower sideband, 7038500 gives 1500 Hz; at 14076000 in upper
// sideband, 14077500 gives 1500 Hz as well.
std::pair<int, std::string> WebFace::Tune(const QJsonObject& b) {
  if (!b.value("freq").isDouble()) return Bad(400, "say {\"freq\": HZ}");
  const StationSnapshot s = station_.Snapshot();
  double hz = b.value("freq").toDouble();
  // A frequency on the radio's scale while the dial is known.
  if (s.dialKnown && s.dialSideband != Sideband::kUnknown && !b.value("audio").toBool())
    hz = s.dialSideband == Sideband::kLower ? s.dialHz - hz : hz - s.dialHz;
  if (!(hz >= 50.0 && hz <= 5000.0))
    return Bad(400, "the frequency is outside the receiver's audio, 50 to 5000 Hz");
  // With a speed the whole mode is set, and turbo or lsb left out count as false. Without one,
  // only the centre moves.
  if (b.contains("speed")) {
    const int speed = SpeedOf(b.value("speed"));
    if (speed < 0) return Bad(400, "speed is slow, normal or fast");
    station_.TuneTo(ChannelValues{speed, b.value("turbo").toBool(), b.value("lsb").toBool(), hz});
  } else {
    station_.SetRxCenterHz(static_cast<float>(hz));
  }
  QJsonObject o;
  // Read back from the station, so the page learns the centre in force and not the one it asked
  // for.
  o["centerHz"] = station_.Snapshot().rxCenterHz;
  return Ok(o);
}

std::pair<int, std::string> WebFace::Receive(const QJsonObject& b) {
  if (!b.value("on").isBool()) return Bad(400, "say {\"on\": true} or {\"on\": false}");
  if (!b.value("on").toBool()) {
    // Standby is called whatever the station is doing, so off also ends a transmission.
    station_.Standby();
    return Ok();
  }
  if (station_.Receiving()) return Ok();
  if (options_.playFile.empty()) {
    station_.StartReceive();
  } else {
    station_.PlayFile(options_.playFile);
  }
  if (!station_.Receiving()) return Bad(500, "reception cannot start");
  return Ok();
}

// Appends to what is queued and starts a transmission only when none runs. Characters and length
// are checked before the queue is touched, so a refused text leaves it as it was.
std::pair<int, std::string> WebFace::Send(const QJsonObject& b, const Requester& who) {
  if (!b.value("text").isString()) return Bad(400, "say {\"text\": \"...\"}");
  const std::string text = b.value("text").toString().toStdString();
  if (const std::string why = UnsendableCharacter(text, false); !why.empty()) return Bad(400, why);
  const std::string area = station_.EntryText();
  if (area.size() + text.size() > kMaxTxText)
    return Bad(413, "the queue holds " + std::to_string(kMaxTxText) + " characters at most");
  station_.SetEntryText(area + text);
  if (!station_.Transmitting()) {
    station_.StartTransmit();
    if (!station_.Transmitting()) return Bad(500, "the transmission cannot start");
    // Set only when this request started the transmission: text added to one started at the
    // station leaves it the station's, and OperatorGone will not end it.
    page_tx_ = "the web operator at " + who.address;
  }
  QJsonObject o;
  o["queued"] = static_cast<int>(station_.EntryText().size());
  return Ok(o);
}

// On replaces the whole queue with the text in braces, where Send appends. Off clears the beacon
// and ends whatever transmission runs.
std::pair<int, std::string> WebFace::Beacon(const QJsonObject& b, const Requester& who) {
  if (!b.value("on").isBool()) return Bad(400, "say {\"on\": true, \"text\": \"...\"}");
  if (!b.value("on").toBool()) {
    station_.ClearBeacon();
    if (station_.Transmitting()) station_.Standby();
    return Ok();
  }
  std::string text = b.value("text").toString().toStdString();
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (text.empty()) return Bad(400, "the beacon's text is empty");
  if (const std::string why = UnsendableCharacter(text, false); !why.empty()) return Bad(400, why);
  if (text.size() + 2 > kMaxTxText) return Bad(413, "the beacon's text is too long");
  station_.SetEntryText("{" + text + "}");
  if (!station_.Transmitting()) {
    station_.StartTransmit();
    if (!station_.Transmitting()) return Bad(500, "the transmission cannot start");
  }
  // Unlike Send, this also claims a transmission already running, so that it ends when the
  // operator's page goes.
  page_tx_ = "the web operator at " + who.address;
  return Ok();
}

void WebFace::OperatorGone(const std::string& why) {
  if (page_tx_.empty()) return;
  // Cleared before the state is checked, so that a transmission which has already ended leaves no
  // name behind and a second call does nothing.
  page_tx_.clear();
  if (!station_.Transmitting()) return;
  station_.ClearBeacon();
  station_.Standby();  // the port is released and the rig unkeyed
  Notice("the transmission from the page has ended: " + why);
  if (running_) PushStatus();
}

}  // namespace zerun::web
