#pragma once
// The about window, also the start-up splash: the program's name, version
// and branding, with the buttons ButtOK and ButtSystem (the splash hides
// both). Created without an owner; needs a QApplication.

#include <QDialog>

class QPushButton;

namespace plenor {

class TAboutBox : public QDialog {
 public:
  explicit TAboutBox(QWidget* parent = nullptr);

  // The splash form: both buttons hidden.
  void HideButtons();

  QPushButton* ButtOK = nullptr;
  QPushButton* ButtSystem = nullptr;
};

}  // namespace plenor
