#include "ui/dialog_frame.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>

#include "ui/number_entry.h"

namespace zerun {

void SetUpSmallDialog(QDialog* dialog, int width, int height) {
  dialog->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  dialog->setFixedSize(width, height);
  QPalette pal = dialog->palette();
  pal.setColor(QPalette::Window, kDialogBackground);
  pal.setColor(QPalette::Button, kDialogBackground);
  dialog->setPalette(pal);
  dialog->setAutoFillBackground(true);
  auto* panel = new QFrame(dialog);
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  panel->setLineWidth(2);
  panel->setGeometry(0, 0, width, height);
  panel->lower();
}

void CentreOn(QDialog* dialog, QWidget* over) {
  QRect area;
  if (over) {
    area = over->window()->frameGeometry();
  } else if (QScreen* s = QGuiApplication::primaryScreen()) {
    area = s->geometry();
  }
  if (area.isValid()) {
    dialog->move(area.center() - QPoint(dialog->width() / 2, dialog->height() / 2));
  }
}

void SetFieldRed(QLineEdit* field, bool red) {
  QPalette pal = field->palette();
  pal.setColor(QPalette::Base, red ? kFieldRed : QPalette().color(QPalette::Base));
  field->setPalette(pal);
}

QPushButton* FlatButton(const QString& caption, QWidget* parent) {
  auto* b = new QPushButton(caption, parent);
  b->setFlat(true);
  b->setAutoDefault(false);
  b->setDefault(false);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(
      "QPushButton { border: 1px solid #8088a0; border-radius: 3px; padding: 2px 10px;"
      " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #d6dae6); }"
      "QPushButton:hover { border-color: #31376f; }"
      "QPushButton:pressed { background: #c4c9d8; }");
  return b;
}

ButtonRow AcceptCancelRow(QDialog* dialog, const QString& okCaption, QWidget* extra) {
  ButtonRow row;
  row.ok = new QPushButton(okCaption, dialog);
  row.cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
  row.ok->setDefault(true);
  row.layout = new QHBoxLayout;
  if (extra) row.layout->addWidget(extra);
  row.layout->addStretch();
  row.layout->addWidget(row.ok);
  row.layout->addWidget(row.cancel);
  QObject::connect(row.ok, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(row.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  return row;
}

ButtonRow FormWithNote(QDialog* dialog, QFormLayout* form, QLabel* note, const QString& hint,
                       std::initializer_list<QLineEdit*> fields, QCheckBox* toggle) {
  note->setText(hint);
  note->setWordWrap(true);
  const ButtonRow buttons = AcceptCancelRow(dialog, QStringLiteral("OK"));
  auto* all = new QVBoxLayout(dialog);
  all->addLayout(form);
  all->addWidget(note);
  all->addLayout(buttons.layout);
  for (QLineEdit* e : fields)
    QObject::connect(e, &QLineEdit::textChanged, dialog, [note, hint] { note->setText(hint); });
  if (toggle)
    QObject::connect(toggle, &QCheckBox::toggled, dialog, [note, hint] { note->setText(hint); });
  return buttons;
}

NumberField::NumberField(QWidget* parent) : QLineEdit(parent) {
  setMaxLength(kNumberFieldMax);
}

void NumberField::keyPressEvent(QKeyEvent* e) {
  const QString text = e->text();
  int code = text.isEmpty() ? -1 : text[0].unicode();
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) code = 13;
  if (e->key() == Qt::Key_Delete) code = -1;  // an editing key, not a character
  if (code >= 0) {
    switch (NumberKeyAction(code > 255 ? 0 : code)) {
      case KeyAction::kDiscard:
        e->accept();
        return;
      case KeyAction::kOk:
        if (onEnter) onEnter();
        break;
      case KeyAction::kPass:
        break;
    }
  }
  QLineEdit::keyPressEvent(e);
}

ClickImage::ClickImage(const QImage& picture, QWidget* parent) : QLabel(parent) {
  setPixmap(QPixmap::fromImage(picture));
  resize(picture.size());
  setCursor(Qt::PointingHandCursor);
}

void ClickImage::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onClick) {
    onClick();
  }
}

}  // namespace zerun
