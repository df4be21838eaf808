// Matching captured files to forms written by the project's form writer.

#include "printrun/check_pass.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/form_key_fixture.h"
#include "support/oracle_run.h"

namespace plenor::test {
namespace {

TEST(CheckPassNames, ControlLinesAndSkippedNames) {
  const struct {
    std::u16string line;
    bool kept;
  } lines[] = {
      {u"", true},
      {u"\x01\x02\x1B\x1F", false},
      {u"\r\n", false},
      {u"\x0C", true},  // form feed
      {std::u16string(1, u'\0'), true},
      {u"\x11", true},
      {u"\x1A", true},
      {u"\t", true},
      {u"\x0B\x0A x", true},
  };
  for (const auto& c : lines) EXPECT_EQ(HasNonControlChar(c.line), c.kept) << int(c.line.empty() ? -1 : c.line[0]);

  const struct {
    const char* name;
    bool skipped;
  } names[] = {
      {"report.FOM", true}, {"x.LCT", true},     {"y.F", true},   {"z.~AB12CD", true}, {"z.`AB12CD", true},
      {"z.)AB12CD", true},  {"x.txt.FCL", true}, {"a.fpk", true}, {"a.emf", true},     {"noext", false},
      {"plain.txt", false}, {"a^x.001", false},  {"a.OM", false}, {"a.FOMX", false},   {"a.", true},
  };
  for (const auto& c : names) EXPECT_EQ(IsSkippedSpoolName(c.name), c.skipped) << c.name;
}

class CheckPassTest : public FormKeyTest {
 protected:
  void SetUp() override {
    FormKeyTest::SetUp();
    std::filesystem::create_directories(home.file("Forms"));
  }
  // A form of the forms folder; width 0: no form key.
  void MakeForm(const std::string& name, int row, int column, int width, const std::u16string& secondary,
                TLanguageType language = ltDefault) {
    MakeKeyForm("Forms/" + name + ".fom", row, column, width, secondary, language);
  }
  std::string Match(const std::string& fileName, const std::string& text, bool oldCompare = false) {
    forms.OnMessage = [](const std::string&, TMsgDlgType) {};
    forms.RefreshFormList(home.folder() + "Forms");
    TStringStream work(text);
    log.clear();
    TCheckMatchInput input;
    input.FileName = fileName;
    input.WorkSize = int64_t(text.size());
    input.FormPath = home.folder() + "Forms/";
    input.UseOldFileCompare = oldCompare;
    return MatchCapturedFile(input, work, forms, [this](const std::string& line) { log.push_back(line); });
  }
  bool Logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }

  TSpoolerFormList forms;
  std::vector<std::string> log;
};

// The captured page of the key tests: the key field is line 2, columns 3 to 12.
const std::string kInvoicePage = "ACME Ltd\r\n  inv 01    total\r\nline three\r\n";

TEST_F(CheckPassTest, KeyFieldIsTheCellsCutSees) {
  const std::filesystem::path file = home.file("page.txt");
  WriteFile(file, kInvoicePage);
  const std::optional<std::string> cut = RunCapture({"cut", "-c", "3-12", file.string()});
  ASSERT_TRUE(cut.has_value());
  const std::size_t second = cut->find('\n') + 1;
  EXPECT_EQ(cut->substr(second, cut->find('\n', second) - second), "inv 01    ");

  MakeForm("INV01", 2, 3, 10, kNoSecondaryKey);
  EXPECT_EQ(Match("page.txt", kInvoicePage), "INV01");
  EXPECT_TRUE(Logged("Check 4:\t\tComparing Key: Txt=INV01 Form=INV01 SecKey=$$$$$$$$")) << log.front();
  EXPECT_TRUE(Logged("Check 4a:\t\tFound Matched Key: Txt=INV01 Form=INV01 SecKey=$$$$$$$$"));
}

TEST_F(CheckPassTest, KeyMatching) {
  const struct {
    const char* label;
    const char* form;
    std::u16string secondary;
    std::string text;
    std::string expected;
  } cases[] = {
      {"upper-cased form name", "inv01", kNoSecondaryKey, kInvoicePage, "INV01"},
      {"one of the secondary keys", "Other", u"ABC;INV01;XYZ", kInvoicePage, "OTHER"},
      {"whole secondary keys only", "Other", u"INV01;XYZ", "x\r\n  inv        \r\n", ""},
      {"secondary keys are compared as stored", "Other", u"abc;inv01", kInvoicePage, ""},
      {"an empty key field", "Other", u"X;;Y", "x\r\n             \r\n", ""},
      {"a key line beyond the kept lines", "Other", u"INV01", "only one line\r\n", ""},
      {"control lines are not counted", "Other", u"INV01", "\x01\x02\r\n\x1B\r\nx\r\n  inv01\r\n", "OTHER"},
      // With a tab of one cell the field would hold "B" only.
      {"tabs are five blanks", "Other", u"AB", "x\r\n\tAB\r\n", "OTHER"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove_all(home.file("Forms"));
    std::filesystem::create_directories(home.file("Forms"));
    MakeForm(c.form, 2, 3, 10, c.secondary);
    EXPECT_EQ(Match("capture.prn", c.text), c.expected);
    if (c.expected.empty()) {
      EXPECT_FALSE(Logged("Check 7:\t\tUse Default.fom: capture.prn"));
    }
  }
}

TEST_F(CheckPassTest, WidestKeysFirstThenNamesThenDefault) {
  MakeForm("W5", 1, 1, 5, u"K5");
  MakeForm("W10A", 1, 1, 10, u"K10A");
  MakeForm("W10B", 1, 1, 10, u"K10B");
  EXPECT_EQ(Match("job.txt", "nothing here\r\n"), "");
  std::vector<std::string> compared;
  for (const auto& line : log) {
    if (line.starts_with("Check 4:")) compared.push_back(line.substr(line.find("Form=")));
  }
  EXPECT_EQ(compared,
            (std::vector<std::string>{"Form=W10A SecKey=K10A", "Form=W10B SecKey=K10B", "Form=W5 SecKey=K5"}));
  EXPECT_EQ(log.front(), "Check 3:\t\tLooking for Matched Key: job.txt");
  EXPECT_TRUE(Logged("Check 5:\t\tLooking for Exact Matched Form: job.txt"));
  EXPECT_TRUE(Logged("Check 5a:\t\tLooking for Partial Matched Form: job.txt"));

  MakeForm("Invoice", 0, 0, 0, kNoSecondaryKey);
  EXPECT_EQ(Match("INVOICE.txt", "123456"), "Invoice");
  EXPECT_TRUE(Logged("Check 6:\t\tFound Exact Matched Form: Invoice"));
  EXPECT_EQ(Match("invoice_0001.txt", "123456"), "Invoice");
  EXPECT_TRUE(Logged("Check 6a:\t\tFound Partial Matched Form: Invoice"));
  EXPECT_EQ(Match("my_invoice.txt", "123456"), "");
  EXPECT_EQ(Match("my_invoice.txt", "123456", true), "Invoice");
  EXPECT_TRUE(Logged("Check 5:\t\tLooking for Matched Form: my_invoice.txt"));
  EXPECT_TRUE(Logged("Check 6:\t\tFound Matched Form: Invoice"));

  // Five bytes are too few to go by the name: the file falls to DEFAULT.
  EXPECT_EQ(Match("Invoice.txt", "12345"), "");
  MakeForm("Default", 0, 0, 0, kNoSecondaryKey);
  EXPECT_EQ(Match("Invoice.txt", "12345"), "DEFAULT");
  EXPECT_EQ(log.back(), "Check 7:\t\tUse Default.fom: Invoice.txt");
  EXPECT_EQ(Match("Invoice.txt", "12345", true), "DEFAULT");
}

TEST_F(CheckPassTest, EachFormReadsTheKeyLineInItsLanguage) {
  // "日本" in Shift-JIS: four cells as Japanese text, four other letters
  // in the default code page.
  const std::string page = "x\r\n\x93\xfa\x96\x7b\r\n";
  // Latin is tried first (equal widths, read first) on the lines in the
  // default code page; Nihon then reads the lines again as Japanese.
  MakeForm("Latin", 2, 1, 4, u"ZZZ");
  MakeForm("Nihon", 2, 1, 4, u"\u65E5\u672C", ltJapanese);
  EXPECT_EQ(Match("a.txt", page), "NIHON");
  ASSERT_GE(log.size(), 3u);
  EXPECT_TRUE(log[1].find("Form=LATIN") != std::string::npos) << log[1];
  MakeForm("Latin", 2, 1, 4, u"\u201C\u00DA\u2013{");  // upper-cased as the key text is
  std::filesystem::remove(home.file("Forms/Nihon.fom"));
  EXPECT_EQ(Match("a.txt", page), "LATIN");
}

}  // namespace
}  // namespace plenor::test
