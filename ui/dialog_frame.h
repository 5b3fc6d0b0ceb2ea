// The common parts of the program's dialogs: the small ones' borderless look
// with a bevelled panel, the number field with its key filter, the clickable
// pictures and the flat buttons; the OK and Cancel row of those laid out by
// Qt. Window thread only.
#pragma once

#include <QColor>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <initializer_list>

class QCheckBox;
class QFormLayout;
class QHBoxLayout;

namespace zerun {

inline const QColor kDialogBackground{235, 237, 243};
inline const QColor kFieldRed{255, 0, 0};

// Makes the dialog borderless (no caption bar, no border icons) with the
// given client size, the dialog background and a raised bevelled panel
// filling it.
void SetUpSmallDialog(QDialog* dialog, int width, int height);

// Places the dialog at the centre of `over` (its window), or of the screen.
void CentreOn(QDialog* dialog, QWidget* over);

// Colours a field red, or gives it back the normal window colour.
void SetFieldRed(QLineEdit* field, bool red);

// A flat push button of the dialogs; never the dialog's default button, so
// Enter reaches the number fields' own handler only.
QPushButton* FlatButton(const QString& caption, QWidget* parent);

// The row of buttons at the foot of a dialog laid out by Qt: `extra` (a
// button of the dialog's own, or null) at the left, then the accepting
// button (captioned okCaption, the default button) and Cancel at the right,
// wired to the dialog's accept and reject.
struct ButtonRow {
  QHBoxLayout* layout;
  QPushButton* ok;
  QPushButton* cancel;
};
ButtonRow AcceptCancelRow(QDialog* dialog, const QString& okCaption, QWidget* extra = nullptr);

// A settings dialog laid out by Qt: the form's rows, under them the note
// (what the settings do, and after a refused OK why), then the OK and
// Cancel row. A change of any of the fields, or of the check box (may be
// null), puts the hint back in the note: a refusal is stale then.
ButtonRow FormWithNote(QDialog* dialog, QFormLayout* form, QLabel* note, const QString& hint,
                       std::initializer_list<QLineEdit*> fields, QCheckBox* toggle = nullptr);

// A single-line field that lets through only digits, period, comma and
// backspace, and runs onEnter when Enter is typed. Keys that type nothing
// (arrows, Home, End, Delete, Tab) work as usual. At most 79 characters.
class NumberField : public QLineEdit {
 public:
  explicit NumberField(QWidget* parent = nullptr);
  std::function<void()> onEnter;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
};

// A picture that acts as a button: a left click runs onClick.
class ClickImage : public QLabel {
 public:
  ClickImage(const QImage& picture, QWidget* parent);
  std::function<void()> onClick;

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
};

}  // namespace zerun
