// TWebForm: the dialog of "Web Access...". Whether the station is served to
// web browsers, on which address and port, whether viewing needs the
// operator's login, a new operator's password (twice), and how serving
// goes: the page's address, the viewers, who transmits from the page. OK
// checks the fields and keeps them; Cancel leaves everything as it was.
// Window thread only.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "ui/settings_store.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace zerun {

class TWebForm : public QDialog {
 public:
  // status: how serving goes now, in a line or two, read twice a second
  // while the dialog is open; passwordSet: whether a password is set.
  TWebForm(QWidget* parent, const WebAccessSettings& settings, bool passwordSet,
           std::function<std::string()> status);

  WebAccessSettings Settings() const;
  // The new password typed (empty: keep the one set).
  std::string NewPassword() const;
  // Empty when the fields will do; otherwise why not, in a sentence.
  QString Problem() const;
  void ShowStatus();

  QCheckBox* On;
  QLineEdit* Listen;
  QComboBox* Viewers;
  QLineEdit* Password;
  QLineEdit* Again;
  QLabel* Status;
  QLabel* Note;
  QPushButton* OkButt;
  QPushButton* CancButt;

  void done(int result) override;

 private:
  bool password_set_;
  std::function<std::string()> status_;
  QTimer* timer_;
};

}  // namespace zerun
