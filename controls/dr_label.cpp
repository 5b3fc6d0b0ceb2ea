#include "controls/dr_label.h"

#include <QPainter>
#include <QPalette>

namespace zerun {

TDRLabel::TDRLabel(const QString& caption, QWidget* parent) : QLabel(caption, parent) {
  shadowColor_ = palette().color(QPalette::Light);
  fontColor_ = FontColor();
  timer_.setInterval(interval_);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { FTimerOnTimer(); });
  setWordWrap(true);
  adjustSize();
  resize(width() + deep_, height() + deep_);
}

QColor TDRLabel::Color() const {
  return palette().color(QPalette::Window);
}

void TDRLabel::SetColor(QColor c) {
  QPalette p = palette();
  p.setColor(QPalette::Window, c);
  setPalette(p);
  update();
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

void TDRLabel::SetBlink(TLabelBlink v) {
  if (v == blink_) return;
  if (v == blBlink) {
    fontColor_ = FontColor();
  } else {
    SetFontColor(fontColor_);
  }
  blink_ = v;
  if (v == blNone) {
    timer_.stop();
  } else {
    timer_.start();
  }
  update();
}

void TDRLabel::SetInterval(int ms) {
  if (ms == interval_) return;
  interval_ = ms;
  timer_.setInterval(ms);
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

void TDRLabel::SetHiColor(QColor c) {
  if (c == hiColor_) return;
  hiColor_ = c;
  update();
}

void TDRLabel::SetLoColor(QColor c) {
  if (c == loColor_) return;
  loColor_ = c;
  update();
}

void TDRLabel::SetBorder(TLabelBorder b) {
  if (b == border_) return;
  border_ = b;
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

void TDRLabel::SetShowAccelChar(bool on) {
  if (on == showAccelChar_) return;
  showAccelChar_ = on;
  update();
}

void TDRLabel::FTimerOnTimer() {
  if (blink_ == blHiLo) {
    SetFontColor(FontColor() == hiColor_ ? loColor_ : hiColor_);
  } else if (blink_ == blBlink) {
    SetFontColor(FontColor() == Color() ? fontColor_ : Color());
  }
}

void TDRLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect client = rect();
  if (!transparent_) p.fillRect(client, Color());

  // The border runs on the client rectangle less one pixel at right and bottom.
  const int r = client.width() - 2, b = client.height() - 2;
  const QPalette& pal = palette();
  auto frame = [&](QColor topLeft, QColor bottomRight) {
    p.setPen(topLeft);
    p.drawLine(0, 0, r, 0);
    p.drawLine(0, 0, 0, b);
    p.setPen(bottomRight);
    p.drawLine(r, 0, r, b);
    p.drawLine(0, b, r, b);
  };
  switch (border_) {
    case boSingle:
      frame(pal.color(QPalette::Shadow), pal.color(QPalette::Shadow));
      break;
    case boRaised:
      frame(pal.color(QPalette::Light), pal.color(QPalette::Dark));
      break;
    case boLowered:
      frame(pal.color(QPalette::Dark), pal.color(QPalette::Light));
      break;
    case boNone:
      break;
  }

  int flags = Qt::TextWordWrap | Qt::TextExpandTabs;
  const Qt::Alignment a = alignment();
  flags |= (a & Qt::AlignRight)     ? Qt::AlignRight
           : (a & Qt::AlignHCenter) ? Qt::AlignHCenter
                                    : Qt::AlignLeft;
  flags |= Qt::AlignTop;
  flags |= showAccelChar_ ? Qt::TextShowMnemonic : 0;
  const QString caption = text().left(256);
  const QColor fc = FontColor();

  p.setFont(font());
  if (ctl3d_ && fc != Color()) {
    p.setPen(shadowColor_);
    p.drawText(client.translated(deep_, deep_), flags, caption);
  }
  if (fc == Color()) return;
  p.setPen(isEnabled() ? fc : pal.color(QPalette::Disabled, QPalette::WindowText));
  p.drawText(client, flags, caption);
}

}  // namespace zerun
