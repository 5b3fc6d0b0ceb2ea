// The program's two faces, free fonts that Debian ships in fonts-dejavu-core:
// DejaVu Sans Mono for the text rows, the entry area and the clock, and
// DejaVu Sans Bold for the labels. Registered with the toolkit once, at
// start-up, from the font files; where a file is missing the toolkit's own
// match for the family is used. Window thread, after the QGuiApplication.
#pragma once

#include <QFont>
#include <QString>

namespace zerun {

struct AppFonts {
  QString mono;   // family of the monospaced face
  QString label;  // family of the bold label face
  bool monoFromFile = false, labelFromFile = false;
};

// Registers the two faces (once) and returns their family names.
const AppFonts& RegisterFonts();

QFont MonoFont(int pointSize);
QFont LabelFont(int pointSize);  // bold

}  // namespace zerun
