#include "designer/windows/frm_plenor_password.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/codepage/codepage.h"

namespace plenor {

TFormPlenorPassword::TFormPlenorPassword(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormPlenorPassword"));
  setWindowTitle(QStringLiteral("Password"));
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  Label1 = new QLabel(QStringLiteral("Enter password:"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Password = new QLineEdit(this);
  Password->setObjectName(QStringLiteral("Password"));
  Password->setEchoMode(QLineEdit::Password);
  Password->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));  // '*'
  Password->setMaxLength(kFormPasswordMaxLength);
  connect(Password, &QLineEdit::textEdited, this, [this](const QString& text) {
    QString lower = text.toLower();
    if (lower == text) return;
    int cursor = Password->cursorPosition();
    Password->setText(lower.left(kFormPasswordMaxLength));
    Password->setCursorPosition(cursor);
  });
  ChBxPrinting = new QCheckBox(QStringLiteral("&Password on Printing"), this);
  ChBxPrinting->setObjectName(QStringLiteral("ChBxPrinting"));
  OKBtn = new QPushButton(QStringLiteral("&OK"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(QStringLiteral("&Cancel"), this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);  // Escape rejects as well

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(Password);
  layout->addWidget(ChBxPrinting);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  layout->addLayout(buttons);
}

bool TQtFormPasswordPrompt::Prompt(std::string& entry) {
  TFormPlenorPassword dialog;
  dialog.setWindowTitle(QStringLiteral("Plenor - Password"));
  dialog.ChBxPrinting->hide();
  dialog.Label1->setText(QStringLiteral("Password required..."));
  if (dialog.exec() != QDialog::Accepted) return false;
  entry = WideToAnsi(dialog.Password->text().toStdU16String());
  return true;
}

}  // namespace plenor
