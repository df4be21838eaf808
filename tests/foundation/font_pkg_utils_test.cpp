#include "foundation/font_pkg_utils.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "foundation/file_utilities.h"
#include "platform/fonts/font_install.h"
#include "platform/paths/paths.h"
#include "support/qt_app_test.h"
#include "support/temp_home.h"
#include "support/unique_font.h"

namespace plenor {
namespace {

using test::ReadFile;

constexpr const char* kFamily = test::kUniqueFontFamily;
using test::UniqueFamilyFont;

class FontPackageTest : public test::QtAppTest<QGuiApplication, test::TempHomeTest> {
 protected:
  static void SetUpTestSuite() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QtAppTest::SetUpTestSuite();
  }
  void SetUp() override {
    font_ = UniqueFamilyFont();
    if (font_.empty()) GTEST_SKIP() << "fonts-liberation2 is not installed";
    home.write("pkg/PlenortestSans-Regular.ttf", font_);
    home.write("pkg/readme.txt", "not a font");
    TStringList list;
    list.Add(home.folder() + "pkg/PlenortestSans-Regular.ttf");
    list.Add(home.folder() + "pkg/readme.txt");
    TFileStream out(package(), fmCreate);
    CreateContainerFile(list, &out, kFontPackageSignature);
    ForceDirectories(fontFolder());
  }
  std::string package() const { return home.folder() + "Forms/report.FPK"; }
  std::string fontFolder() const { return home.folder() + "Fonts/"; }

  static bool QtKnows(const char* family) { return QFontDatabase::families().contains(QString(family)); }
  static bool DrawsWith(const char* family) {
    QFont font(QString(family), 24);
    if (QFontInfo(font).family() != QString(family)) return false;
    QImage image(200, 50, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.drawText(5, 40, "Plenor");
    painter.end();
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixel(x, y) != qRgb(255, 255, 255)) return true;
    return false;
  }

  std::string font_;
};
TEST_F(FontPackageTest, InstalledFontsAreUsableAtOnceAndGoneAfterRemoval) {
  ASSERT_FALSE(FontInstalled(kFamily));
  ASSERT_FALSE(QtKnows(kFamily));

  TStringList installed;
  InstallFontPackage(package(), fontFolder(), installed, false);
  ASSERT_EQ(installed.Count(), 2);  // every unpacked file whose name is no family
  const std::string fontFile = fontFolder() + "PlenortestSans-Regular.ttf";
  EXPECT_EQ(installed[0], fontFile);
  EXPECT_EQ(ReadFile(FsPath(fontFile)), font_);

  EXPECT_TRUE(FontInstalled(kFamily));
  EXPECT_TRUE(FontInstalled("PLENORTEST SANS"));
  EXPECT_EQ(FindFontFile("plenortest"), fontFile);
  EXPECT_TRUE(QtKnows(kFamily));
  EXPECT_TRUE(DrawsWith(kFamily));

  int notices = 0;
  int listener = AddFontChangeListener([&](const std::string& file, bool) { notices += file.empty() ? 1 : 0; });
  RemoveFontFiles(installed, true);
  RemoveFontChangeListener(listener);
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(installed.Count(), 0);
  EXPECT_FALSE(FileExists(fontFile));
  EXPECT_FALSE(FontInstalled(kFamily));
  EXPECT_EQ(FindFontFile("plenortest"), "");
  EXPECT_FALSE(QtKnows(kFamily));
  EXPECT_FALSE(DrawsWith(kFamily));
}

TEST_F(FontPackageTest, RemoveFirstReplacesThePreviousFonts) {
  TStringList installed;
  InstallFontPackage(package(), fontFolder(), installed, false);
  ASSERT_EQ(installed.Count(), 2);
  InstallFontPackage(package(), fontFolder(), installed, true);
  EXPECT_EQ(installed.Count(), 2);
  EXPECT_EQ(PrivateFontFiles().size(), 1u);  // the text file is no font: fontconfig refused it
  EXPECT_TRUE(FontInstalled(kFamily));
  RemoveFontFiles(installed, false);
  EXPECT_TRUE(PrivateFontFiles().empty());
}

TEST_F(FontPackageTest, MissingOrForeignPackages) {
  TStringList installed;
  installed.Add("kept");
  InstallFontPackage(home.folder() + "none.FPK", fontFolder(), installed, true);
  EXPECT_EQ(installed.Count(), 1);  // nothing happens at all

  TStringList list;
  list.Add(home.folder() + "pkg/readme.txt");
  {
    TFileStream out(home.folder() + "plain.ctr", fmCreate);
    CreateContainerFile(list, &out);
  }
  installed.Clear();
  try {
    InstallFontPackage(home.folder() + "plain.ctr", fontFolder(), installed, false);
    FAIL() << "no exception";
  } catch (const EFontPackageError& e) {
    EXPECT_STREQ(e.what(), "Invalid Font Package File(): This is not a valid file!");
  }
  EXPECT_EQ(installed.Count(), 0);
}

// Inside the fixture, whose GUI application also finalises fontconfig (its
// default configuration is otherwise reported as a leak at exit).
TEST_F(FontPackageTest, SystemFontsAreFoundByFaceName) {
  EXPECT_TRUE(FontInstalled("liberation sans"));
  EXPECT_FALSE(FontInstalled("Liberation"));  // a family name, not a prefix
  EXPECT_FALSE(FontInstalled(""));
  const std::string file = FindFontFile("Liberation Sans");
  EXPECT_TRUE(file.starts_with("/usr/share/fonts/")) << file;
  EXPECT_EQ(FindFontFile("No Such Face Anywhere"), "");
  EXPECT_EQ(FindFontFile(""), "");
}

}  // namespace
}  // namespace plenor
