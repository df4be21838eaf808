#pragma once
// The form password dialog: a caption, a label, an entry field that shows
// "*" for every character, takes at most 10 characters and turns letters
// into lower case, the check box "&Password on Printing", and OK / Cancel.
// It stays on top of other windows. Created and freed by the form password
// prompt; needs a QApplication.

#include <QDialog>

#include "formmodel/form_utilities.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace plenor {

inline constexpr int kFormPasswordMaxLength = 10;

class TFormPlenorPassword : public QDialog {
 public:
  explicit TFormPlenorPassword(QWidget* parent = nullptr);

  QLabel* Label1 = nullptr;
  QLineEdit* Password = nullptr;
  QCheckBox* ChBxPrinting = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
};

// The form password prompt of the windowed program: the dialog titled
// "Plenor - Password" with "Password required...", without the check box,
// shown modally once per attempt.
class TQtFormPasswordPrompt : public TFormPasswordPrompt {
 public:
  bool Prompt(std::string& entry) override;
};

}  // namespace plenor
