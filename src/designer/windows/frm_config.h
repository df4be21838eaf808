#pragma once
// The configuration dialog. Its pages are added by the designer's own work;
// what it already does is the confirmation: the settings values are written
// back with SaveGlobalSettings and the user-interface language with
// SaveGuiLanguage. A store that cannot be written raises to the caller.

#include <QDialog>

class QPushButton;

namespace plenor {

class TConfigForm : public QDialog {
 public:
  explicit TConfigForm(QWidget* parent = nullptr);

  // Writes the settings and the language back (the OK button's handler).
  void Confirm();

  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
};

}  // namespace plenor
