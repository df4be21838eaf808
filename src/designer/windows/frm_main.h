#pragma once
// The designer's main window over TMainForm: titled "Plenor12 Designer";
// its first activation lets the logic open the file handed to the program.
// Creating it loads the design cursors into the screen's cursor slots.
// The logic outlives the window. Needs a QApplication.

#include <QMainWindow>

namespace plenor {

class TMainForm;

class TMainFormWindow : public QMainWindow {
 public:
  explicit TMainFormWindow(TMainForm& form, QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  TMainForm& form_;
};

}  // namespace plenor
