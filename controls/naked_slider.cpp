/*
 * Keeps a trench and a thumb drawn on an off-screen canvas and turns mouse input into positions.
 * PaintCanvas builds the whole picture and saves a copy without the thumb; SetPosition then
 * restores that copy and redraws only the thumb at its new place. Refresh drops the canvas, so the
 * next paint or SetPosition builds it anew. The thumb follows the pointer during a drag and the
 * stored position otherwise.
 */
#include "controls/naked_slider.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "controls/control_pictures.h"

namespace zerun {
namespace {

// Indexed by TThumbStyle, so the order must match that enum. Each name must also exist in the
// thumb table, or LoadThumb gets null pictures.
constexpr const char* kThumbNames[] = {
    "Bar1",     "Bar2",      "Bar3",     "Bar4",     "Circle1", "Square1",
    "Diamond1", "Diamond2",  "Diamond3", "Diamond4", "StdDown", "StdUp",
    "StdVBar",  "StdUpDown", "StdLeft",  "StdRight", "StdHBar", "StdLeftRight"};
constexpr int kThumbStyles = 18;

const QColor kSilver{192, 192, 192};
const QColor kLoweredDark{44, 44, 44};

// v held within lo..hi, lo winning when the range is empty.
int Clamp(int v, int lo, int hi) {
  if (v > hi) v = hi;
  if (v < lo) v = lo;
  return v;
}

}  // namespace

int RoundHalfEven(double v) {
  // Relies on the default floating-point rounding mode: 2.5 gives 2 and 3.5 gives 4.
  return static_cast<int>(std::nearbyint(v));
}

QColor SliderRampColor(int position, int min, int max) {
  const int span = max - min + 1;
  // For 0..100 and position 50, 768 / 101 * 50 truncates to 380, so k is 636: segment 2 with j =
  // 124, giving (124, 255, 0). The span is 0 when max is min - 1, which would otherwise divide by
  // zero.
  int k = span == 0 ? 256 : static_cast<int>(768.0 / span * position) + 256;
  k = Clamp(k, 0, 1536);
  const int j = k % 256;
  switch (k / 256) {
    case 0:
      return QColor(0, j, 255);
    case 1:
      return QColor(0, 255, 255 - j);
    case 2:
      return QColor(j, 255, 0);
    case 3:
      return QColor(255, 255 - j, 0);
    case 4:
      return QColor(255, 0, j);
    default:
      return QColor(255 - j, 0, 255);
  }
}

TNakedSlider::TNakedSlider(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  LoadThumb();
  resize(15, 100);
}

void TNakedSlider::LoadThumb() {
  const ThumbPicture pic = ThumbPictureNamed(QLatin1String(kThumbNames[thumbStyle_]));
  thumbBmp_ = pic.thumb;
  maskBmp_ = pic.mask;
  halfTW_ = thumbBmp_.width() / 2;
  halfTH_ = thumbBmp_.height() / 2;
}

void TNakedSlider::Refresh() {
  backSaved_ = false;
  // paintEvent rebuilds only when the canvas is null or of the wrong size, so update() alone would
  // show the old drawing again.
  canvas_ = QImage();
  update();
}

void TNakedSlider::SetHandCursor(bool on) {
  handCursor_ = on;
  if (on) {
    setCursor(Qt::PointingHandCursor);
  } else {
    unsetCursor();
  }
}

void TNakedSlider::SetMax(int v) {
  max_ = v;
  // max_ is set first because SetStepPage checks against the new range. A range of 50 gives a page
  // of 5; a range of 0 leaves the page as it was.
  SetStepPage(std::max(1, (max_ - min_) / 10));
  Refresh();
}

void TNakedSlider::SetMin(int v) {
  min_ = v;
  SetStepPage(std::max(1, (max_ - min_) / 10));
  Refresh();
}

void TNakedSlider::SetStepPage(int v) {
  if (v == stepPage_ || v <= 0 || v > max_ - min_) return;
  stepPage_ = v;
  // Keeps the line step no larger than the page step.
  if (stepLine_ > v) stepLine_ = v;
}

void TNakedSlider::SetThickness(int v) {
  if (v < 1 || v > 12) return;
  thickness_ = v;
  Refresh();
}

void TNakedSlider::SetThumbStyle(int v) {
  if (v < 0 || v >= kThumbStyles) {
    throw std::invalid_argument("TNakedSlider.SetThumbStyle: Bad value");
  }
  if (v == thumbStyle_) return;
  thumbStyle_ = static_cast<TThumbStyle>(v);
  LoadThumb();
  Refresh();
}

void TNakedSlider::SetOrientation(TSliderOrientation o) {
  // Pairs of the same shape turned by a quarter: the first suits a vertical track, the second a
  // horizontal one. Styles not listed keep their picture when the control turns.
  static constexpr std::pair<TThumbStyle, TThumbStyle> kToHorizontal[] = {
      {tsBar4, tsBar2}, {tsBar3, tsBar1}, {tsStdHBar, tsStdVBar}, {tsStdRight, tsStdDown}};
  const bool swap =
      (o == orHorizontal && height() > width()) || (o == orVertical && width() > height());
  if (swap) {
    for (const auto& [vertical, horizontal] : kToHorizontal) {
      const TThumbStyle from = o == orHorizontal ? vertical : horizontal;
      const TThumbStyle to = o == orHorizontal ? horizontal : vertical;
      if (thumbStyle_ == from) {
        thumbStyle_ = to;
        LoadThumb();
        break;
      }
    }
    orientation_ = o;  // before the resize, whose handler then agrees
    resize(height(), width());
  }
  orientation_ = o;
  Refresh();
}

void TNakedSlider::resizeEvent(QResizeEvent*) {
  // The orientation comes from the same comparison that SetOrientation makes, so this call never
  // swaps the sides or the thumb style and cannot start another resize.
  SetOrientation(width() >= height() ? orHorizontal : orVertical);
}

void TNakedSlider::MoveUp(int n) {
  if (n > 0) {
    // Limited here because SetPosition ignores a value outside the range: from 98 of 100, a step
    // of 5 goes to 100 instead of nowhere.
    SetPosition(std::min(position_ + n, max_));
  } else if (n < 0) {
    MoveDown(-n);
  }
}

void TNakedSlider::MoveDown(int n) {
  if (n > 0) {
    SetPosition(std::max(position_ - n, min_));
  } else if (n < 0) {
    MoveUp(-n);
  }
}

// The trench ends where the thumb's centre lies at either end of its travel. At 15 x 100 with a 10
// x 5 thumb and thickness 2, the edges are 5, 2, 8 and 97, which leaves 2 columns inside for the
// fill.
QRect TNakedSlider::TrenchEdges() const {
  const int w = width(), h = height(), tw = thumbBmp_.width(), th = thumbBmp_.height();
  int l, t, r, b;
  if (Vertical()) {
    l = w / 2 - thickness_ / 2 - 1;
    r = l + thickness_ + 1;
    t = halfTH_;
    b = h - th + halfTH_;
  } else {
    l = halfTW_;
    r = w - tw + halfTW_;
    t = h / 2 - thickness_ / 2 - 1;
    b = t + thickness_ + 1;
  }
  return QRect(QPoint(l, t), QPoint(r, b));
}

void TNakedSlider::EnsureCanvas() {
  if (canvas_.size() == size()) return;
  canvas_ = QImage(size(), QImage::Format_RGB32);
  canvas_.fill(palette().color(backgroundRole()));
  // The saved background belongs to the old size and must not be restored onto the new canvas.
  backSaved_ = false;
}

void TNakedSlider::DrawTrench() {
  const QRect e = TrenchEdges();
  const int l = e.left(), t = e.top(), r = e.right(), b = e.bottom();
  QPainter p(&canvas_);
  p.setPen(style_ == bsRaised ? QColor(Qt::white) : kLoweredDark);
  p.drawLine(r, t, l, t);
  p.drawLine(l, t, l, b);
  p.setPen(style_ == bsRaised ? kLoweredDark : QColor(Qt::white));
  p.drawLine(l, b, r, b);
  p.drawLine(r, b, r, t - 1);
  if (r > l + 1 && b > t + 1) p.fillRect(QRect(l + 1, t + 1, r - l - 1, b - t - 1), focusColor_);
}

void TNakedSlider::WhereIsBar() {
  const int w = width(), h = height(), tw = thumbBmp_.width(), th = thumbBmp_.height();
  const int range = max_ - min_;
  int x, y;
  if (Vertical()) {
    const float s = range == 0 ? 0.0f : static_cast<float>(h - th) / range;
    // The maximum is at the top. With height 100, thumb height 5 and range 0..100, s is 0.95:
    // position 1 gives y = 94 and position 100 gives y = 0. In a drag the thumb is centred on the
    // pointer instead of snapping to the position.
    y = dragging_ ? dragVal_ - halfTH_ : h - RoundHalfEven((position_ - min_) * s) - th;
    y = Clamp(y, 0, h - th);
    x = (w - tw) / 2;
  } else {
    const float s = range == 0 ? 0.0f : static_cast<float>(w - tw) / range;
    x = dragging_ ? dragVal_ - halfTW_ : RoundHalfEven((position_ - min_) * s);
    x = Clamp(x, 0, w - tw);
    y = (h - th) / 2;
  }
  thumbRect_ = QRect(x, y, tw, th);
}

void TNakedSlider::SaveBackground() {
  bkgdBmp_ = canvas_.copy(thumbRect_);
}

void TNakedSlider::DrawThumbBar() {
  QImage scratch = bkgdBmp_.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < scratch.height(); ++y) {
    auto* s = reinterpret_cast<QRgb*>(scratch.scanLine(y));
    const auto* m = reinterpret_cast<const QRgb*>(maskBmp_.constScanLine(y));
    const auto* t = reinterpret_cast<const QRgb*>(thumbBmp_.constScanLine(y));
    // The mask is white outside the shape, which keeps the background there, and black inside,
    // which clears it for the thumb's colour. The thumb is black outside the shape, so the OR adds
    // nothing there.
    for (int x = 0; x < scratch.width(); ++x) s[x] = ((s[x] & m[x]) | t[x]) | 0xff000000u;
  }
  QPainter(&canvas_).drawImage(thumbRect_.topLeft(), scratch);
}

void TNakedSlider::RemoveThumbBar() {
  if (backSaved_) QPainter(&canvas_).drawImage(0, 0, fullBackBmp_);
  DrawTrench();
}

void TNakedSlider::PaintCanvas() {
  DrawTrench();
  if (!backSaved_) {
    // Copied before the thumb is drawn, so that RemoveThumbBar can erase the thumb by restoring
    // it.
    fullBackBmp_ = canvas_.copy();
    backSaved_ = true;
  }
  WhereIsBar();
  SaveBackground();
  DrawThumbBar();
}

void TNakedSlider::paintEvent(QPaintEvent*) {
  if (canvas_.isNull() || canvas_.size() != size()) {
    EnsureCanvas();
    PaintCanvas();
  }
  QPainter(this).drawImage(0, 0, canvas_);
}

void TNakedSlider::SetPosition(int v) {
  EnsureCanvas();
  // A position can be set before the first paint, so the thumbless copy must exist before
  // RemoveThumbBar relies on it.
  if (!backSaved_) PaintCanvas();
  RemoveThumbBar();
  if (v >= min_ && v <= max_) position_ = v;
  WhereIsBar();
  SaveBackground();
  DrawThumbBar();
  update();
  // Called last, so the handler sees the new position and thumb rectangle.
  if (OnChange) OnChange(this);
}

int TNakedSlider::PositionFromPoint(int x, int y) const {
  // With height 100 and halfTH_ 2 the track is 98: y = 49 gives f = 0.5, which is 50 in 0..100.
  // Points past either end are held to the range.
  const int track = Vertical() ? height() - halfTH_ : width() - halfTW_;
  if (track <= 0) return position_;  // no room to slide: stay
  const float f =
      Vertical() ? static_cast<float>(track - y) / track : static_cast<float>(x) / track;
  return Clamp(RoundHalfEven(f * (max_ - min_) + min_), min_, max_);
}

void TNakedSlider::mousePressEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  dragging_ = thumbRect_.contains(p);
  dragVal_ = Vertical() ? p.y() : p.x();
  if (OnMouseDown) OnMouseDown(this, e->button(), e->modifiers(), p.x(), p.y());
}

void TNakedSlider::mouseMoveEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  if ((e->buttons() & Qt::LeftButton) && dragging_) {
    const int v = Vertical() ? p.y() : p.x();
    if (v != dragVal_) {
      // Stored before SetPosition, since WhereIsBar places the dragged thumb from it.
      dragVal_ = v;
      SetPosition(PositionFromPoint(p.x(), p.y()));
    }
  }
  if (OnMouseMove) OnMouseMove(this, e->buttons(), e->modifiers(), p.x(), p.y());
}

void TNakedSlider::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const QPoint p = e->position().toPoint();
  int v;
  if (dragging_) {
    v = PositionFromPoint(p.x(), p.y());
  } else if (Vertical()) {
    const int centre = thumbRect_.top() + halfTH_;
    // A click beside the thumb moves one unit towards the pointer; on a vertical track, above the
    // centre means a higher value.
    v = position_ + (p.y() < centre ? 1 : p.y() > centre ? -1 : 0);
  } else {
    const int centre = thumbRect_.left() + halfTW_;
    v = position_ + (p.x() < centre ? -1 : p.x() > centre ? 1 : 0);
  }
  v = Clamp(v, min_, max_);
  // Cleared before SetPosition, so that the thumb settles at the place of its position and no
  // longer at the pointer.
  dragging_ = false;
  SetPosition(v);
  if (OnMouseUp) OnMouseUp(this, e->button(), e->modifiers(), p.x(), p.y());
}

void TNakedSlider::enterEvent(QEnterEvent*) {
  if (OnMouseEnter) OnMouseEnter(this);
}
void TNakedSlider::leaveEvent(QEvent*) {
  if (OnMouseLeave) OnMouseLeave(this);
}
void TNakedSlider::focusInEvent(QFocusEvent*) {
  Refresh();
}
void TNakedSlider::focusOutEvent(QFocusEvent*) {
  Refresh();
}

}  // namespace zerun
