#include "controls/wfall.h"

#include <QMouseEvent>
#include <QPainter>
#include <cstring>

namespace zerun {

TWFall::TWFall(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);  // moves are reported without a button too
  resize(80, 15);
}

void TWFall::SetBackColor(QColor c) {
  backColor_ = c;
  repaint();
}

void TWFall::SetTransparency(bool on) {
  transparent_ = on;
  // A transparent control lets the parent show through where it draws nothing.
  setAttribute(Qt::WA_OpaquePaintEvent, !on);
  repaint();
}

void TWFall::Fill(QImage* bitmap) {
  bitmap_ = bitmap;
  if (!bitmap) return;
  const int w = bitmap->width(), h = bitmap->height();
  fullRect_ = QRect(0, 0, w, h);
  upperRect_ = QRect(0, 0, w, h - 1);
  lowerRect_ = QRect(0, 1, w, h - 1);
  repaint();
}

void TWFall::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (bitmap_) {
    std::lock_guard lock(canvasLock_);
    p.drawImage(fullRect_.topLeft(), *bitmap_, fullRect_);
  } else if (!transparent_) {
    p.fillRect(rect(), backColor_);
  }
}

// Copies whole rows of the bound picture from one rectangle to another of the
// same size; the rows may overlap.
void TWFall::CopyRows(const QRect& from, const QRect& to) {
  if (!bitmap_ || from.height() <= 0) return;
  std::lock_guard lock(canvasLock_);
  const qsizetype bpl = bitmap_->bytesPerLine();
  // In place on the owner's pixels: bits() would detach a shared image into
  // a private copy that the owner never sees.
  uchar* bits = const_cast<uchar*>(bitmap_->constBits());
  std::memmove(bits + to.top() * bpl, bits + from.top() * bpl, bpl * from.height());
}

void TWFall::ScrUp() {
  CopyRows(lowerRect_, upperRect_);
}
void TWFall::ScrDown() {
  CopyRows(upperRect_, lowerRect_);
}

void TWFall::mousePressEvent(QMouseEvent* e) {
  if (OnMouseDown)
    OnMouseDown(this, e->button(), e->modifiers(), e->position().x(), e->position().y());
}
void TWFall::mouseReleaseEvent(QMouseEvent* e) {
  if (OnMouseUp) OnMouseUp(this, e->button(), e->modifiers(), e->position().x(), e->position().y());
}
void TWFall::mouseMoveEvent(QMouseEvent* e) {
  if (OnMouseMove)
    OnMouseMove(this, e->buttons(), e->modifiers(), e->position().x(), e->position().y());
}

}  // namespace zerun
