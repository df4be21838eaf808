#pragma once
// The spooler monitor's window over TFormSpooler: the main window of the
// monitor, with the "Start Minimized" action. Owns nothing of the logic;
// the logic outlives the window. Needs a QApplication.

#include <QMainWindow>

class QAction;

namespace plenor {

class TFormSpooler;

class TFormSpoolerWindow : public QMainWindow {
 public:
  TFormSpoolerWindow(TFormSpooler& spooler, const QString& title, QWidget* parent = nullptr);

  QAction* ActnStartMinimized = nullptr;

 private:
  TFormSpooler& spooler_;
};

}  // namespace plenor
