/*
 * Computes a picture's outline as a region and cuts the parent window to it. A new picture or a
 * resize of the control goes through PictureUpdate, which settles the size, has ObtainRegion build
 * the region and RefreshForm put it on the window as a mask. An event filter passes window resizes
 * on to the control, except under AutoSize, where the picture sets both sizes.
 */
#include "controls/bm_shaped_form.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <stdexcept>

namespace zerun {

QRegion ShapeRegion(const QImage& picture, int w, int h) {
  QRegion region;
  if (picture.isNull() || w <= 0 || h <= 0) return region;
  QImage px = (picture.width() == w && picture.height() == h)
                  ? picture.convertToFormat(QImage::Format_RGB32)
                  : picture.scaled(w, h).convertToFormat(QImage::Format_RGB32);
  const QRgb key = px.pixel(0, h - 1) & 0xffffff;
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(px.constScanLine(y));
    int s = -1;
    for (int x = 0; x < w; ++x) {
      const bool k = (row[x] & 0xffffff) == key;
      const bool last = x == w - 1;
      // s is the start of the open run, or -1. With w = 5 and key pixels at 0 and 3, a run opens
      // at 1 and closes at 3 with end 2; another opens and closes at 4. A key pixel in the last
      // column with no run open also sets s, but end is then s - 1 and nothing is added.
      if (s < 0 && (!k || last)) s = x;
      if (s >= 0 && (k || last)) {
        const int end = k ? x - 1 : x;  // inclusive
        if (end >= s) region += QRect(s, y, end - s + 1, 1);
        s = -1;
      }
    }
  }
  return region;
}

QWidget* TBMShapedForm::CheckedForm(QWidget* form) {
  if (!form || !form->isWindow()) throw std::logic_error("Please Drop on a Form");
  // Runs before the QWidget base is built, so the new control is not yet a child and cannot find
  // itself.
  for (QObject* child : form->children()) {
    if (dynamic_cast<TBMShapedForm*>(child)) {
      throw std::logic_error("Please Drop only one TBMShapedForm per Form");
    }
  }
  return form;
}

TBMShapedForm::TBMShapedForm(QWidget* form) : QWidget(CheckedForm(form)) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Fills the window's client area and follows its size.
  setGeometry(form->rect());
  form->installEventFilter(this);
}

bool TBMShapedForm::eventFilter(QObject* watched, QEvent* e) {
  if (watched == parentWidget() && e->type() == QEvent::Resize && !autoSize_) {
    setGeometry(parentWidget()->rect());
  }
  return false;
}

void TBMShapedForm::SetPicture(const QImage& picture) {
  picture_ = picture;
  PictureUpdate();
  update();
}

void TBMShapedForm::PictureUpdate() {
  // Cleared before the resizes below: resizing the control can re-enter this method through
  // resizeEvent, and clearing later would discard the region built there.
  haveRegion_ = false;
  region_ = QRegion();
  if (picture_.isNull()) return;
  if (autoSize_) {
    parentWidget()->resize(picture_.size());
    resize(picture_.size());
    regionW_ = picture_.width();
    regionH_ = picture_.height();
  } else {
    regionW_ = width();
    regionH_ = height();
  }
  ObtainRegion();
  RefreshForm();
}

void TBMShapedForm::ObtainRegion() {
  if (!parentWidget() || picture_.isNull()) return;
  // True when such a nested update has already built the region for this size.
  if (haveRegion_ && builtW_ == regionW_ && builtH_ == regionH_) return;
  builtW_ = width();
  builtH_ = height();
  // Qt masks a window in client coordinates, so the outline needs no offset
  // for a window frame.
  region_ = ShapeRegion(picture_, regionW_, regionH_);
  haveRegion_ = true;
}

void TBMShapedForm::RefreshForm() {
  if (!haveRegion_) return;
  QWidget* form = parentWidget();
  if (region_.isEmpty()) {
    form->clearMask();  // nothing but key colour: the window keeps its rectangle
  } else {
    form->setMask(region_);
  }
}

void TBMShapedForm::resizeEvent(QResizeEvent*) {
  if (parentWidget()) PictureUpdate();
}

void TBMShapedForm::NormalizeSizing() {
  // The flag that changed since the last call wins and the other gives way. With both off and
  // nothing changed, the final fallback turns autoSize_ on.
  if (autoSize_ != prevAutoSize_) {
    if (!autoSize_ && !stretch_) stretch_ = true;
    if (autoSize_ && stretch_) stretch_ = false;
  }
  if (stretch_ != prevStretch_) {
    if (autoSize_ && stretch_) autoSize_ = false;
    if (!autoSize_ && !stretch_) autoSize_ = true;
  }
  if (autoSize_ && stretch_) stretch_ = false;
  if (!autoSize_ && !stretch_) autoSize_ = true;
  prevAutoSize_ = autoSize_;
  prevStretch_ = stretch_;
}

void TBMShapedForm::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (picture_.isNull()) {
    p.fillRect(rect(), palette().color(QPalette::Window));
    return;
  }
  NormalizeSizing();
  if (stretch_) {
    p.drawImage(rect(), picture_);
  } else {
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.drawImage(0, 0, picture_);
  }
}

void TBMShapedForm::mousePressEvent(QMouseEvent* e) {
  dragStart_ = e->position().toPoint();
  dragging_ = true;
}

void TBMShapedForm::mouseMoveEvent(QMouseEvent* e) {
  if (!moveable_ || !dragging_) return;
  if (e->buttons() != Qt::LeftButton || e->modifiers() != Qt::NoModifier) return;
  QWidget* form = window();
  // Positions are relative to the control, which moves with the window, so dragStart_ stays fixed.
  // Pressed at (10, 10) and now at (15, 12), the window moves by (5, 2) and the pointer is over
  // (10, 10) again.
  form->move(form->pos() + (e->position().toPoint() - dragStart_));
  form->repaint();
}

void TBMShapedForm::mouseReleaseEvent(QMouseEvent*) {
  dragging_ = false;
}

}  // namespace zerun
