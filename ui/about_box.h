// TAboutBox: the program's name, version and credits. Window thread only.
#pragma once

#include <QDialog>
#include <QPushButton>

#include "controls/dr_label.h"

namespace zerun {

class TAboutBox : public QDialog {
 public:
  explicit TAboutBox(QWidget* parent = nullptr);
  void AbOKClick() { done(QDialog::Accepted); }

  TDRLabel* ProductName;
  TDRLabel* Version;
  QPushButton* AbOK;
};

}  // namespace zerun
