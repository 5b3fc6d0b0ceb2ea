/*
 * Draws an LED from two pictures built in advance, with colorTemp_ choosing which one is painted.
 * A steady LED takes that choice from value_; a blinking one has it flipped on each timer tick.
 * The timer exists only while value_ and blink_ are both true, so an unlit LED never blinks.
 * Colour changes rebuild both pictures.
 */
#include "controls/auto_led.h"

#include <QMouseEvent>
#include <QPainter>

#include "controls/control_pictures.h"

namespace zerun {

TAutoLed::TAutoLed(QWidget* parent) : QWidget(parent), specfondo_(kLedBackground) {
  resize(16, 16);
  CreateLedBitmap();
}

void TAutoLed::CreateLedBitmap() {
  const QImage base = LedPicture();
  for (int i = 0; i < 2; ++i) {
    QImage pic = base.copy();
    FloodFill(pic, 8, 8, i == 0 ? trueColor_ : falseColor_);
    // The corners take the control's background, where they still show it.
    for (const QPoint c : {QPoint(1, 1), QPoint(15, 15), QPoint(1, 15), QPoint(15, 1)}) {
      // An earlier fill may already have covered this corner, so its colour is checked first.
      if (pic.pixel(c) == specfondo_.rgb()) FloodFill(pic, c.x(), c.y(), backColor_);
    }
    ledBitmap_[i] = pic;
  }
}

void TAutoLed::paintEvent(QPaintEvent*) {
  QPainter(this).drawImage(rect(), ledBitmap_[colorTemp_]);
}

void TAutoLed::SetToTrueColor() {
  colorTemp_ = 0;
  repaint();
}

void TAutoLed::SetToFalseColor() {
  colorTemp_ = 1;
  repaint();
}

void TAutoLed::ChangeValue(bool v) {
  if (v == value_) return;
  value_ = v;
  if (v) {
    SetToTrueColor();
    if (blink_) SetLedTimer();
  } else {
    ResetLedTimer();
    SetToFalseColor();
  }
}

void TAutoLed::ChangeBlink(bool v) {
  if (v == blink_) return;
  // Return to the steady picture first: if blinking stops in the dark phase (colorTemp_ 1) while
  // value_ is true, the LED must end up lit.
  if (value_) {
    SetToTrueColor();
  } else {
    SetToFalseColor();
  }
  blink_ = v;
  if (blink_ && value_) {
    SetLedTimer();
  } else {
    ResetLedTimer();
  }
}

void TAutoLed::SetLedTimer() {
  if (timer_) return;
  colorTemp_ = 0;
  timer_ = new QTimer(this);
  timer_->setInterval(interval_);
  QObject::connect(timer_, &QTimer::timeout, this, [this] { OnLedTimer(); });
  timer_->start();
}

void TAutoLed::ResetLedTimer() {
  delete timer_;
  timer_ = nullptr;
}

void TAutoLed::OnLedTimer() {
  colorTemp_ = 1 - colorTemp_;
  repaint();
  if (OnTimer) OnTimer(timer_);
}

void TAutoLed::Recolour(QColor& field, QColor c) {
  if (c == field) return;
  // ChangeBlink(false) clears blink_, so the old state is kept here to restore it afterwards.
  // Blinking then restarts in the lit phase.
  const bool blinking = blink_;
  if (blinking) ChangeBlink(false);
  field = c;
  CreateLedBitmap();
  if (blinking) ChangeBlink(true);
  repaint();
}

void TAutoLed::SetTrueColor(QColor c) {
  Recolour(trueColor_, c);
}
void TAutoLed::SetBColor(QColor c) {
  Recolour(backColor_, c);
}

void TAutoLed::SetInterval(int ms) {
  interval_ = ms;
  if (timer_) timer_->setInterval(ms);
}

void TAutoLed::enterEvent(QEnterEvent*) {
  if (OnMouseEnter) OnMouseEnter(this);
}
void TAutoLed::leaveEvent(QEvent*) {
  if (OnMouseLeave) OnMouseLeave(this);
}
void TAutoLed::mouseReleaseEvent(QMouseEvent* e) {
  // A release after dragging off the control does not count as a click.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && OnClick) {
    OnClick(this);
  }
}

}  // namespace zerun
