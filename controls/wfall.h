// TWFall: shows a picture that the program draws elsewhere (the waterfall, an
// 8-bit palette QImage) and reports mouse clicks on it.
//
// The control does not own the picture: the owner keeps it alive while it is
// bound (Fill(nullptr) unbinds). Window thread only.
#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

#include "controls/control_events.h"

namespace zerun {

class TWFall : public QWidget {
 public:
  explicit TWFall(QWidget* parent = nullptr);

  QColor BackColor() const { return backColor_; }
  void SetBackColor(QColor c);

  // Binds the picture and repaints; nullptr unbinds without a repaint.
  void Fill(QImage* bitmap);
  QImage* Bitmap() const { return bitmap_; }

  MouseHandler OnMouseDown, OnMouseUp, OnMouseMove;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;

 private:
  QColor backColor_{128, 128, 128};
  QImage* bitmap_ = nullptr;
};

}  // namespace zerun
