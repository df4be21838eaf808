#include "foundation/windows/frm_service_logon_acct_info.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "foundation/message_dialogs.h"
#include "foundation/windows/frm_message_dialogs.h"
#include "support/qt_app_test.h"

// fontconfig keeps its process-wide configuration, which the window kit's
// fonts create, until exit; the leak checker is told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so"; }

namespace plenor {
namespace {

class RecordingDialogs : public TMessageDialogs {
 public:
  int MessageDlg(const std::string& text, TMsgDlgType, TMsgDlgButtons, int) override {
    shown.push_back(text);
    return mrOk;
  }
  std::vector<std::string> shown;
};

class LogonDialogTest : public test::QtAppTest<QApplication> {
 protected:
  void SetUp() override {
    dialogs_ = std::make_shared<RecordingDialogs>();
    SetMessageDialogs(dialogs_);
    dialog_ = std::make_unique<TFormServiceLogonAccountInformation>(ServiceLogonExplanation("Plenor12 QEN"));
    dialog_->show();
  }
  void TearDown() override {
    dialog_.reset();
    SetMessageDialogs(nullptr);
  }

  void Type(QLineEdit* edit, const char* text) { QTest::keyClicks(edit, QString::fromLatin1(text)); }

  std::shared_ptr<RecordingDialogs> dialogs_;
  std::unique_ptr<TFormServiceLogonAccountInformation> dialog_;
};

TEST_F(LogonDialogTest, ShowsTheCaptionAndTheExplanationWithTheDisplayName) {
  EXPECT_EQ(dialog_->windowTitle(), QStringLiteral("Service Logon Account Information"));
  QString text = dialog_->LabelExplanation->text();
  EXPECT_TRUE(text.contains(QStringLiteral("if you want Plenor12 QEN to access")));
  EXPECT_TRUE(text.contains(QStringLiteral("provide Plenor12 QEN Service with")));
  EXPECT_EQ(dialog_->EditPassword->echoMode(), QLineEdit::Password);
  EXPECT_EQ(dialog_->EditPassword1->echoMode(), QLineEdit::Password);
}

TEST_F(LogonDialogTest, OkStaysDisabledUntilAllThreeAreFilled) {
  EXPECT_FALSE(dialog_->ButtOK->isEnabled());
  Type(dialog_->EditUserName, "spool");
  Type(dialog_->EditPassword, "secret");
  EXPECT_FALSE(dialog_->ButtOK->isEnabled()) << "the confirmation is empty";
  Type(dialog_->EditPassword1, "   ");
  EXPECT_FALSE(dialog_->ButtOK->isEnabled()) << "blanks only";
  dialog_->EditPassword1->clear();
  Type(dialog_->EditPassword1, "secret");
  EXPECT_TRUE(dialog_->ButtOK->isEnabled());
}

TEST_F(LogonDialogTest, DifferingPasswordsKeepTheDialogOpen) {
  Type(dialog_->EditUserName, "spool");
  Type(dialog_->EditPassword, "secret");
  Type(dialog_->EditPassword1, "secreT");
  QTest::mouseClick(dialog_->ButtOK, Qt::LeftButton);
  EXPECT_EQ(dialogs_->shown, std::vector<std::string>{"Passwords do not match!"});
  EXPECT_TRUE(dialog_->isVisible());
  EXPECT_EQ(dialog_->ModalResult(), mrNone);
}

struct AccountCase {
  const char* label;
  const char* typed;
  const char* stored;
};

class LogonDialogAccountTest : public LogonDialogTest, public ::testing::WithParamInterface<AccountCase> {};

TEST_P(LogonDialogAccountTest, OkClosesWithTheAccountInItsLocalForm) {
  Type(dialog_->EditUserName, GetParam().typed);
  Type(dialog_->EditPassword, "secret");
  Type(dialog_->EditPassword1, "secret");
  QTest::mouseClick(dialog_->ButtOK, Qt::LeftButton);
  EXPECT_FALSE(dialog_->isVisible());
  TServiceLogonAnswer answer = dialog_->Answer();
  EXPECT_EQ(answer.ModalResult, mrOk);
  EXPECT_EQ(answer.UserName, GetParam().stored);
  EXPECT_EQ(answer.Password, "secret");
}

INSTANTIATE_TEST_SUITE_P(Accounts, LogonDialogAccountTest,
                         ::testing::Values(AccountCase{"plain", "spool", ".\\spool"},
                                           AccountCase{"empty_domain", "\\spool", ".\\spool"},
                                           AccountCase{"domain", "OFFICE\\spool", "OFFICE\\spool"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(LogonDialogTest, ContinueWithoutAccountEmptiesTheFieldsAndAnswersYes) {
  Type(dialog_->EditUserName, "spool");
  Type(dialog_->EditPassword, "secret");
  QTest::mouseClick(dialog_->ButtContinue, Qt::LeftButton);
  EXPECT_FALSE(dialog_->isVisible());
  TServiceLogonAnswer answer = dialog_->Answer();
  EXPECT_EQ(answer.ModalResult, mrYes);
  EXPECT_EQ(answer.UserName, "");
  EXPECT_EQ(answer.Password, "");
}

TEST_F(LogonDialogTest, CancelAnswersCancel) {
  QTest::mouseClick(dialog_->ButtCancel, Qt::LeftButton);
  EXPECT_FALSE(dialog_->isVisible());
  EXPECT_EQ(dialog_->ModalResult(), mrCancel);
}

}  // namespace
}  // namespace plenor
