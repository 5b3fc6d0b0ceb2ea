// TWFall: shows a picture that the program draws elsewhere (the waterfall, an
// 8-bit palette QImage) and reports mouse clicks on it.
//
// The control does not own the picture: the owner keeps it alive while it is
// bound (Fill(nullptr) unbinds). Window thread only, except ScrUp/ScrDown,
// which hold the picture's lock while they copy and so may run on another
// thread than the one painting.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>
#include <mutex>

#include "controls/control_events.h"

namespace zerun {

class TWFall : public QWidget {
 public:
  explicit TWFall(QWidget* parent = nullptr);

  QColor BackColor() const { return backColor_; }
  void SetBackColor(QColor c);
  bool Transparent() const { return transparent_; }
  void SetTransparency(bool on);

  // Binds the picture and repaints; nullptr unbinds without a repaint.
  void Fill(QImage* bitmap);
  QImage* Bitmap() const { return bitmap_; }
  QRect FullRect() const { return fullRect_; }
  QRect UpperRect() const { return upperRect_; }  // (0, 0, W, H - 1)
  QRect LowerRect() const { return lowerRect_; }  // (0, 1, W, H)

  // Moves the picture up (ScrUp) or down (ScrDown) one row; the row left
  // behind keeps its old content. Nothing without a picture.
  void ScrUp();
  void ScrDown();
  // Qt keeps no hardware palette to realise: always 0 colours changed.
  int RealPal() const { return 0; }

  // The picture's lock, for a thread that draws into the bound picture.
  std::mutex& CanvasLock() { return canvasLock_; }

  MouseHandler OnMouseDown, OnMouseUp, OnMouseMove;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;

 private:
  void CopyRows(const QRect& from, const QRect& to);

  QColor backColor_{128, 128, 128};
  bool transparent_ = false;
  QImage* bitmap_ = nullptr;
  QRect fullRect_, upperRect_, lowerRect_;
  std::mutex canvasLock_;
};

}  // namespace zerun
