#include "foundation/language.h"

#include <gtest/gtest.h>

namespace plenor {
namespace {

TEST(Language, ActiveLanguageSelectsTheColumnAndFallsBackToEnglish) {
  TLanguageDispatcher dispatcher;
  TLanguageTexts texts(dispatcher, {
                                       {"IDS_0", {"Cancel", "", "Annuler", "Cancelar", "Abbrechen", "Annulla"}},
                                       {"IDS_1", {"Remove all queue files?", "", "", "", "", ""}},
                                   });
  struct Case {
    int language;
    const char* key;
    const char* expected;
  } cases[] = {
      {1, "IDS_0", "Cancel"},          {3, "IDS_0", "Annuler"},
      {5, "IDS_0", "Abbrechen"},       {2, "IDS_0", "Cancel"},  // not translated: English
      {4, "IDS_1", "Remove all queue files?"}, {1, "IDS_9", ""},
  };
  for (const auto& c : cases) {
    dispatcher.SetActiveLanguage(c.language);
    EXPECT_EQ(texts.Text(c.key), c.expected) << c.language << " " << c.key;
  }
}

TEST(Language, LanguagesOutsideTheSixMakeEnglishActive) {
  TLanguageDispatcher dispatcher;
  EXPECT_EQ(dispatcher.LanguageCount(), 6);
  EXPECT_STREQ(TLanguageDispatcher::LanguageNames()[1], "Thai");
  for (int language : {0, -1, 7, 100}) {
    dispatcher.SetActiveLanguage(6);
    dispatcher.SetActiveLanguage(language);
    EXPECT_EQ(dispatcher.ActiveLanguage(), 1) << language;
  }
}

}  // namespace
}  // namespace plenor
