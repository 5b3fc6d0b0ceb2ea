// TBMShapedForm: gives a borderless window the outline of a picture. It
// fills its window with the picture, cuts the window to the picture's pixels
// that differ from the key colour (the colour of the bottom-left pixel), and
// lets the user drag the window by the picture with the left button.
//
// Window thread only.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRegion>
#include <QWidget>

namespace zerun {

// The outline of a w x h rendering of the picture (stretched when the sizes
// differ): every maximal run of non-key pixels of a row is one rectangle, a
// run that reaches the last column includes it. The key colour is the low 24
// bits of the bottom-left pixel. Empty for an empty picture.
QRegion ShapeRegion(const QImage& picture, int w, int h);

class TBMShapedForm : public QWidget {
 public:
  // The parent must be a window that holds no other TBMShapedForm; otherwise
  // throws std::logic_error ("Please Drop on a Form" or "Please Drop only one
  // TBMShapedForm per Form") and the control is not inserted.
  explicit TBMShapedForm(QWidget* form);

  const QImage& Picture() const { return picture_; }
  // Shows the picture and reshapes the window (the picture-change handler).
  void SetPicture(const QImage& picture);

  bool Moveable() const { return moveable_; }
  void SetMoveable(bool on) { moveable_ = on; }
  bool AutoSize() const { return autoSize_; }
  bool Stretch() const { return stretch_; }
  // Keeps AutoSize and Stretch mutually exclusive with exactly one on, as a
  // paint does (both start off, so the first paint turns AutoSize on).
  void NormalizeSizing();

  // The outline now on the window (empty: the window keeps its rectangle).
  const QRegion& Region() const { return region_; }
  bool Dragging() const { return dragging_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  static QWidget* CheckedForm(QWidget* form);
  void PictureUpdate();
  void ObtainRegion();
  void RefreshForm();

  QImage picture_;
  bool moveable_ = true;
  QPoint dragStart_;
  bool dragging_ = false;
  int regionW_ = 0, regionH_ = 0;
  bool autoSize_ = false, stretch_ = false;
  bool prevAutoSize_ = false, prevStretch_ = false;
  int builtW_ = 0, builtH_ = 0;
  bool haveRegion_ = false;
  QRegion region_;
};

}  // namespace zerun
