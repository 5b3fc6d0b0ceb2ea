// Event types shared by the program's controls. Handlers run on the window
// thread, with the control as sender and the mouse position in the control's
// own pixel coordinates.
#pragma once

#include <Qt>
#include <functional>

class QObject;
class QWidget;

namespace zerun {

// Button pressed or released (for a move: the buttons held), the keyboard
// modifiers held, and the position.
using MouseHandler = std::function<void(QWidget* sender, Qt::MouseButtons buttons,
                                        Qt::KeyboardModifiers shift, int x, int y)>;
using NotifyHandler = std::function<void(QObject* sender)>;

}  // namespace zerun
