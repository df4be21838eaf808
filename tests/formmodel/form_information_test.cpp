// Information texts of forms of both formats, link chains and the audit
// result file, compared with golden files in
// tests/fixtures/formmodel/form_audit (the program folder written as
// "<HOME>/"). A golden file that differs is written beside the test binary.

#include "formmodel/form_information.h"

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "form_file_fixture.h"
#include "formmodel/form_blocks.h"
#include "formmodel/special_fields.h"
#include "foundation/message_dialogs.h"
#include "foundation/plenor_global.h"
#include "platform/paths/paths.h"
#include "platform/rtl/streams.h"
#include "support/old_fom_fixtures.h"

namespace plenor::test {
namespace {

class RecordingDialogs : public TMessageDialogs {
 public:
  int MessageDlg(const std::string& text, TMsgDlgType, TMsgDlgButtons, int) override {
    messages.push_back(text);
    return mrOk;
  }
  std::vector<std::string> messages;
};

class FormInformationTest : public FormFileTest {
 protected:
  void SetUp() override {
    FormFileTest::SetUp();
    ResetGlobalSettings();
    ForceDirectories(EssentialPaths().FormPath);
    ForceDirectories(EssentialPaths().BackupPath);
    dialogs = std::make_shared<RecordingDialogs>();
    previousDialogs = SetMessageDialogs(dialogs);
  }
  void TearDown() override { SetMessageDialogs(previousDialogs); }

  std::string FormFile(const std::string& name) const { return EssentialPaths().FormPath + name; }
  // A current-format form in the form folder that links to another.
  void MakeForm(const std::string& name, const std::string& link, int linkMode = 0) {
    designer->ClearForm(true);
    textLayer->Clear(true);
    TPlDgmPersistant& form = designer->GetFormProperties();
    SetFormPropertyDefaults(form);
    SetPrinterPropertyDefaults(designer->GetPrinterProperties());
    form.SetValue("LinkFormName", link);
    form.SetValue("LinkMode", linkMode);
    form.SetValue("PageProcessScript", "page_" + name + ".zks");
    designer->GetPrinterProperties().SetValue("Name", "Printer of " + name);
    designer->GetPrinterProperties().SetValue("AlwaysUpdate", linkMode != 0);
    SaveFomFile(designer, textLayer, AnsiToWide(FormFile(name)), true);
  }
  void CopyOldForm(const std::string& fixture, const std::string& name) {
    WriteFileAtomic(FormFile(name), ReadFile(OldFomFixture(fixture)));
  }

  // The result file with the program folder made neutral.
  std::string Result(const std::string& file) {
    EXPECT_EQ(file, EssentialPaths().BackupPath + "FormAuditResults.txt");
    return StringReplace(ReadFile(file), home.folder(), "<HOME>/", rfReplaceAll);
  }
  void ExpectGolden(const std::string& text, const std::string& golden) {
    const std::string path = std::string(PLENOR_TEST_SOURCE_DIR) + "/fixtures/formmodel/form_audit/" + golden;
    if (text != ReadFile(path)) {
      std::ofstream(std::string(PLENOR_TEST_BINARY_DIR) + "/" + golden, std::ios::binary) << text;
      ADD_FAILURE() << golden << " differs";
    }
  }

  std::shared_ptr<RecordingDialogs> dialogs;
  std::shared_ptr<TMessageDialogs> previousDialogs;
};

// --- link chains ---

TEST_F(FormInformationTest, CircularChainIsAuditedFromItsStartWithTheNotice) {
  MakeForm("A.fom", "B.fom", 2);
  MakeForm("B.fom", "A.fom", 1);
  std::string visited;
  EXPECT_EQ(FindLinkingForm(FormFile("A.fom"), visited), "A.fom");
  ExpectGolden(Result(FormAuditCurrent(FormFile("A.fom"))), "circular.txt");
}

TEST_F(FormInformationTest, ChainOfThreeStartsWithItsFirstForm) {
  MakeForm("Z.fom", "");
  MakeForm("Y.fom", "Z.fom");
  // Links may name the form with a folder of another machine.
  MakeForm("X.fom", "C:\\Forms\\y.FOM");
  std::string visited;
  EXPECT_EQ(FindLinkingForm(FormFile("Z.fom"), visited), "X.fom");
  ExpectGolden(Result(FormAuditCurrent(FormFile("Z.fom"))), "chain_of_three.txt");
}

TEST_F(FormInformationTest, SelfLinkAndNameTails) {
  // A form that links to itself is not its own predecessor.
  MakeForm("SELF.fom", "SELF.fom");
  std::string visited;
  EXPECT_EQ(FindLinkingForm(FormFile("SELF.fom"), visited), "SELF.fom");
  EXPECT_EQ(visited, "");

  // "B.fom" after "AB.fom" is another form, not a loop.
  MakeForm("AB.fom", "B.fom");
  MakeForm("B.fom", "");
  const std::string result = Result(FormAuditCurrent(FormFile("AB.fom")));
  EXPECT_EQ(result.find("Circular"), std::string::npos);
  EXPECT_NE(result.find("Form Name: <HOME>/Forms/AB.fom\r\n"), std::string::npos);
  EXPECT_NE(result.find("Form Name: <HOME>/Forms/B.fom\r\n"), std::string::npos);
}

TEST_F(FormInformationTest, FindFormFileLooksInTheFormFolder) {
  MakeForm("Here.fom", "");
  EXPECT_EQ(FindFormFile(FormFile("Here.fom")), FormFile("Here.fom"));
  EXPECT_EQ(FindFormFile("/elsewhere/Here.fom"), FormFile("Here.fom"));
  EXPECT_EQ(FindFormFile("Missing.fom"), "");
  EXPECT_EQ(FindFormFile(""), "");
}

TEST_F(FormInformationTest, MissingFormHasNothingToAudit) {
  WriteFileAtomic(EssentialPaths().BackupPath + "FormAuditResults.txt", "earlier");
  EXPECT_EQ(FormAuditCurrent(FormFile("Gone.fom")), "");
  EXPECT_EQ(dialogs->messages, std::vector<std::string>{"Nothing to Audit!"});
  EXPECT_EQ(ReadFile(EssentialPaths().BackupPath + "FormAuditResults.txt"), "earlier");
}

// --- information texts ---

TEST_F(FormInformationTest, AllFormsSortedByNameWithoutCase) {
  MakeForm("b.fom", "");
  MakeForm("C.fom", "b.fom");
  CopyOldForm("v12.fom", "a_old.fom");
  // Not a form file.
  WriteFileAtomic(FormFile("notes.txt"), "x");
  GlobalSettings().ReplaceChars = "~ ";
  GlobalSettings().ReplaceCount = 2;
  ExpectGolden(Result(FormAuditAll()), "all_forms.txt");
}

TEST_F(FormInformationTest, CurrentFormListsSpecialFieldsByKind) {
  designer->ClearForm(true);
  TPlDgmPersistant& form = designer->GetFormProperties();
  form.SetValue("PrintMethod", 1);
  form.SetValue("SendToDevice", "FAX");
  designer->GetAttachmentProperties().SetValue("FileExt", "TIF");
  designer->GetAttachmentProperties().SetValue("DPI", 204);
  // Named by their kinds as special fields are (the lookup field
  // "Lookup", the fax name "Name", ...), not by their audit names.
  for (int kind : {9912, 9801, 9802, 9901, 9999, 9899}) {
    TPlDgmCustomSpecialField* field =
        kind == 9899 ? static_cast<TPlDgmCustomSpecialField*>(designer->CreateDControl<TPlDgmFormKey>())
                     : designer->CreateDControl<TPlDgmSpecialField>();
    designer->AddDControl(field);
    field->SetTag(kind);
    field->SetID(kind);
    StyleSpecialField(*field);
  }
  Save("fields.fom", true);
  std::string link = "old";
  const std::string text = FormInformationText(Path("fields.fom"), link);
  EXPECT_EQ(link, "");
  ExpectGolden(StringReplace(text, home.folder(), "<HOME>/", rfReplaceAll), "current_special_fields.txt");
}

TEST_F(FormInformationTest, OldFormsAreDescribedFromTheirRecords) {
  for (const char* fixture : {"v12.fom", "v18.fom", "v30.fom", "v48.fom", "send_to_key.fom"}) {
    SCOPED_TRACE(fixture);
    std::string link;
    const std::string text = FormInformationText(OldFomFixture(fixture), link);
    ExpectGolden(StringReplace(text, OldFomFixture(""), "<FIXTURES>/", rfReplaceAll),
                 std::string("old_") + fixture + ".txt");
  }
  std::string link;
  FormInformationText(OldFomFixture("send_to_key.fom"), link);
  EXPECT_EQ(link, "Next.fom");
}

TEST_F(FormInformationTest, DamagedOldFormRaisesAndWritesNothing) {
  std::string data = ReadFile(OldFomFixture("send_to_key.fom"));
  data.resize(4 * 576 + 100);
  WriteFileAtomic(FormFile("cut.fom"), data);
  std::string link;
  EXPECT_THROW(FormInformationText(FormFile("cut.fom"), link), EFomFileError);
  EXPECT_THROW(FormAuditAll(), EFomFileError);
  EXPECT_FALSE(FileExists(EssentialPaths().BackupPath + "FormAuditResults.txt"));
}

}  // namespace
}  // namespace plenor::test
