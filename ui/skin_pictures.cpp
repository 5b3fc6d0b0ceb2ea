#include "ui/skin_pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "ui/fonts.h"

namespace zerun {
namespace {

const QColor kInk{49, 55, 111};       // the labels' dark blue
const QColor kEdgeDark{70, 76, 110};  // outer outline and deep bevels
const QColor kBevelShadow{132, 140, 168};

// A recessed panel: shadow on the top and left, light on the bottom and
// right, two pixels deep, filled with `fill` (none: left as is).
void Recess(QPainter& p, QRect r, QColor fill) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  if (fill.isValid()) p.fillRect(r.adjusted(2, 2, -1, -1), fill);
  p.setPen(kBevelShadow);
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topLeft(), r.bottomLeft());
  p.setPen(kEdgeDark);
  p.drawLine(r.topLeft() + QPoint(1, 1), r.topRight() + QPoint(-1, 1));
  p.drawLine(r.topLeft() + QPoint(1, 1), r.bottomLeft() + QPoint(1, -1));
  p.setPen(Qt::white);
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
  p.restore();
}

// A raised plate: light on the top and left, shadow on the bottom and right.
void Plate(QPainter& p, QRect r, QColor top, QColor bottom) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  QPainterPath path;
  path.addRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  p.fillPath(path, g);
  p.setPen(QPen(kEdgeDark, 1));
  p.drawPath(path);
  p.setPen(QPen(QColor(255, 255, 255, 200), 1));
  p.drawLine(QPointF(r.left() + 4, r.top() + 1.5), QPointF(r.right() - 4, r.top() + 1.5));
  p.restore();
}

// An engraved caption: dark text with a light line below it.
void Engrave(QPainter& p, int x, int y, const QString& text, const QFont& font, QColor ink) {
  p.setFont(font);
  p.setPen(QColor(255, 255, 255, 220));
  p.drawText(x + 1, y + 1, text);
  p.setPen(ink);
  p.drawText(x, y, text);
}

}  // namespace

QImage SkinPicture() {
  const int w = kSkinWidth, h = kSkinHeight;
  // The body is drawn smooth on a transparent sheet, then laid on the key
  // colour with a hard edge: every pixel is either the key colour or the
  // body's own, so the cut outline has no fringe of mixed colours.
  QImage body(w, h, QImage::Format_ARGB32_Premultiplied);
  body.fill(Qt::transparent);
  QPainter p(&body);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);

  const QRectF outer(0.5, 0.5, w - 1, h - 1);
  QPainterPath shape;
  shape.addRoundedRect(outer, 18, 18);
  QLinearGradient metal(0, 0, 0, h);
  metal.setColorAt(0.0, QColor(226, 230, 240));
  metal.setColorAt(0.16, QColor(208, 213, 228));
  metal.setColorAt(0.17, QColor(200, 206, 222));
  metal.setColorAt(1.0, QColor(184, 190, 208));
  p.fillPath(shape, metal);
  // Fine horizontal brushing.
  p.save();
  p.setClipPath(shape);
  for (int y = 2; y < h; y += 3) {
    p.setPen(QColor(255, 255, 255, (y * 7) % 5 == 0 ? 26 : 12));
    p.drawLine(0, y, w, y);
  }
  p.restore();
  // Outer bevel.
  p.setPen(QPen(kEdgeDark, 1.4));
  p.drawPath(shape);
  QPainterPath inner;
  inner.addRoundedRect(outer.adjusted(2, 2, -2, -2), 16, 16);
  p.setPen(QPen(QColor(255, 255, 255, 190), 1.2));
  p.drawPath(inner);

  // Title strip: the name, and the rule under the strip.
  const AppFonts& fonts = RegisterFonts();
  QFont logo(fonts.label, 19);
  logo.setBold(true);
  logo.setLetterSpacing(QFont::AbsoluteSpacing, 2);
  p.setFont(logo);
  p.setPen(QColor(255, 255, 255, 230));
  p.drawText(23, 36, "ZERUN");
  p.setPen(kInk);
  p.drawText(22, 35, "ZERUN");
  QImage icon = AppIcon(28);
  p.drawImage(QRect(134, 10, 28, 28), icon);
  QFont small(fonts.label, 6);
  small.setBold(true);
  small.setLetterSpacing(QFont::AbsoluteSpacing, 1);
  Engrave(p, 24, 50, "17-TONE NARROW-BAND TEXT", small, QColor(96, 102, 138));
  // Transmit lamp seat and the two menu plates.
  Recess(p, QRect(295, 9, 22, 22), QColor(176, 182, 200));
  Plate(p, QRect(355, 9, 60, 22), QColor(246, 247, 251), QColor(204, 209, 224));
  Plate(p, QRect(420, 9, 52, 22), QColor(246, 247, 251), QColor(204, 209, 224));
  // Recording switch seats.
  Recess(p, QRect(476, 6, 76, 29), QColor(176, 182, 200));
  // Minimise and quit buttons.
  Plate(p, QRect(553, 9, 21, 21), QColor(236, 239, 247), QColor(184, 190, 210));
  Plate(p, QRect(575, 9, 23, 21), QColor(232, 120, 104), QColor(170, 52, 40));
  p.setPen(QPen(kInk, 2, Qt::SolidLine, Qt::FlatCap));
  p.drawLine(QPointF(558.5, 24), QPointF(568.5, 24));
  p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(581.5, 14.5), QPointF(591.5, 24.5));
  p.drawLine(QPointF(591.5, 14.5), QPointF(581.5, 24.5));

  // Clock display.
  Recess(p, QRect(360, 37, 166, 27), QColor(198, 212, 192));

  // Level meter groove, the text rows, the separation bar and the entry area.
  Recess(p, QRect(7, 65, 14, 284), QColor(150, 160, 184));
  Recess(p, QRect(22, 66, 577, 206), QColor(242, 244, 250));
  p.setRenderHint(QPainter::Antialiasing, false);
  for (int k = 1; k < 10; ++k) {
    p.setPen(QColor(222, 226, 238));
    p.drawLine(26, 70 + 20 * k, 594, 70 + 20 * k);
  }
  p.setRenderHint(QPainter::Antialiasing, true);
  QPainterPath sep;
  sep.addRoundedRect(QRectF(24, 274, 575, 10), 5, 5);
  p.fillPath(sep, QColor(166, 181, 200));
  p.setPen(QPen(kBevelShadow, 1));
  p.drawPath(sep);
  Recess(p, QRect(22, 280, 579, 63), QColor(90, 82, 156));

  // Bottom strip: the button tray, the peak readout and the waterfall frame.
  Recess(p, QRect(42, 357, 146, 33), QColor(176, 182, 200));
  Recess(p, QRect(202, 357, 126, 35), QColor(232, 236, 244));
  Recess(p, QRect(331, 352, 262, 40), QColor(0, 0, 96));
  p.end();

  QImage skin(w, h, QImage::Format_RGB32);
  const QRgb key = kSkinKey.rgb();
  for (int y = 0; y < h; ++y) {
    const auto* src = reinterpret_cast<const QRgb*>(body.constScanLine(y));
    auto* dst = reinterpret_cast<QRgb*>(skin.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const int a = qAlpha(src[x]);
      if (a < 128) {
        dst[x] = key;
      } else {
        // Un-premultiply the edge pixels onto a dark rim instead of the key.
        const QColor rim = kEdgeDark;
        const int r = qRed(src[x]) + (255 - a) * rim.red() / 255;
        const int g = qGreen(src[x]) + (255 - a) * rim.green() / 255;
        const int b = qBlue(src[x]) + (255 - a) * rim.blue() / 255;
        QRgb c = qRgb(std::min(r, 255), std::min(g, 255), std::min(b, 255));
        if ((c & 0xffffff) == (key & 0xffffff)) c ^= 1;  // never the key by chance
        dst[x] = c;
      }
    }
  }
  // The key colour must be named by the bottom-left pixel.
  skin.setPixel(0, h - 1, key);
  return skin;
}

QImage RecLedPicture(RecSwitch which) {
  const bool on = which == RecSwitch::kZerOn || which == RecSwitch::kWavOn;
  const bool wav = which == RecSwitch::kWavOff || which == RecSwitch::kWavOn;
  QImage img(36, 25, QImage::Format_RGB32);
  img.fill(QColor(176, 182, 200));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, true);
  Plate(p, QRect(0, 0, 36, 25), QColor(244, 246, 251), QColor(196, 202, 220));
  // The lamp.
  const QPointF c(8.5, 12.5);
  QRadialGradient lamp(c - QPointF(1.2, 1.2), 5);
  if (on) {
    lamp.setColorAt(0, QColor(255, 220, 200));
    lamp.setColorAt(0.45, QColor(255, 48, 32));
    lamp.setColorAt(1, QColor(170, 10, 10));
  } else {
    lamp.setColorAt(0, QColor(150, 96, 96));
    lamp.setColorAt(0.5, QColor(104, 40, 40));
    lamp.setColorAt(1, QColor(64, 20, 24));
  }
  p.setPen(QPen(kEdgeDark, 1));
  p.setBrush(lamp);
  p.drawEllipse(c, 4.5, 4.5);
  QFont f(RegisterFonts().label, 6);
  f.setBold(true);
  p.setFont(f);
  p.setPen(on ? QColor(150, 20, 20) : kInk);
  p.drawText(QRect(14, 0, 21, 25), Qt::AlignCenter, wav ? "WAV" : "ZER");
  return img;
}

QImage VelloPicture(bool right) {
  QImage img(22, 22, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, true);
  QRadialGradient g(QPointF(8, 7), 14);
  if (right) {
    g.setColorAt(0, QColor(150, 230, 140));
    g.setColorAt(1, QColor(30, 130, 50));
  } else {
    g.setColorAt(0, QColor(246, 160, 150));
    g.setColorAt(1, QColor(168, 40, 36));
  }
  p.setPen(QPen(kEdgeDark, 1));
  p.setBrush(g);
  p.drawEllipse(QRectF(1, 1, 20, 20));
  QPolygonF arrow;
  if (right) {
    arrow << QPointF(6, 8.5) << QPointF(11, 8.5) << QPointF(11, 5) << QPointF(17, 11)
          << QPointF(11, 17) << QPointF(11, 13.5) << QPointF(6, 13.5);
  } else {
    arrow << QPointF(16, 8.5) << QPointF(11, 8.5) << QPointF(11, 5) << QPointF(5, 11)
          << QPointF(11, 17) << QPointF(11, 13.5) << QPointF(16, 13.5);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawPolygon(arrow);
  return img;
}

QImage AppIcon(int size) {
  QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.scale(size / 64.0, size / 64.0);
  QPainterPath face;
  face.addRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
  QLinearGradient bg(0, 0, 0, 64);
  bg.setColorAt(0, QColor(70, 78, 150));
  bg.setColorAt(1, QColor(26, 30, 72));
  p.fillPath(face, bg);
  p.setPen(QPen(QColor(16, 18, 44), 2));
  p.drawPath(face);
  // A run of tones stepping across the band, as the waterfall shows them.
  const int steps[] = {8, 13, 5, 11, 2, 9, 15};
  for (int i = 0; i < 7; ++i) {
    const double y = 52 - steps[i] * 2.6;
    QLinearGradient tone(0, y, 0, y + 5);
    tone.setColorAt(0, QColor(255, 240, 120));
    tone.setColorAt(1, QColor(240, 160, 30));
    p.fillRect(QRectF(8 + i * 7, y, 6, 5), tone);
  }
  return img;
}

}  // namespace zerun
