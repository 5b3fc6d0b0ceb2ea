#include "controls/advance_bar.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace zerun {

bool AdvanceBarEdges(int w, int h, int orientation, int position, int max, BarEdges* out) {
  if (max <= 0) return false;
  if (orientation == 0) {
    *out = {2, 2, (w - 4) * position / max + 2, h - 2};
  } else {
    *out = {2, h - 2, w - 2, (max - position) * (h - 4) / max + 2};
  }
  return true;
}

TAdvanceBar::TAdvanceBar(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  resize(15, 80);
}

void TAdvanceBar::SetPosition(int value) {
  position_ = value > max_ ? max_ : value < 0 ? 0 : value;
  repaint();
}

void TAdvanceBar::SetOrientation(int value) {
  if (value != 0 && value != 1) return;
  orientation_ = value;
  repaint();
}

void TAdvanceBar::SetMax(int value) {
  max_ = value;
  repaint();
}

void TAdvanceBar::SetBarColor(QColor c) {
  barColor_ = c;
  repaint();
}

void TAdvanceBar::SetBackColor(QColor c) {
  backColor_ = c;
  repaint();
}

void TAdvanceBar::paintEvent(QPaintEvent*) {
  ++paintCount_;
  const int w = width(), h = height();
  QImage off(w, h, QImage::Format_RGB32);
  off.fill(backColor_);
  {
    QPainter p(&off);
    // Sunken frame, drawn as one line from (0, 0) round the control, each
    // segment without its end point: dark top and left, light right and bottom.
    p.setPen(Qt::black);
    p.drawLine(0, 0, w - 2, 0);
    p.setPen(Qt::white);
    p.drawLine(w - 1, 0, w - 1, h - 2);
    p.drawLine(w - 1, h - 1, 1, h - 1);
    p.setPen(Qt::black);
    p.drawLine(0, h - 1, 0, 1);
    BarEdges e;
    if (AdvanceBarEdges(w, h, orientation_, position_, max_, &e)) {
      // Right and bottom edges are exclusive; a bar that runs upward covers
      // the same half-open span once its ends are put in order.
      const int left = std::min(e.left, e.right), right = std::max(e.left, e.right);
      const int top = std::min(e.top, e.bottom), bottom = std::max(e.top, e.bottom);
      if (right > left && bottom > top) {
        p.fillRect(QRect(left, top, right - left, bottom - top), barColor_);
      }
    }
  }
  QPainter(this).drawImage(0, 0, off);
}

void TAdvanceBar::mousePressEvent(QMouseEvent* e) {
  if (OnMouseDown)
    OnMouseDown(this, e->button(), e->modifiers(), e->position().x(), e->position().y());
}
void TAdvanceBar::mouseReleaseEvent(QMouseEvent* e) {
  if (OnMouseUp) OnMouseUp(this, e->button(), e->modifiers(), e->position().x(), e->position().y());
}
void TAdvanceBar::mouseMoveEvent(QMouseEvent* e) {
  if (OnMouseMove)
    OnMouseMove(this, e->buttons(), e->modifiers(), e->position().x(), e->position().y());
}

}  // namespace zerun
