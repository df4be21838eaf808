#include "foundation/windows/frm_message_dialogs.h"

#include <QApplication>
#include <QMessageBox>

#include "foundation/windows/qt_text.h"

namespace plenor {
int TQtMessageDialogs::MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                                  int /*language: the captions are the window kit's own*/) {
  QMessageBox box;
  switch (type) {
    case mtWarning:
      box.setIcon(QMessageBox::Warning);
      box.setWindowTitle(QStringLiteral("Warning"));
      break;
    case mtError:
      box.setIcon(QMessageBox::Critical);
      box.setWindowTitle(QStringLiteral("Error"));
      break;
    case mtInformation:
      box.setIcon(QMessageBox::Information);
      box.setWindowTitle(QStringLiteral("Information"));
      break;
    case mtConfirmation:
      box.setIcon(QMessageBox::Question);
      box.setWindowTitle(QStringLiteral("Confirm"));
      break;
    default:
      box.setWindowTitle(QApplication::applicationDisplayName());
      break;
  }
  box.setText(AnsiToQString(text));
  if (buttons == mbYesNo) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
  } else {
    box.setStandardButtons(QMessageBox::Ok);
  }
  int result = box.exec();
  if (result == QMessageBox::Yes) return mrYes;
  if (result == QMessageBox::No) return mrNo;
  if (result == QMessageBox::Ok) return mrOk;
  return buttons == mbYesNo ? mrNo : mrCancel;
}

}  // namespace plenor
