/*
 * Draws a caption twice, first in the shadow colour shifted right and down by deep_ pixels, then
 * in the font colour on top. The background and font colours live in the widget's palette, while
 * the other setters keep their own fields and ask for a repaint only on a real change.
 */
#include "controls/dr_label.h"

#include <QPainter>
#include <QPalette>

namespace zerun {

TDRLabel::TDRLabel(const QString& caption, QWidget* parent) : QLabel(caption, parent) {
  shadowColor_ = palette().color(QPalette::Light);
  setWordWrap(true);
  adjustSize();
  // Leaves room for the shadow, which would otherwise be cut off at the right and bottom edges.
  resize(width() + deep_, height() + deep_);
}

QColor TDRLabel::Color() const {
  return palette().color(QPalette::Window);
}

QColor TDRLabel::FontColor() const {
  return palette().color(QPalette::WindowText);
}

void TDRLabel::SetFontColor(QColor c) {
  QPalette p = palette();
  p.setColor(QPalette::WindowText, c);
  setPalette(p);
  update();
}

void TDRLabel::SetDeep(int v) {
  if (v == deep_ || (v != 1 && v != 2)) return;
  deep_ = v;
  update();
}

void TDRLabel::SetShadowColor(QColor c) {
  if (c == shadowColor_) return;
  shadowColor_ = c;
  update();
}

void TDRLabel::SetCtl3D(bool on) {
  if (on == ctl3d_) return;
  ctl3d_ = on;
  update();
}

void TDRLabel::SetTransparent(bool on) {
  if (on == transparent_) return;
  transparent_ = on;
  update();
}

void TDRLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect client = rect();
  if (!transparent_) p.fillRect(client, Color());

  int flags = Qt::TextWordWrap | Qt::TextExpandTabs;
  const Qt::Alignment a = alignment();
  flags |= (a & Qt::AlignRight)     ? Qt::AlignRight
           : (a & Qt::AlignHCenter) ? Qt::AlignHCenter
                                    : Qt::AlignLeft;
  flags |= Qt::AlignTop;
  flags |= Qt::TextShowMnemonic;
  const QString caption = text().left(256);
  const QColor fc = FontColor();

  p.setFont(font());
  // A font colour equal to the background suppresses the shadow here and the text below, so only
  // the background, if any, is drawn.
  if (ctl3d_ && fc != Color()) {
    p.setPen(shadowColor_);
    p.drawText(client.translated(deep_, deep_), flags, caption);
  }
  if (fc == Color()) return;
  p.setPen(isEnabled() ? fc : palette().color(QPalette::Disabled, QPalette::WindowText));
  p.drawText(client, flags, caption);
}

}  // namespace zerun
