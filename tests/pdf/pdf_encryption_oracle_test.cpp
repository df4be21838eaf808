// The standard security handler: the permission values, the padded
// passwords and the "/O" and "/U" entries, and whole documents that qpdf
// and poppler open with the user and the owner password and that decrypt
// to the content of an unencrypted run.

#include <gtest/gtest.h>

#include <fstream>

#include "document_support.h"
#include "pdf/pdf_encryption.h"
#include "pdf_oracle.h"
#include "platform/gdi/emf_recorder.h"

namespace plenor {
namespace {

using test::TestDevice;

TEST(PdfEncryption, PermissionValues) {
  const struct {
    TPxPDFEncryption modes;
    TPxPDFSecurity security;
    std::int32_t expected;
  } rows[] = {
      {{wpEncryptFile}, wpp40bit, -3904},
      {{wpEncryptFile, wpEnablePrinting}, wpp40bit, -3900},
      {{wpEncryptFile, wpEnablePrinting}, wpp128bit, -1852},
      {{wpEncryptFile, wpEnablePrinting, wpEnableChanging, wpEnableCopying, wpEnableForms, wpEnableDocAssembly,
        wpEnableFormFieldFillIn, wpEnableAccessibilityOp},
       wpp128bit,
       -4},
      // Low quality printing keeps the high-quality bit off.
      {{wpEncryptFile, wpEnablePrinting, wpLowQualityPrintOnly}, wpp128bit, -3900},
      // The 128-bit members change nothing at 40 bits.
      {{wpEncryptFile, wpEnablePrinting, wpLowQualityPrintOnly, wpEnableDocAssembly, wpEnableFormFieldFillIn,
        wpEnableAccessibilityOp},
       wpp40bit,
       -3900},
  };
  for (const auto& row : rows) EXPECT_EQ(EncryptionPermissions(row.modes, row.security), row.expected);
}

TEST(PdfEncryption, PasswordsArePaddedToThirtyTwoBytes) {
  const TPxPasswordBlock empty = PadPassword("");
  EXPECT_EQ(empty[0], 0x28);
  EXPECT_EQ(empty[31], 0x7A);
  const TPxPasswordBlock user = PadPassword("user");
  EXPECT_EQ(std::string(user.begin(), user.begin() + 4), "user");
  EXPECT_TRUE(std::equal(user.begin() + 4, user.end(), empty.begin()));
  // Only 32 characters count; a NUL ends a password.
  EXPECT_EQ(PadPassword(std::string(32, 'x') + "tail"), PadPassword(std::string(32, 'x')));
  EXPECT_EQ(PadPassword(std::string("ab\0cd", 5)), PadPassword("ab"));
}

class PdfEncryptionOracle : public ::testing::Test, public test::PdfOracle {
 protected:
  // A one-page document with a line of text and a filled box.
  static std::vector<std::uint8_t> Page() {
    EmfRecorder rec(Rect{0, 0, 21590, 27940});
    rec.SetMapMode(MM_ANISOTROPIC);
    rec.SetWindowExt(96, 96);
    rec.SetViewportExt(600, 600);
    LogFont font;
    font.lfHeight = -16;
    font.lfFaceName = u"Arial";
    rec.SelectFont(font);
    rec.TextOutW(40, 40, u"Secret words");
    return rec.Finish();
  }
  std::string Document(const std::string& name, const std::function<void(TestDevice&)>& configure) {
    TestDevice device;
    device.Info.Title = "Sealed title";
    configure(device);
    device.StartDoc(816, 1056, 0, 96);
    device.StartPage(816, 1056, 96, 96, 0);
    device.DrawMetafile(Page(), 0);
    const std::string path = home.file(name).string();
    std::ofstream(path, std::ios::binary) << device.Finish();
    return path;
  }
  static std::string Run(std::vector<std::string> args) {
    return test::RunCapture(args).value_or("<" + args[0] + " failed>");
  }
  // The page's content stream, decoded, as qpdf gives it.
  static std::string Content(const std::string& path, const std::string& password) {
    const QJsonObject json = Json(password.empty() ? path : Decrypted(path, password));
    const QString ref = json["pages"].toArray()[0].toObject()["contents"].toArray()[0].toString();
    const QString number = ref.section(' ', 0, 0);
    return Run({"qpdf", "--show-object=" + number.toStdString(), "--filtered-stream-data",
                password.empty() ? path : Decrypted(path, password)});
  }
  static std::string Decrypted(const std::string& path, const std::string& password) {
    const std::string out = path + "." + password + ".plain.pdf";
    Run({"qpdf", "--password=" + password, "--decrypt", path, out});
    return out;
  }
};

TEST_F(PdfEncryptionOracle, QpdfAndPopplerOpenBothLevels) {
  const std::string plain = Document("plain.pdf", [](TestDevice&) {});
  const std::string plainContent = Content(plain, "");
  ASSERT_NE(plainContent.find("Tj"), std::string::npos) << plainContent;
  const struct {
    TPxPDFSecurity security;
    const char* revision;
    const char* permissions;
  } levels[] = {{wpp40bit, "R = 2", "P = -3900"}, {wpp128bit, "R = 3", "P = -1852"}};
  for (const auto& level : levels) {
    const std::string path = Document("sealed" + std::to_string(level.security) + ".pdf", [&](TestDevice& d) {
      d.Encryption = {wpEncryptFile, wpEnablePrinting};
      d.Security = level.security;
      d.UserPassword = "reader";
      d.OwnerPassword = "keeper";
    });
    const std::string bytes = Run({"cat", path});
    EXPECT_EQ(bytes.find("Secret"), std::string::npos);
    EXPECT_EQ(bytes.find("Sealed title"), std::string::npos);
    EXPECT_EQ(bytes.find("reader"), std::string::npos);
    const std::string shown = Run({"qpdf", "--password=keeper", "--show-encryption", path});
    EXPECT_NE(shown.find(level.revision), std::string::npos) << shown;
    EXPECT_NE(shown.find(level.permissions), std::string::npos) << shown;
    EXPECT_NE(shown.find("Supplied password is owner password"), std::string::npos) << shown;
    EXPECT_TRUE(test::RunCapture({"qpdf", "--password=reader", "--check", path}).has_value());
    // A wrong password opens nothing.
    EXPECT_FALSE(test::RunCapture({"qpdf", "--password=wrong", "--check", path}).has_value());
    for (const char* password : {"reader", "keeper"}) {
      EXPECT_EQ(Content(path, password), plainContent) << password;
      const std::string flag = std::string(password) == "reader" ? "-upw" : "-opw";
      const std::string text = Run({"pdftotext", flag, password, path, "-"});
      EXPECT_NE(text.find("Secret words"), std::string::npos) << text;
      const std::string info = Run({"pdfinfo", flag, password, path});
      EXPECT_NE(info.find("Sealed title"), std::string::npos) << info;
    }
    EXPECT_NE(shown.find("modify anything: not allowed"), std::string::npos) << shown;
  }
}

TEST_F(PdfEncryptionOracle, EmptyPasswordsOpenWithoutAskingAndDifferFromFileToFile) {
  std::string owners[2];
  for (int i = 0; i < 2; ++i) {
    const std::string path = Document("open" + std::to_string(i) + ".pdf", [](TestDevice& d) {
      d.Encryption = {wpEncryptFile};
      d.Security = wpp128bit;
    });
    Check(path);
    EXPECT_NE(Run({"pdftotext", path, "-"}).find("Secret words"), std::string::npos);
    const QJsonObject objects = Objects(Json(path));
    const QJsonObject encrypt = Dict(objects, objects["trailer"].toObject()["value"].toObject()["/Encrypt"].toString());
    owners[i] = encrypt["/O"].toString().toStdString();
    // A 128-bit "/U" ends with the first 16 bytes of the padding string.
    const std::string user = encrypt["/U"].toString().toStdString();
    EXPECT_TRUE(user.ends_with("28bf4e5e4e758a4164004e56fffa0108")) << user;
    EXPECT_EQ(encrypt["/P"].toInt(), -3904);
  }
  EXPECT_NE(owners[0], owners[1]);
}

TEST_F(PdfEncryptionOracle, OwnerPasswordAloneOpensWithThePermissions) {
  const std::string path = Document("owner.pdf", [](TestDevice& d) {
    d.Encryption = {wpEncryptFile, wpEnablePrinting};
    d.OwnerPassword = std::string(32, 'k') + "ignored";
  });
  EXPECT_NE(Run({"pdftotext", path, "-"}).find("Secret words"), std::string::npos);
  const std::string shown = Run({"qpdf", "--show-encryption", path});
  EXPECT_NE(shown.find("extract for any purpose: not allowed"), std::string::npos) << shown;
  EXPECT_NE(shown.find("print low resolution: allowed"), std::string::npos) << shown;
  // Only the first 32 characters of the owner password count.
  const std::string owner = Run({"qpdf", "--password=" + std::string(32, 'k'), "--show-encryption", path});
  EXPECT_NE(owner.find("Supplied password is owner password"), std::string::npos) << owner;
}

}  // namespace
}  // namespace plenor
