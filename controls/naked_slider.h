// TNakedSlider: a track bar drawn as a thin trench with a picture thumb.
//
// The control keeps its own canvas (an RGB32 image the size of the control)
// and draws on it as the position changes; a paint copies the canvas to the
// screen. Window thread only.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QStringList>
#include <QWidget>
#include <stdexcept>

#include "controls/control_events.h"

namespace zerun {

enum TSliderOrientation { orVertical = 0, orHorizontal = 1 };
enum TSliderStyle { bsLowered = 0, bsRaised = 1 };
enum TThumbStyle {
  tsBar1,
  tsBar2,
  tsBar3,
  tsBar4,
  tsCircle1,
  tsSquare1,
  tsDiamond1,
  tsDiamond2,
  tsDiamond3,
  tsDiamond4,
  tsStdDown,
  tsStdUp,
  tsStdVBar,
  tsStdUpDown,
  tsStdLeft,
  tsStdRight,
  tsStdHBar,
  stStdLeftRight
};

// The trench's fill colour for a position when it follows the position:
// k = trunc(768 / (max - min + 1) * position) + 256 on a ramp from blue over
// cyan, green, yellow and red to magenta. k outside 0..1536 is held at the
// nearer end of the ramp.
QColor SliderRampColor(int position, int min, int max);

// Rounds half to even, as the thumb arithmetic does.
int RoundHalfEven(double v);

class TNakedSlider : public QWidget {
 public:
  explicit TNakedSlider(QWidget* parent = nullptr);

  // Properties.
  QColor FocusColor() const { return focusColor_; }
  bool HandCursor() const { return handCursor_; }
  void SetHandCursor(bool on);
  int Max() const { return max_; }
  int Min() const { return min_; }
  void SetMax(int v);
  void SetMin(int v);
  int Position() const { return position_; }
  // Moves to v when Min <= v <= Max (otherwise the position stays), redraws
  // the thumb and calls OnChange in either case.
  void SetPosition(int v);
  TSliderOrientation Orientation() const { return orientation_; }
  void SetOrientation(TSliderOrientation o);
  TSliderStyle Style() const { return style_; }
  int Thickness() const { return thickness_; }
  void SetThickness(int v);  // 1..12, other values ignored
  TThumbStyle ThumbStyle() const { return thumbStyle_; }
  // Throws std::invalid_argument for a value outside the table; the style
  // then stays as it was.
  void SetThumbStyle(int v);
  int StepLine() const { return stepLine_; }
  int StepPage() const { return stepPage_; }
  void SetStepPage(int v);

  void MoveUp(int n);
  void MoveDown(int n);

  // Geometry, in control pixels: the trench's edges (inclusive lines) and the
  // thumb's rectangle.
  QRect TrenchEdges() const;  // left, top, right, bottom as in the drawing
  QRect ThumbRect() const { return thumbRect_; }
  bool Dragging() const { return dragging_; }

  std::function<void(TNakedSlider*)> OnChange;
  MouseHandler OnMouseDown, OnMouseUp, OnMouseMove;
  NotifyHandler OnMouseEnter, OnMouseLeave;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;

 private:
  void Refresh();
  void EnsureCanvas();
  void PaintCanvas();
  void DrawTrench();
  void WhereIsBar();
  void SaveBackground();
  void DrawThumbBar();
  void RemoveThumbBar();
  int PositionFromPoint(int x, int y) const;
  void LoadThumb();
  bool Vertical() const { return orientation_ == orVertical; }

  QColor focusColor_{192, 192, 192};
  bool handCursor_ = false;
  int max_ = 100, min_ = 0, position_ = 1;
  TSliderOrientation orientation_ = orVertical;
  TSliderStyle style_ = bsLowered;
  int thickness_ = 2;
  TThumbStyle thumbStyle_ = tsBar3;
  int stepLine_ = 1, stepPage_ = 10;

  QImage thumbBmp_, maskBmp_, bkgdBmp_, fullBackBmp_, canvas_;
  bool backSaved_ = false;
  int dragVal_ = 0;
  int halfTW_ = 0, halfTH_ = 0;
  QRect thumbRect_;
  bool dragging_ = false;
};

}  // namespace zerun
