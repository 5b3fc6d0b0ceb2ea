// TAdvanceBar: a flat progress bar in a sunken frame, used as the input level
// meter. Window thread only; a worker hands its values to the window thread.
#pragma once

#include <QColor>
#include <QRect>
#include <QWidget>

#include "controls/control_events.h"

namespace zerun {

// The bar of a W x H control as (left, top, right, bottom) with right and
// bottom exclusive, before normalising: orientation 0 grows to the right from
// x 2, orientation 1 grows upward from y H - 2. Empty when max is not positive.
struct BarEdges {
  int left, top, right, bottom;
};
bool AdvanceBarEdges(int w, int h, int orientation, int position, int max, BarEdges* out);

class TAdvanceBar : public QWidget {
 public:
  explicit TAdvanceBar(QWidget* parent = nullptr);

  QColor BarColor() const { return barColor_; }
  QColor BackColor() const { return backColor_; }
  int Position() const { return position_; }
  int Orientation() const { return orientation_; }
  int Max() const { return max_; }

  // Kept within 0..Max.
  void SetPosition(int value);
  // 0 horizontal, 1 vertical; other values are ignored.
  void SetOrientation(int value);
  void SetMax(int value);
  void SetBarColor(QColor c);
  void SetBackColor(QColor c);

  // How many times the control has painted itself (for its owner's checks).
  int PaintCount() const { return paintCount_; }

  MouseHandler OnMouseDown, OnMouseUp, OnMouseMove;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;

 private:
  QColor barColor_{0, 255, 0};
  QColor backColor_{0, 0, 0};
  int position_ = 20;
  int orientation_ = 0;
  int max_ = 100;
  int paintCount_ = 0;
};

}  // namespace zerun
