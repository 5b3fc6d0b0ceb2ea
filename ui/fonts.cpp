#include "ui/fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace zerun {
namespace {

constexpr const char* kFontDir = "/usr/share/fonts/truetype/dejavu/";

// The family of the font file, registered with the application, or the
// fallback family when the file cannot be loaded.
QString Register(const char* file, const char* fallback, bool* fromFile) {
  const int id = QFontDatabase::addApplicationFont(QString(kFontDir) + file);
  const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
  *fromFile = !families.isEmpty();
  return families.isEmpty() ? QString(fallback) : families.first();
}

}  // namespace

const AppFonts& RegisterFonts() {
  static const AppFonts fonts = [] {
    AppFonts f;
    f.mono = Register("DejaVuSansMono.ttf", "DejaVu Sans Mono", &f.monoFromFile);
    f.label = Register("DejaVuSans-Bold.ttf", "DejaVu Sans", &f.labelFromFile);
    return f;
  }();
  return fonts;
}

QFont MonoFont(int pointSize) {
  QFont f(RegisterFonts().mono, pointSize);
  f.setStyleHint(QFont::Monospace);
  f.setFixedPitch(true);
  return f;
}

QFont LabelFont(int pointSize) {
  QFont f(RegisterFonts().label, pointSize);
  f.setBold(true);
  return f;
}

}  // namespace zerun
