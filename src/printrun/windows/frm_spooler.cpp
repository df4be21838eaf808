#include "printrun/windows/frm_spooler.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

#include "printrun/form_spooler.h"

namespace plenor {

TFormSpoolerWindow::TFormSpoolerWindow(TFormSpooler& spooler, const QString& title, QWidget* parent)
    : QMainWindow(parent), spooler_(spooler) {
  setObjectName(QStringLiteral("FormSpooler"));
  setWindowTitle(title);
  ActnStartMinimized = new QAction(QStringLiteral("Start Minimized"), this);
  ActnStartMinimized->setObjectName(QStringLiteral("ActnStartMinimized"));
  ActnStartMinimized->setCheckable(true);
  ActnStartMinimized->setChecked(spooler_.ActnStartMinimized_Checked());
  connect(ActnStartMinimized, &QAction::toggled, this,
          [this](bool checked) { spooler_.SetActnStartMinimized_Checked(checked); });
  menuBar()->addMenu(QStringLiteral("&Options"))->addAction(ActnStartMinimized);
  setCentralWidget(new QLabel(title, this));
  resize(480, 320);
}

}  // namespace plenor
