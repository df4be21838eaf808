// The PDF document device: page trees, cross-reference table, header lines,
// page and Form XObject life cycle, output to memory and to a file, stream
// filters decoded by outside tools; qpdf --check passes on every document.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "document_support.h"
#include "pdf/pdf_stream.h"
#include "pdf_oracle.h"
#include "platform/rtl/streams.h"

namespace plenor {
namespace {

using test::TestDevice;

class PdfDocumentTest : public ::testing::Test, public test::PdfOracle {
 protected:
  // A document of `pages` empty pages, each with one filled rectangle.
  static std::string Pages(int pages, TestDevice& device) {
    device.StartDoc(612, 792, 0, 72);
    for (int i = 0; i < pages; ++i) {
      device.StartPage(612, 792, 72, 72, 0);
      device.FillRect(10, 10, 100, 50, RGB(200, 0, 0));
      device.EndPage();
    }
    return device.Finish();
  }
};

TEST_F(PdfDocumentTest, PageTreesGroupPagesUnderNodes) {
  const struct {
    int pages;
    std::vector<int> nodes;  // pages of the root's kids when they are nodes; empty: flat
  } cases[] = {{105, {}}, {111, {100, 11}}, {205, {100, 105}}, {206, {100, 100, 6}}};
  for (const auto& c : cases) {
    TestDevice device;
    const std::string path = Save("tree" + std::to_string(c.pages) + ".pdf", Pages(c.pages, device));
    const QJsonObject json = Json(path);
    EXPECT_EQ(json["pages"].toArray().size(), c.pages);
    const QJsonObject objects = Objects(json);
    const QString rootRef =
        Dict(objects, objects["trailer"].toObject()["value"].toObject()["/Root"].toString())["/Pages"].toString();
    const QJsonObject root = Dict(objects, rootRef);
    EXPECT_EQ(root["/Count"].toInt(), c.pages);
    const QJsonArray kids = root["/Kids"].toArray();
    if (c.nodes.empty()) {
      EXPECT_EQ(kids.size(), c.pages);
      EXPECT_EQ(Dict(objects, kids[0].toString())["/Type"].toString(), "/Page");
      continue;
    }
    ASSERT_EQ(kids.size(), qsizetype(c.nodes.size())) << c.pages;
    for (std::size_t i = 0; i < c.nodes.size(); ++i) {
      const QJsonObject node = Dict(objects, kids[qsizetype(i)].toString());
      EXPECT_EQ(node["/Type"].toString(), "/Pages");
      EXPECT_EQ(node["/Count"].toInt(), c.nodes[i]) << c.pages << " pages, node " << i;
      EXPECT_EQ(node["/Kids"].toArray().size(), c.nodes[i]);
      EXPECT_EQ(node["/Parent"].toString(), rootRef);
    }
  }
}

TEST_F(PdfDocumentTest, CrossReferenceLinesAreTwentyBytes) {
  TestDevice device;
  const std::string pdf = Pages(3, device);
  Save("xref.pdf", pdf);
  const std::vector<long> offsets = test::CheckCrossReference(pdf);
  EXPECT_GT(offsets.size(), 8u);
  EXPECT_TRUE(pdf.ends_with("%%EOF\r\n"));
}

TEST_F(PdfDocumentTest, EndPageWithoutPageReportsAndWritesNothing) {
  TestDevice device;
  device.StartDoc(612, 792, 0, 72);
  const std::int64_t size = device.GetOutputSize();
  device.EndPage();
  EXPECT_EQ(device.GetOutputSize(), size);
  ASSERT_EQ(device.messages.size(), 1u);
  EXPECT_EQ(device.messages[0], "7 Page has not been started");
  Save("endpage.pdf", device.Finish());
}

TEST_F(PdfDocumentTest, SecondStartPageReportsAndEndsTheFirst) {
  TestDevice device;
  device.StartDoc(612, 792, 0, 72);
  device.StartPage(612, 792, 72, 72, 0);
  device.StartPage(612, 792, 72, 72, 0);
  device.EndPage();
  EXPECT_EQ(device.messages, std::vector<std::string>{"8 Page already started"});
  const std::string path = Save("twice.pdf", device.Finish());
  EXPECT_EQ(test::RunCapture({"qpdf", "--show-npages", path}).value_or(""), "2\n");
}

TEST_F(PdfDocumentTest, PageRotationIsAValidQuarterTurn) {
  // 1 is the caller's mark for a turned page: a quarter turn, as its
  // thumbnail is drawn.
  const struct {
    int rotation;
    int rotate;  // what readers are told; 0: no entry
  } cases[] = {{0, 0}, {1, 90}, {90, 90}, {180, 180}, {270, 270}};
  TestDevice device;
  device.StartDoc(612, 792, 0, 72);
  for (const auto& c : cases) {
    device.StartPage(612, 792, 72, 72, c.rotation);
    device.FillRect(10, 10, 100, 50, RGB(200, 0, 0));
    device.EndPage();
  }
  const std::string path = Save("rotation.pdf", device.Finish());
  const QJsonObject json = Json(path);
  const QJsonObject objects = Objects(json);
  const QJsonArray pages = json["pages"].toArray();
  ASSERT_EQ(pages.size(), qsizetype(std::size(cases)));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const QJsonObject page = Dict(objects, pages[qsizetype(i)].toObject()["object"].toString());
    EXPECT_EQ(page.contains("/Rotate"), cases[i].rotate != 0) << cases[i].rotation;
    EXPECT_EQ(page["/Rotate"].toInt(), cases[i].rotate) << cases[i].rotation;
  }
}

TEST_F(PdfDocumentTest, VersionLineFollowsTheModes) {
  const struct {
    TPxDevModes modes;
    TPxPDFAMode pdfa;
    TPxPDFCidFontMode cid;
    const char* header;
  } cases[] = {
      {{}, wpPDFAOff, wpCIDOff, "%PDF-1.2\r\n"},
      {{wpAllowTransparentBit}, wpPDFAOff, wpCIDOff, "%PDF-1.3\r\n"},
      {{}, wpPDFA1b, wpCIDOff, "%PDF-1.4\r\n"},
      {{}, wpPDFAOff, wpCIDUnicode, "%PDF-1.4\r\n"},
  };
  for (const auto& c : cases) {
    TestDevice device;
    device.Modes = c.modes;
    device.PDFAMode = c.pdfa;
    device.CidFontMode = c.cid;
    const std::string pdf = Pages(1, device);
    EXPECT_TRUE(pdf.starts_with(c.header)) << c.header;
    Save("version.pdf", pdf);
  }
}

TEST_F(PdfDocumentTest, HeaderCommentNamesTheWriterAndItsModes) {
  TestDevice device;
  device.Modes = {wpClipRectSupport};
  device.PDFAMode = wpPDFA1b;
  const std::string pdf = Pages(1, device);
  EXPECT_NE(pdf.find("\r\n%\xE2\xE3\xCF\xD3\r\n%\r\n%PlenorPDF V1.0[32] #PDF/A-1b\r\n%\r\n%\r\n"), std::string::npos);
}

TEST_F(PdfDocumentTest, MemoryOutputEqualsFileOutput) {
  TestDevice memory;
  const std::string inMemory = Pages(2, memory);
  TestDevice file;
  file.Filename = home.file("out.pdf").string();
  Pages(2, file);
  EXPECT_EQ(ReadFileBytes(file.Filename), inMemory);
  Check(file.Filename);
}

TEST_F(PdfDocumentTest, FileOutputReplacesALinkInsteadOfWritingThroughIt) {
  const std::string target = home.file("target.txt").string(), link = home.file("link.pdf").string();
  std::ofstream(target) << "keep";
  std::filesystem::create_symlink(target, link);
  TestDevice device;
  device.Filename = link;
  Pages(1, device);
  EXPECT_EQ(ReadFileBytes(target), "keep");
  EXPECT_FALSE(std::filesystem::is_symlink(link));
  Check(link);
}

TEST_F(PdfDocumentTest, FileThatCannotBeCreatedIsReportedAtStartDoc) {
  TestDevice device;
  device.Filename = home.file("missing/out.pdf").string();
  try {
    device.StartDoc(612, 792, 0, 72);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Cannot create file " + device.Filename);
  }
  EXPECT_EQ(device.messages, std::vector<std::string>{"3 Cannot open file " + device.Filename});
  EXPECT_FALSE(device.IsOpen());
}

TEST_F(PdfDocumentTest, UnwrittenObjectIsAnInternalErrorAndLeavesNoFile) {
  TestDevice device;
  device.Filename = home.file("broken.pdf").string();
  device.StartDoc(612, 792, 0, 72);
  TPxPDFNull orphan(device);
  const std::string reference = orphan.GetReference();
  try {
    device.EndDoc();
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().starts_with("internal error")) << e.Message();
    EXPECT_NE(e.Message().find("TPxPDFNull"), std::string::npos) << e.Message();
  }
  EXPECT_FALSE(device.IsOpen());
  // Neither the file nor a temporary file is left.
  for (const auto& entry : std::filesystem::directory_iterator(home.path()))
    EXPECT_EQ(entry.path().extension(), "") << entry.path();
}

TEST_F(PdfDocumentTest, EncryptionInPdfAIsRefusedBeforeAnyOutput) {
  TestDevice device;
  device.Filename = home.file("secret.pdf").string();
  device.PDFAMode = wpPDFA1a;
  device.Encryption = {wpEncryptFile, wpEnablePrinting};
  try {
    device.StartDoc(612, 792, 0, 72);
    ADD_FAILURE() << "no exception";
  } catch (const EPDFANotAllowed& e) {
    EXPECT_EQ(e.Message(), "Encryption not allowed in PDF/A file");
  }
  EXPECT_FALSE(std::filesystem::exists(device.Filename));
  EXPECT_FALSE(device.IsOpen());
}

TEST_F(PdfDocumentTest, FormXObjectIsDrawnOnAPage) {
  TestDevice device;
  device.StartDoc(612, 792, 0, 72);
  device.StartXForm("Logo", 100, 0, 72, 72, 50);
  device.FillRect(0, 0, 100, 50, RGB(0, 0, 255));
  device.StartPage(612, 792, 72, 72, 0);
  EXPECT_THROW(device.StartXForm("Other", 10, 0, 72, 72, 10), Exception) << "a page is active";
  device.DrawXObject("Logo");
  device.EndPage();
  const std::string pdf = device.Finish();
  EXPECT_NE(pdf.find("/Type/XObject/Subtype/Form/FormType 1\n/Matrix [1 0 0 1 0 0]\n/BBox [ 0 0 100 50]"),
            std::string::npos);
  const std::string path = Save("xform.pdf", pdf);
  const QJsonObject objects = Objects(Json(path));
  const QJsonObject resources =
      Dict(objects,
           Dict(objects, Json(path)["pages"].toArray()[0].toObject()["object"].toString())["/Resources"].toString());
  EXPECT_TRUE(resources["/XObject"].toObject().contains("/Logo"));
}

TEST_F(PdfDocumentTest, CatalogCarriesViewerSettings) {
  const struct {
    TPxPDFOptions options;
    TPxPDFPageModes pageMode;
    TPxPDFZoomModes zoom;
    QJsonObject preferences;
    const char* pageModeName;
    QJsonArray destination;  // after the first page
  } cases[] = {
      {{}, pwUseNone, pwZoomDefault, {}, "/UseNone", {}},
      {{wpHideToolbar, wpHideWindowUI},
       wpUseThumbs,
       pwZoomFitPage,
       {{"/HideToolbar", true}, {"/HideWindowUI", true}},
       "/UseThumbs",
       {"/Fit"}},
      {{wpHideMenuBar}, wpFullScreen, pwZoomFitVertical, {{"/HideMenubar", true}}, "/FullScreen", {"/FitV", {}}},
      {{}, wpUseOutlines, pwZoomFitHorizontal, {}, "/UseOutlines", {"/FitH", {}}},
  };
  for (const auto& c : cases) {
    TestDevice device;
    device.Options = c.options;
    device.PageMode = c.pageMode;
    device.ZoomMode = c.zoom;
    const std::string path = Save("catalog.pdf", Pages(2, device));
    const QJsonObject json = Json(path);
    const QJsonObject objects = Objects(json);
    const QJsonObject catalog = Dict(objects, objects["trailer"].toObject()["value"].toObject()["/Root"].toString());
    SCOPED_TRACE(QJsonDocument(catalog).toJson().toStdString());
    EXPECT_EQ(catalog["/ViewerPreferences"].toObject(), c.preferences);
    EXPECT_EQ(catalog["/PageMode"].toString(), c.pageModeName);
    if (c.destination.isEmpty()) {
      EXPECT_FALSE(catalog.contains("/OpenAction"));
      continue;
    }
    const QJsonObject action = catalog["/OpenAction"].toObject();
    EXPECT_EQ(action["/S"].toString(), "/GoTo");
    QJsonArray destination = {json["pages"].toArray()[0].toObject()["object"]};
    for (const QJsonValue& v : c.destination) destination.append(v);
    EXPECT_EQ(action["/D"].toArray(), destination);
  }
}

TEST_F(PdfDocumentTest, StreamFiltersDecodeBack) {
  std::string data;
  // Runs of ten equal bytes, and a stretch without runs.
  for (int i = 0; i < 3000; ++i) data += char(i >= 1000 && i < 1300 ? (i * 37) % 251 : (i / 10) % 251);
  const struct {
    TPxCompressStreamMethod compress;
    TPxEncodeStreamMethod encode;
    const char* filters;
    bool flate;  // the raw data is zlib data
  } cases[] = {
      {wpCompressFlate, wpEncodeNone, "[/FlateDecode]", true},
      {wpCompressFastFlate, wpEncodeNone, "[/FlateDecode]", true},
      {wpCompressRunlength, wpEncodeNone, "[/RunLengthDecode]", false},
      {wpCompressNone, wpASCII85Encode, "[/ASCII85Decode]", false},
      {wpCompressNone, wpASCIIHexEncode, "[/ASCIIHexDecode]", false},
      {wpCompressFlate, wpASCII85Encode, "[/ASCII85Decode/FlateDecode]", false},
      {wpCompressRunlength, wpASCIIHexEncode, "[/ASCIIHexDecode/RunLengthDecode]", false},
  };
  for (const auto& c : cases) {
    TestDevice device;
    device.CompressStreamMethod = c.compress;
    device.EncodeStreamMethod = c.encode;
    device.StartDoc(612, 792, 0, 72);
    TPxPDFStream stream(device);
    stream.StartStream();
    stream.Append(data);
    stream.WriteStream();
    const std::string pdf = device.Finish();
    EXPECT_NE(pdf.find(std::string("/Filter ") + c.filters), std::string::npos) << c.filters;
    const std::string path = Save("filter.pdf", pdf);
    const std::string object = "--show-object=" + std::to_string(stream.ObjectNumber());
    EXPECT_EQ(test::RunCapture({"qpdf", object, "--filtered-stream-data", path}), data) << c.filters;
    if (!c.flate) continue;
    const std::string raw = home.file("raw.bin").string();
    std::ofstream(raw, std::ios::binary) << test::RunCapture({"qpdf", object, "--raw-stream-data", path}).value_or("");
    EXPECT_EQ(test::RunCapture({"zlib-flate", "-uncompress"}, raw), data) << c.filters;
  }
}

}  // namespace
}  // namespace plenor
