#include "controls/control_pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <array>
#include <vector>

namespace zerun {
namespace {

enum class Shape {
  kBar,
  kCircle,
  kSquare,
  kDiamond,
  kPointDown,
  kPointUp,
  kPointBoth,
  kPointLeft,
  kPointRight,
  kPointLeftRight
};

struct ThumbShape {
  const char* name;
  int w, h;
  Shape shape;
};

constexpr std::array<ThumbShape, 18> kThumbs{{
    {"Bar1", 5, 10, Shape::kBar},
    {"Bar2", 6, 12, Shape::kBar},
    {"Bar3", 10, 5, Shape::kBar},
    {"Bar4", 12, 6, Shape::kBar},
    {"Circle1", 8, 8, Shape::kCircle},
    {"Square1", 8, 8, Shape::kSquare},
    {"Diamond1", 8, 8, Shape::kDiamond},
    {"Diamond2", 12, 12, Shape::kDiamond},
    {"Diamond3", 9, 9, Shape::kDiamond},
    {"Diamond4", 11, 11, Shape::kDiamond},
    {"StdDown", 13, 26, Shape::kPointDown},
    {"StdUp", 13, 26, Shape::kPointUp},
    {"StdVBar", 13, 26, Shape::kBar},
    {"StdUpDown", 13, 26, Shape::kPointBoth},
    {"StdLeft", 26, 12, Shape::kPointLeft},
    {"StdRight", 26, 12, Shape::kPointRight},
    {"StdHBar", 26, 13, Shape::kBar},
    {"StdLeftRight", 26, 12, Shape::kPointLeftRight},
}};

// The outline of a thumb in a w x h box, in pixel-edge coordinates.
QPainterPath Outline(Shape shape, int w, int h) {
  QPainterPath path;
  const double W = w, H = h;
  const double px = std::min(W / 2, H / 2.5), py = std::min(H / 2, W / 2.5);  // point depth
  auto poly = [&](std::initializer_list<QPointF> pts) {
    path.addPolygon(QPolygonF(QList<QPointF>(pts)));
    path.closeSubpath();
  };
  switch (shape) {
    case Shape::kBar:
    case Shape::kSquare:
      path.addRect(0, 0, W, H);
      break;
    case Shape::kCircle:
      path.addEllipse(0, 0, W, H);
      break;
    case Shape::kDiamond:
      poly({{W / 2, 0}, {W, H / 2}, {W / 2, H}, {0, H / 2}});
      break;
    case Shape::kPointDown:
      poly({{0, 0}, {W, 0}, {W, H - py}, {W / 2, H}, {0, H - py}});
      break;
    case Shape::kPointUp:
      poly({{W / 2, 0}, {W, py}, {W, H}, {0, H}, {0, py}});
      break;
    case Shape::kPointBoth:
      poly({{W / 2, 0}, {W, py}, {W, H - py}, {W / 2, H}, {0, H - py}, {0, py}});
      break;
    case Shape::kPointLeft:
      poly({{0, H / 2}, {px, 0}, {W, 0}, {W, H}, {px, H}});
      break;
    case Shape::kPointRight:
      poly({{0, 0}, {W - px, 0}, {W, H / 2}, {W - px, H}, {0, H}});
      break;
    case Shape::kPointLeftRight:
      poly({{0, H / 2}, {px, 0}, {W - px, 0}, {W, H / 2}, {W - px, H}, {px, H}});
      break;
  }
  return path;
}

ThumbPicture DrawThumb(const ThumbShape& def) {
  const int w = def.w, h = def.h;
  const QPainterPath outline = Outline(def.shape, w, h);

  // The shape's pixels: those whose centre lies inside the outline.
  QImage mask(w, h, QImage::Format_RGB32);
  QImage thumb(w, h, QImage::Format_RGB32);
  mask.fill(Qt::white);
  thumb.fill(Qt::black);

  // A brushed-metal face: light at the top left, dark at the bottom right,
  // with a groove along the long side, across the track it slides on.
  QLinearGradient face(0, 0, w, h);
  face.setColorAt(0.0, QColor(236, 238, 244));
  face.setColorAt(0.5, QColor(184, 190, 204));
  face.setColorAt(1.0, QColor(120, 126, 142));
  QImage shaded(w, h, QImage::Format_RGB32);
  {
    QPainter p(&shaded);
    p.fillRect(0, 0, w, h, face);
    p.setPen(QColor(72, 78, 96));
    if (h >= w && h >= 10) {
      p.drawLine(w / 2, 2, w / 2, h - 3);
    } else if (w > h && w >= 10) {
      p.drawLine(2, h / 2, w - 3, h / 2);
    }
  }
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (!outline.contains(QPointF(x + 0.5, y + 0.5))) continue;
      mask.setPixel(x, y, qRgb(0, 0, 0));
      // Edge pixels get a bevel: light on the upper left, dark on the lower right.
      const bool up = !outline.contains(QPointF(x + 0.5, y - 0.5)) ||
                      !outline.contains(QPointF(x - 0.5, y + 0.5));
      const bool down = !outline.contains(QPointF(x + 0.5, y + 1.5)) ||
                        !outline.contains(QPointF(x + 1.5, y + 0.5));
      QRgb c = shaded.pixel(x, y);
      if (down) {
        c = qRgb(52, 56, 70);
      } else if (up) {
        c = qRgb(255, 255, 255);
      }
      // Black would vanish into the masked background: keep the face visible.
      if (c == qRgb(0, 0, 0)) c = qRgb(1, 1, 1);
      thumb.setPixel(x, y, c);
    }
  }
  return {thumb, mask};
}

}  // namespace

ThumbPicture ThumbPictureNamed(const QString& name) {
  for (const ThumbShape& def : kThumbs) {
    if (name.compare(QLatin1String(def.name), Qt::CaseInsensitive) == 0) return DrawThumb(def);
  }
  return {};
}

QImage LedPicture() {
  QImage led(16, 16, QImage::Format_RGB32);
  led.fill(kLedBackground);
  // Without antialiasing, so that the lamp and the corners stay single
  // colours that a surface fill can replace.
  QPainter p(&led);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(96, 96, 104));  // bezel, shadowed
  p.drawEllipse(1, 1, 14, 14);
  p.setBrush(QColor(236, 236, 240));  // bezel, lit lower right
  p.drawEllipse(2, 2, 13, 13);
  p.setBrush(QColor(40, 40, 48));  // rim
  p.drawEllipse(2, 2, 12, 12);
  p.setBrush(kLedLamp);
  p.drawEllipse(3, 3, 10, 10);
  p.setBrush(QColor(255, 255, 255));  // a glint
  p.drawRect(5, 5, 2, 2);
  p.end();
  return led;
}

void FloodFill(QImage& image, int x, int y, QColor with) {
  if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return;
  const QRgb from = image.pixel(x, y), to = with.rgb();
  if (from == to) return;
  std::vector<QPoint> todo{{x, y}};
  while (!todo.empty()) {
    const QPoint q = todo.back();
    todo.pop_back();
    if (q.x() < 0 || q.y() < 0 || q.x() >= image.width() || q.y() >= image.height()) continue;
    if (image.pixel(q) != from) continue;
    image.setPixel(q, to);
    todo.push_back({q.x() + 1, q.y()});
    todo.push_back({q.x() - 1, q.y()});
    todo.push_back({q.x(), q.y() + 1});
    todo.push_back({q.x(), q.y() - 1});
  }
}

}  // namespace zerun
