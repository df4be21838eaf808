// The spooler's form list over forms written by the project's form writer.

#include "printrun/spooler_form_list.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "foundation/file_utilities.h"
#include "platform/rtl/streams.h"
#include "support/form_key_fixture.h"

namespace plenor::test {
namespace {

struct Message {
  std::string text;
  TMsgDlgType type;
};

class SpoolerFormListTest : public FormKeyTest {
 protected:
  void SetUp() override {
    FormKeyTest::SetUp();
    std::filesystem::create_directories(home.file("Forms"));
    forms.OnMessage = [this](const std::string& text, TMsgDlgType type) { messages.push_back({text, type}); };
  }
  // A form in the forms folder, its key on line 2 from cell 1; width 0
  // makes a form without form key.
  void MakeForm(const std::string& fileName, int width, const std::u16string& secondary = kNoSecondaryKey) {
    MakeKeyForm("Forms/" + fileName, 2, 1, width, secondary);
  }
  void Refresh() {
    messages.clear();
    forms.RefreshFormList(home.folder() + "Forms");
  }
  std::vector<std::pair<std::string, int>> Listed() const {
    std::vector<std::pair<std::string, int>> listed;
    for (const TSpoolerForm& form : forms.FormList()) listed.emplace_back(form.Name, form.Info.KeyWidth);
    return listed;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (int i = 0; i < forms.FormNames().Count(); ++i) names.push_back(forms.FormNames()[i]);
    return names;
  }

  TSpoolerFormList forms;
  std::vector<Message> messages;
};

using Listing = std::vector<std::pair<std::string, int>>;

TEST_F(SpoolerFormListTest, OrderedByKeyWidthLaterReadFirstAmongEqualWidths) {
  MakeForm("f1.fom", 8, u"A1");
  MakeForm("f2.fom", 3, u"B1");
  MakeForm("f3.fom", 8, u"C1");
  MakeForm("f4.fom", 0);
  Refresh();
  // The check pass walks from the end: f1 (first 8 read) before f3.
  EXPECT_EQ(Listed(), (Listing{{"f4", 0}, {"f2", 3}, {"f3", 8}, {"f1", 8}}));
  EXPECT_TRUE(messages.empty());
}

TEST_F(SpoolerFormListTest, DuplicateSecondaryKeys) {
  struct Case {
    const char* label;
    std::vector<std::pair<const char*, std::u16string>> forms;  // read in this order
    Listing listed;
    std::string warning;  // the duplicate reported, empty when none
  } cases[] = {
      {"a whole key text inside an earlier one",
       {{"a.fom", u"X1;X2"}, {"b.fom", u"X1"}},
       {{"a", 10}},
       "Duplicate Secondary Key Name found...   \r\n  Form: \"b.fom\".\r\n  Secondary Key: \"X1\"."},
      {"the longer text read second", {{"a.fom", u"X1"}, {"b.fom", u"X1;X2"}}, {{"b", 10}, {"a", 10}}, ""},
      {"forms without secondary keys",
       {{"a.fom", kNoSecondaryKey}, {"b.fom", kNoSecondaryKey}},
       {{"b", 10}, {"a", 10}},
       ""},
      {"an empty key text", {{"a.fom", u"X1"}, {"b.fom", u""}}, {{"b", 10}, {"a", 10}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove_all(home.file("Forms"));
    std::filesystem::create_directories(home.file("Forms"));
    for (const auto& [name, secondary] : c.forms) MakeForm(name, 10, secondary);
    Refresh();
    EXPECT_EQ(Listed(), c.listed);
    // A dropped duplicate still matches by name (and as DEFAULT).
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b"}));
    if (c.warning.empty()) {
      EXPECT_TRUE(messages.empty());
    } else {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0].text, c.warning);
      EXPECT_EQ(messages[0].type, mtWarning);
    }
  }
}

TEST_F(SpoolerFormListTest, DroppedDuplicateDefaultStaysInFormNames) {
  MakeForm("Bill.fom", 6, u"INV;X");  // read before DEFAULT.fom
  MakeForm("DEFAULT.fom", 6, u"INV");
  Refresh();
  EXPECT_EQ(Listed(), (Listing{{"Bill", 6}}));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Bill", "DEFAULT"}));
}

TEST_F(SpoolerFormListTest, FolderContents) {
  MakeForm("a.fom", 4, u"K1");
  MakeForm("B.FOM", 5, u"K2");
  MakeForm("c.Fom", 0);
  test::WriteFile(home.file("Forms/notes.txt"), "not a form");
  std::filesystem::create_directory(home.file("Forms/folder.fom"));
  WriteFileAtomic(home.folder() + "Forms/junk.fom", std::string(100, 'x'));
  MakeForm("pay!roll.fom", 0);
  Refresh();
  EXPECT_EQ(Listed(), (Listing{{"pay!roll", 0}, {"c", 0}, {"a", 4}, {"B", 5}}));
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "B", "c", "pay!roll"}));
  ASSERT_EQ(messages.size(), 2u);
  // The unreadable form is named and left out; the others are still listed.
  EXPECT_EQ(messages[0].type, mtError);
  EXPECT_NE(messages[0].text.find("junk.fom"), std::string::npos) << messages[0].text;
  EXPECT_EQ(messages[1].type, mtWarning);
  EXPECT_NE(messages[1].text.find("pay!roll.fom"), std::string::npos) << messages[1].text;

  // Refreshing starts afresh; a missing folder gives empty lists.
  std::filesystem::remove_all(home.file("Forms"));
  Refresh();
  EXPECT_TRUE(forms.FormList().empty());
  EXPECT_EQ(forms.FormNames().Count(), 0);
  EXPECT_TRUE(messages.empty());
}

}  // namespace
}  // namespace plenor::test
