#include "designer/windows/frm_main.h"

#include <QLabel>
#include <QTimer>

#include "designer/windows/design_cursors.h"
#include "foundation/main_program.h"
#include "printrun/main_form.h"

namespace plenor {

TMainFormWindow::TMainFormWindow(TMainForm& form, QWidget* parent) : QMainWindow(parent), form_(form) {
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(QString::fromLatin1(kDesignerTitle));
  setCentralWidget(new QLabel(QString::fromLatin1(kDesignerTitle), this));
  resize(800, 600);
  LoadDesignCursors();
}

void TMainFormWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Activation comes after the window is on screen, as on the platform.
  QTimer::singleShot(0, this, [this] { form_.FormActivate(); });
}

}  // namespace plenor
