// TAutoLed: a 16 x 16 LED that shows a lit or an unlit picture and can
// blink. Window thread only; its timer ticks on the window thread.
#pragma once

#include <QColor>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <array>

#include "controls/control_events.h"

namespace zerun {

class TAutoLed : public QWidget {
 public:
  explicit TAutoLed(QWidget* parent = nullptr);

  bool Value() const { return value_; }
  void ChangeValue(bool v);
  bool Blink() const { return blink_; }
  void ChangeBlink(bool v);
  QColor TrueColor() const { return trueColor_; }
  void SetTrueColor(QColor c);
  QColor FalseColor() const { return falseColor_; }
  QColor BackColor() const { return backColor_; }
  void SetBColor(QColor c);
  int Interval() const { return interval_; }
  void SetInterval(int ms);

  // 0 while the lit picture shows, 1 for the unlit one.
  int ColorTemp() const { return colorTemp_; }
  bool TimerRunning() const { return timer_ != nullptr; }
  // The lit (0) and unlit (1) pictures.
  const QImage& LedBitmap(int i) const { return ledBitmap_[i]; }

  NotifyHandler OnTimer, OnMouseEnter, OnMouseLeave, OnClick;

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  void CreateLedBitmap();
  void SetToTrueColor();
  void SetToFalseColor();
  void SetLedTimer();
  void ResetLedTimer();
  void OnLedTimer();
  // Changes a colour with blinking held off meanwhile.
  void Recolour(QColor& field, QColor c);

  const QColor specfondo_;
  std::array<QImage, 2> ledBitmap_;
  QTimer* timer_ = nullptr;
  QColor trueColor_{0, 255, 0};
  QColor backColor_{192, 192, 192};
  QColor falseColor_{192, 192, 192};
  bool blink_ = false;
  int interval_ = 1000;
  bool value_ = false;
  int colorTemp_ = 1;
};

}  // namespace zerun
