#include "designer/windows/frm_plenor_password.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "formmodel/form_password.h"
#include "support/qt_app_test.h"

// fontconfig keeps its process-wide configuration, which the window kit's
// fonts create, until exit; the leak checker is told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so"; }

namespace plenor {
namespace {

class PasswordDialogTest : public test::QtAppTest<QApplication> {
 protected:
  TFormPlenorPassword dialog;
};

TEST_F(PasswordDialogTest, HasItsControlsWithTheirTexts) {
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Password"));
  EXPECT_EQ(dialog.Label1->text(), QStringLiteral("Enter password:"));
  EXPECT_EQ(dialog.ChBxPrinting->text(), QStringLiteral("&Password on Printing"));
  EXPECT_EQ(dialog.OKBtn->text(), QStringLiteral("&OK"));
  EXPECT_TRUE(dialog.OKBtn->isDefault());
  EXPECT_EQ(dialog.CancelBtn->text(), QStringLiteral("&Cancel"));
  EXPECT_EQ(dialog.Password->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(PasswordDialogTest, TypedLettersBecomeLowerCaseAndTheLengthIsCapped) {
  dialog.show();
  QTest::keyClicks(dialog.Password, QStringLiteral("AbC12xYZ9Qlong"));
  EXPECT_EQ(dialog.Password->text(), QStringLiteral("abc12xyz9q"));
}

TEST_F(PasswordDialogTest, OkAndCancelGiveTheirResults) {
  dialog.show();
  QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  dialog.show();
  QTest::mouseClick(dialog.CancelBtn, Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// The prompt behind AskFormPassword: its texts, the check box hidden, and a
// password typed in capitals accepted as the entry field lower-cases it.
TEST_F(PasswordDialogTest, PromptAsksForTheFormPassword) {
  SetFormPasswordPrompt(std::make_shared<TQtFormPasswordPrompt>());
  const std::string digest = MakePasswordDigest("secret");
  int shown = 0;
  std::function<void()> answer = [&] {
    auto* open = dynamic_cast<TFormPlenorPassword*>(QApplication::activeModalWidget());
    if (!open) {
      QTimer::singleShot(10, answer);
      return;
    }
    ++shown;
    EXPECT_EQ(open->windowTitle(), QStringLiteral("Plenor - Password"));
    EXPECT_EQ(open->Label1->text(), QStringLiteral("Password required..."));
    EXPECT_FALSE(open->ChBxPrinting->isVisible());
    QTest::keyClicks(open->Password, QStringLiteral("SECRET"));
    QTest::mouseClick(open->OKBtn, Qt::LeftButton);
  };
  QTimer::singleShot(0, answer);
  EXPECT_TRUE(AskFormPassword(digest));
  EXPECT_EQ(shown, 1);
  SetFormPasswordPrompt(nullptr);
}

}  // namespace
}  // namespace plenor
