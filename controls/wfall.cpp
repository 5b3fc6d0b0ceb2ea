/*
 * Shows an image supplied from outside, or a plain back colour when there is none, and forwards
 * mouse events to optional handlers.
 */
#include "controls/wfall.h"

#include <QMouseEvent>
#include <QPainter>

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

void TWFall::Fill(QImage* bitmap) {
  // Only the pointer is stored and each paint reads through it, so the image must outlive its use
  // here. Null brings the back colour at the next paint, without forcing one.
  bitmap_ = bitmap;
  if (bitmap) repaint();
}

void TWFall::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (bitmap_) {
    p.drawImage(QPoint(0, 0), *bitmap_);
  } else {
    p.fillRect(rect(), backColor_);
  }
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
