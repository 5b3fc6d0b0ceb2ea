// The desktop program's pictures, drawn in code once at start-up: the main
// window's skin, the recording switches, the dialogs' arrow pictures and the
// program's icon. Window thread (QPainter), after the QGuiApplication.
#pragma once

#include <QColor>
#include <QImage>

namespace zerun {

// The colour that the shaped window cuts away: every skin pixel of it,
// including the bottom-left one that names it.
inline const QColor kSkinKey{255, 90, 41};
inline constexpr int kSkinWidth = 610, kSkinHeight = 398;

// The 610 x 398 main-window skin (Format_RGB32): a bevelled, rounded body
// on the key colour, with the recessed panels behind the text rows, the
// entry area, the clock, the buttons, the peak readout and the waterfall.
QImage SkinPicture();

// The recording switches, 36 x 25: which file kind ("WAV" or "ZER") and
// whether the recording is on (a lit red lamp) or off.
enum class RecSwitch { kZerOff, kZerOn, kWavOff, kWavOn };
QImage RecLedPicture(RecSwitch which);

// The dialogs' clickable pictures, 22 x 22: a green arrow to the right
// (acts as OK) or a red arrow to the left (acts as Cancel).
QImage VelloPicture(bool right);

// The program's icon, size x size with an alpha channel.
QImage AppIcon(int size);

}  // namespace zerun
