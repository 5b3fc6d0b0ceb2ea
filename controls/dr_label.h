// TDRLabel: a label with a drop shadow, an optional one-pixel border and
// optional blinking. The text wraps at word boundaries; "&" marks a mnemonic
// unless ShowAccelChar is off. Window thread only; the blink timer ticks on
// the window thread.
#pragma once

#include <QColor>
#include <QLabel>
#include <QTimer>

namespace zerun {

enum TLabelBorder { boNone, boSingle, boRaised, boLowered };
enum TLabelBlink { blNone, blBlink, blHiLo };

class TDRLabel : public QLabel {
 public:
  explicit TDRLabel(const QString& caption = QString(), QWidget* parent = nullptr);

  TLabelBlink Blink() const { return blink_; }
  void SetBlink(TLabelBlink v);
  int BlinkInterval() const { return interval_; }
  void SetInterval(int ms);
  int Deep() const { return deep_; }
  void SetDeep(int v);  // 1 or 2; other values are ignored
  QColor ShadowColor() const { return shadowColor_; }
  void SetShadowColor(QColor c);
  QColor HiColor() const { return hiColor_; }
  void SetHiColor(QColor c);
  QColor LoColor() const { return loColor_; }
  void SetLoColor(QColor c);
  TLabelBorder Border() const { return border_; }
  void SetBorder(TLabelBorder b);
  bool Ctl3D() const { return ctl3d_; }
  void SetCtl3D(bool on);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool on);
  bool ShowAccelChar() const { return showAccelChar_; }
  void SetShowAccelChar(bool on);

  // The label's colour (its background) and its font colour.
  QColor Color() const;
  void SetColor(QColor c);
  QColor FontColor() const;
  void SetFontColor(QColor c);

  bool TimerRunning() const { return timer_.isActive(); }
  // One tick of the blink timer (the timer calls it; so may a test).
  void FTimerOnTimer();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QTimer timer_;
  QColor hiColor_{0, 0, 255};
  QColor loColor_{0, 0, 128};
  QColor fontColor_;  // saved while blinking
  bool ctl3d_ = true;
  int deep_ = 1;
  TLabelBorder border_ = boNone;
  int interval_ = 300;
  TLabelBlink blink_ = blNone;
  QColor shadowColor_;
  bool transparent_ = false;
  bool showAccelChar_ = true;
};

}  // namespace zerun
