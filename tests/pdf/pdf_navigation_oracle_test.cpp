// Links, named destinations and bookmarks, made through the device's calls,
// the export component's link areas and the command records of a page
// canvas; read back with qpdf --json (annotations, outlines), pdfinfo and
// pdftotext.

#include <gtest/gtest.h>

#include "attachment_records.h"
#include "document_support.h"
#include "emf_builder.h"
#include "pdf/export/pdf_export.h"
#include "pdf/pdf_navigation.h"
#include "pdf_oracle.h"
#include "platform/gdi_core/gdi_types.h"

namespace plenor {
namespace {

using test::CommandRecord;
using test::RunCapture;

std::vector<std::uint8_t> Text(const std::string& text) { return {text.begin(), text.end()}; }

class NavigationTest : public ::testing::Test, public test::PdfOracle {
 protected:
  // A document of letter pages at 72 dpi on the test device.
  void Start() {
    device.CompressStreamMethod = wpCompressNone;
    device.StartDoc(612, 792, 0, 72);
  }
  void Page() {
    if (device.PageStarted()) device.EndPage();
    device.StartPage(612, 792, 72, 72, 0);
  }
  std::string Finish(const std::string& name) {
    bytes = device.Finish();
    return Save(name, bytes);
  }
  // The dictionaries of the annotations of page `n` (from 0).
  static std::vector<QJsonObject> Annotations(const QJsonObject& json, int n) {
    const QJsonObject objects = Objects(json);
    const QJsonObject page = Dict(objects, json["pages"].toArray()[n].toObject()["object"].toString());
    std::vector<QJsonObject> out;
    for (const auto& ref : page["/Annots"].toArray()) out.push_back(Dict(objects, ref.toString()));
    return out;
  }
  static QString PageRef(const QJsonObject& json, int n) {
    return json["pages"].toArray()[n].toObject()["object"].toString();
  }

  test::TestDevice device;
  std::string bytes;
};

TEST_F(NavigationTest, LinkTargetsBecomeActions) {
  Start();
  Page();
  const struct {
    const char* target;
    const char* kind;  // the action's /S
    const char* key;   // the entry that holds the target
    const char* value;
  } cases[] = {
      {"https://example.com/a?b=(c)", "/URI", "/URI", "u:https://example.com/a?b=(c)"},
      {"MAILTO:office@example.com", "/URI", "/URI", "u:MAILTO:office@example.com"},
      {"GoToR://other.pdf#3", "/GoToR", "/F", "u:other.pdf"},
      {"GoToR://other.pdf#x", "/GoToR", "/F", "u:other.pdf"},
      {"GoToR://plain.pdf", "/GoToR", "/F", "u:plain.pdf"},
      {"Launch://notepad.exe", "/Launch", "/F", "u:notepad.exe"},
      {"launchn://calc.exe", "/Launch", "/F", "u:calc.exe"},
  };
  for (const auto& c : cases) device.AddLink(72, 72, 72, 18, c.target, {});
  device.AddLink(10, 10, 20, 20, "", "/S/Named/N/NextPage");
  const QJsonObject json = Json(Finish("links.pdf"));
  const auto annots = Annotations(json, 0);
  ASSERT_EQ(annots.size(), std::size(cases) + 1);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const QJsonObject a = annots[i], action = a["/A"].toObject();
    EXPECT_EQ(a["/Subtype"].toString(), "/Link") << cases[i].target;
    EXPECT_EQ(action["/S"].toString(), cases[i].kind) << cases[i].target;
    EXPECT_EQ(action[cases[i].key].toString(), cases[i].value) << cases[i].target;
    // (72, 72) to (144, 90) from the top of a 792-point page.
    const QJsonArray rect = a["/Rect"].toArray();
    EXPECT_EQ(QJsonDocument(rect).toJson(QJsonDocument::Compact), "[72,702,144,720]") << cases[i].target;
  }
  EXPECT_EQ(QJsonDocument(annots[2]["/A"].toObject()["/D"].toArray()).toJson(QJsonDocument::Compact),
            "[3,\"/XYZ\",0,0,null]");
  EXPECT_EQ(annots[3]["/A"].toObject()["/D"].toArray()[0].toInt(), 0);
  EXPECT_FALSE(annots[4]["/A"].toObject().contains("/D"));
  EXPECT_TRUE(annots[6]["/A"].toObject()["/NewWindow"].toBool());
  EXPECT_EQ(annots[7]["/A"].toObject()["/N"].toString(), "/NextPage");
  EXPECT_TRUE(device.messages.empty());
}

TEST_F(NavigationTest, LinkWithoutPageIsRefused) {
  Start();
  try {
    device.AddLink(0, 0, 10, 10, "https://example.com", {});
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "No page active!");
  }
  device.EndDoc();
}

TEST_F(NavigationTest, LaunchLinksAreDroppedInPdfA) {
  device.PDFAMode = wpPDFA1b;
  Start();
  Page();
  device.AddLink(72, 72, 72, 18, "Launch://tool", {});
  device.AddLink(72, 72, 72, 18, "LAUNCHN://tool", {});
  device.AddLink(72, 72, 72, 18, "http://example.com", {});
  const QJsonObject json = Json(Finish("pdfa.pdf"));
  const auto annots = Annotations(json, 0);
  ASSERT_EQ(annots.size(), 1u);
  EXPECT_EQ(annots[0]["/A"].toObject()["/S"].toString(), "/URI");
}

TEST_F(NavigationTest, NamedDestinationsAreFoundWithoutCaseWhenTheLinkIsWritten) {
  Start();
  Page();
  // The link comes before its destination, which is on the next page.
  device.AddLink(72, 72, 72, 18, "Chapter1", {});
  device.AddLink(72, 100, 72, 18, "Missing", {});
  Page();
  device.AddDestName("CHAPTER1", 100, 200);
  device.AddDestName("chapter1", 5, 5);  // the first definition wins
  const QJsonObject json = Json(Finish("dests.pdf"));
  const auto annots = Annotations(json, 0);
  ASSERT_EQ(annots.size(), 2u);
  const QJsonArray dest = annots[0]["/Dest"].toArray();
  ASSERT_EQ(dest.size(), 5);
  EXPECT_EQ(dest[0].toString(), PageRef(json, 1));
  EXPECT_EQ(dest[1].toString(), "/XYZ");
  EXPECT_EQ(dest[2].toInt(), 100);
  EXPECT_EQ(dest[3].toInt(), 592);
  EXPECT_EQ(dest[4].toInt(), 0);
  EXPECT_FALSE(annots[1].contains("/Dest"));
  // Reported once for the link.
  EXPECT_EQ(device.messages, std::vector<std::string>{"1 Bookmark \"Missing\" not found"});
}

TEST_F(NavigationTest, DestinationTexts) {
  Start();
  Page();
  TPxPDFPage* page = device.CurrentPage();
  const std::string ref = page->GetReference();
  const struct {
    int type, xres;
    const char* text;
  } cases[] = {
      {0, 144, "/XYZ 72 648 0"}, {0, 72, "/XYZ 144 504 0"}, {1, 72, "/Fit "},
      {2, 144, "/FitV 72"},      {3, 144, "/FitH 648"},     {4, 144, "/FitR 72 698 122 648"},
      {5, 72, "/FitB "},         {6, 144, "/FitBV 72"},     {7, 144, "/FitBH 648"},
      {9, 72, "/FitB "},
  };
  for (const auto& c : cases)
    EXPECT_EQ(device.WriteDestination(page, c.type, {}, 0, 144, 288, 100, 100, c.xres, c.xres),
              "/Dest [ " + ref + " " + c.text + "]")
        << c.type;
  EXPECT_EQ(device.WriteDestination(nullptr, 0, {}, 0, 1, 1, 0, 0, 72, 72), "");
  device.EndDoc();
}

// Outline modes build the tree; qpdf reads it back.
TEST_F(NavigationTest, OutlineTreeAndCounts) {
  Start();
  Page();
  auto node = [&](const char* title, int y = 0) {
    auto n = device.NewOutlineNode(title);
    n->Y = y;
    return n;
  };
  EXPECT_EQ(device.AddOutline(node("A"), 1, 0), 1);
  EXPECT_EQ(device.AddOutline(node("B"), 4, 0), 2);
  EXPECT_EQ(device.AddOutline(node("C\tc", 100), 4, 0), 3);
  // Up from C to B, then after B.
  EXPECT_EQ(device.AddOutline(node("D"), 2, 0), 4);
  // Three levels down: two empty nodes (6 and 7) between D and E.
  EXPECT_EQ(device.AddOutline(node("E"), 3, 3), 5);
  // Up three times from E to D, then a sibling of D.
  EXPECT_EQ(device.AddOutline(node("F"), 3, -3), 8);
  // A sibling of the first node; then a child of node 2.
  EXPECT_EQ(device.AddOutline(node("G"), 5, 1), 9);
  EXPECT_EQ(device.AddOutline(node("H"), 6, 2), 10);
  const QJsonObject json = Json(Finish("outline.pdf"));
  auto titles = [](const QJsonArray& nodes) {
    QStringList out;
    for (const auto& n : nodes) out << n.toObject()["title"].toString();
    return out.join(",");
  };
  const QJsonArray top = json["outlines"].toArray();
  EXPECT_EQ(titles(top), "A,G");
  const QJsonObject a = top[0].toObject();
  EXPECT_EQ(titles(a["kids"].toArray()), "B,D,F");
  const QJsonObject b = a["kids"].toArray()[0].toObject();
  EXPECT_EQ(titles(b["kids"].toArray()), "C c,H");
  const QJsonObject d = a["kids"].toArray()[1].toObject();
  const QJsonObject e =
      d["kids"].toArray()[0].toObject()["kids"].toArray()[0].toObject()["kids"].toArray()[0].toObject();
  EXPECT_EQ(e["title"].toString(), "E");
  // Every entry with children is closed: minus its descendants.
  const QJsonObject objects = Objects(json);
  EXPECT_EQ(Dict(objects, a["object"].toString())["/Count"].toInt(), -8);
  EXPECT_EQ(Dict(objects, b["object"].toString())["/Count"].toInt(), -2);
  EXPECT_FALSE(Dict(objects, top[1].toObject()["object"].toString()).contains("/Count"));
  const QJsonObject catalog =
      Dict(objects, Objects(json)["trailer"].toObject()["value"].toObject()["/Root"].toString());
  EXPECT_EQ(Dict(objects, catalog["/Outlines"].toString())["/Count"].toInt(), 10);
  // C points at its place: 100 points from the top.
  const QJsonArray cDest = b["kids"].toArray()[0].toObject()["dest"].toArray();
  ASSERT_EQ(cDest.size(), 5);
  EXPECT_EQ(cDest[3].toInt(), 692);
}

// Bookmark titles and link addresses are strings of the file: an encrypted
// file carries them encrypted, so a reader that decrypts gets them back.
TEST_F(NavigationTest, TitlesAndAddressesOfAnEncryptedFileDecrypt) {
  for (const TPxPDFSecurity security : {wpp40bit, wpp128bit}) {
    test::TestDevice sealed;
    sealed.CompressStreamMethod = wpCompressNone;
    sealed.Encryption = {wpEncryptFile, wpEnablePrinting};
    sealed.Security = security;
    sealed.StartDoc(612, 792, 0, 72);
    sealed.StartPage(612, 792, 72, 72, 0);
    sealed.AddOutline(sealed.NewOutlineNode("Sealed chapter"), 1, 0);
    sealed.AddLink(72, 72, 72, 18, "https://example.com/sealed", {});
    sealed.AddLink(72, 144, 72, 18, "GoToR://sealed.pdf#2", {});
    const std::string written = sealed.Finish();
    const QJsonObject json = Json(Save("sealed" + std::to_string(security) + ".pdf", written));
    EXPECT_EQ(written.find("Sealed chapter"), std::string::npos);
    EXPECT_EQ(written.find("example.com"), std::string::npos);
    EXPECT_EQ(json["outlines"].toArray()[0].toObject()["title"].toString(), "Sealed chapter");
    const std::vector<QJsonObject> annots = Annotations(json, 0);
    ASSERT_EQ(annots.size(), 2u);
    EXPECT_EQ(annots[0]["/A"].toObject()["/URI"].toString(), "u:https://example.com/sealed");
    EXPECT_EQ(annots[1]["/A"].toObject()["/F"].toString(), "u:sealed.pdf");
  }
}

TEST_F(NavigationTest, NestedBookmarksCount) {
  Start();
  Page();
  device.AddOutline(device.NewOutlineNode("A"), 1, 0);
  device.AddOutline(device.NewOutlineNode("B"), 4, 0);
  device.AddOutline(device.NewOutlineNode("C"), 4, 0);
  Finish("abc.pdf");
  EXPECT_NE(bytes.find("/Count -2"), std::string::npos);
  EXPECT_NE(bytes.find("/Count -1"), std::string::npos);
  EXPECT_NE(bytes.find("/Count 3\n"), std::string::npos);
  EXPECT_NE(bytes.find("/Outlines "), std::string::npos);
}

TEST_F(NavigationTest, NoOutlineWithoutNodes) {
  Start();
  Page();
  Finish("plain.pdf");
  EXPECT_EQ(bytes.find("/Outlines"), std::string::npos);
}

// The command records of a page canvas and the export component's link
// areas, at 96 dpi.
class NavigationCommandTest : public ::testing::Test, public test::PdfOracle {
 protected:
  NavigationCommandTest() {
    pdf.Device().FixIdentityForTests(test::kTestDocumentId, test::TestStartTime());
    pdf.CompressStreamMethod = wpCompressNone;
    pdf.OnError = [this](TPxCustomPDFExport&, int n, const std::string& text) {
      messages.push_back(std::to_string(n) + " " + text);
    };
  }
  void Begin(const std::string& name) {
    pdf.Filename = home.file(name).string();
    pdf.BeginDoc();
  }
  void Page() { pdf.StartPage(816, 1056, 96, 96, 0); }
  void Command(int code, const Rect& r, const std::string& text) { pdf.Comment(CommandRecord(code, r, Text(text))); }
  QJsonObject End() {
    pdf.EndPage();
    pdf.EndDoc();
    Check(pdf.Filename);
    return Json(pdf.Filename);
  }

  TPxPDFPrinter pdf;
  std::vector<std::string> messages;
};

TEST_F(NavigationCommandTest, LinksDestinationsAndBookmarks) {
  Begin("commands.pdf");
  Page();
  Command(502, {96, 192, 96, 192}, "Intro");
  Command(501, {96, 96, 192, 120}, "bookm-less target: intro");
  Command(2501, {72, 72, 144, 90}, "https://example.com/");
  Command(501, {96, 96, 192, 120}, "https://skipped.example.com/");
  Command(501, {96, 96, 192, 120}, "https://kept.example.com/");
  Command(503, {0, 0, 0, 0}, "Intro=Introduction");
  Command(504, {0, 0, 0, 0}, "Intro=Details");
  Command(504, {0, 0, 0, 0}, "deeper");
  Command(503, {0, 0, 0, 0}, "Intro=Deep");
  Command(505, {0, 0, 0, 0}, "Intro=Back up");
  Command(505, {0, 0, 0, 0}, "");
  Command(503, {0, 0, 0, 0}, "Summary");
  // Links of the program's blocks: "bookm://" names the destination.
  pdf.AddLinkRect("bookm://INTRO", {96, 288, 192, 312});
  pdf.AddLinkRect("https://block.example.com/", {96, 336, 192, 360});
  const QJsonObject json = End();

  const QJsonObject objects = Objects(json);
  const QString page = json["pages"].toArray()[0].toObject()["object"].toString();
  std::vector<QJsonObject> annots;
  for (const auto& ref : Dict(objects, page)["/Annots"].toArray()) annots.push_back(Dict(objects, ref.toString()));
  // The link areas come first: the page's records are played when it ends.
  ASSERT_EQ(annots.size(), 5u);
  // The destination is 96 pixels (72 points) from the left, 144 points
  // from the top.
  const QString intro = "[\"" + page + "\",\"/XYZ\",72,648,0]";
  auto compact = [](const QJsonValue& v) { return QString(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)); };
  // Links are written before the outline.
  EXPECT_EQ(messages, (std::vector<std::string>{"1 Bookmark \"bookm-less target: intro\" not found",
                                                "1 Bookmark \"UNKNOWN\" not found"}));
  EXPECT_EQ(compact(annots[0]["/Dest"]), intro);
  EXPECT_EQ(compact(annots[0]["/Rect"]), "[72,558,144,576]");
  EXPECT_EQ(annots[1]["/A"].toObject()["/URI"].toString(), "u:https://block.example.com/");
  EXPECT_FALSE(annots[2].contains("/Dest"));
  EXPECT_EQ(annots[3]["/A"].toObject()["/URI"].toString(), "u:https://example.com/");
  // 2501 takes its rectangle as it stands.
  EXPECT_EQ(compact(annots[3]["/Rect"]), "[72,702,144,720]");
  EXPECT_EQ(annots[4]["/A"].toObject()["/URI"].toString(), "u:https://kept.example.com/");
  EXPECT_EQ(compact(annots[4]["/Rect"]), "[72,702,144,720]");

  // Introduction > Details > Deep (one deferred level); Back up after
  // Details;
  // Summary (no name: "UNKNOWN", not found) after Introduction.
  const QJsonArray top = json["outlines"].toArray();
  ASSERT_EQ(top.size(), 2);
  EXPECT_EQ(top[0].toObject()["title"].toString(), "Introduction");
  EXPECT_EQ(compact(top[0].toObject()["dest"]), intro);
  const QJsonArray kids = top[0].toObject()["kids"].toArray();
  ASSERT_EQ(kids.size(), 2);
  EXPECT_EQ(kids[0].toObject()["title"].toString(), "Details");
  EXPECT_EQ(kids[1].toObject()["title"].toString(), "Back up");
  EXPECT_EQ(kids[0].toObject()["kids"].toArray()[0].toObject()["title"].toString(), "Deep");
  EXPECT_EQ(top[1].toObject()["title"].toString(), "Summary");
  EXPECT_TRUE(top[1].toObject()["dest"].isNull());
}

TEST_F(NavigationCommandTest, TextRecordsLinkToNamedDestinations) {
  Begin("textlink.pdf");
  Page();
  Command(502, {96, 480, 96, 480}, "Intro");
  pdf.Canvas().TextOut(96, 96, "bookm://Intro");
  const QJsonObject json = End();
  const QJsonObject objects = Objects(json);
  const QString page = json["pages"].toArray()[0].toObject()["object"].toString();
  const QJsonArray refs = Dict(objects, page)["/Annots"].toArray();
  ASSERT_EQ(refs.size(), 1);
  const QJsonArray dest = Dict(objects, refs[0].toString())["/Dest"].toArray();
  ASSERT_EQ(dest.size(), 5);
  EXPECT_EQ(dest[3].toInt(), 432);
  EXPECT_TRUE(messages.empty()) << messages.front();
  // Nothing of the text is drawn.
  EXPECT_EQ(RunCapture({"pdftotext", pdf.Filename, "-"}).value_or("?").find("Intro"), std::string::npos);
}

TEST_F(NavigationCommandTest, InvisibleTextStateAndFormObjects) {
  Begin("invisible.pdf");
  Page();
  Command(513, {0, 0, 0, 0}, "Hidden words (here)");
  Command(520, {0, 0, 0, 0}, "");
  Command(521, {0, 0, 0, 0}, "");
  Command(506, {0, 0, 0, 0}, "NoSuchForm");
  Command(603, {0, 0, 0, 0}, "Courier New");
  Command(604, {0, 0, 0, 0}, "");
  Command(607, {0, 0, 0, 0}, "238");
  const QJsonObject json = End();
  EXPECT_NE(RunCapture({"pdftotext", pdf.Filename, "-"}).value_or("?").find("Hidden words (here)"), std::string::npos);
  EXPECT_EQ(messages, std::vector<std::string>{"4 Metafile error form object \"NoSuchForm\" not found"});
  EXPECT_EQ(pdf.Device().FallbackFontName, "Courier New");
  EXPECT_EQ(pdf.Device().ExactPositioningOverride, 1);
  EXPECT_EQ(pdf.Device().ForcedCharset, 238);
}

TEST_F(NavigationTest, FormObjectDrawnByCommand) {
  Start();
  device.StartXForm("Logo", 100, 0, 72, 72, 50);
  device.FillRect(0, 0, 100, 50, RGB(255, 0, 0));
  device.EndPage();
  Page();
  device.TextCommand({0, 0, 10, 10}, 506, "Logo");
  const QJsonObject json = Json(Finish("xform.pdf"));
  EXPECT_NE(bytes.find("/Logo Do"), std::string::npos);
  EXPECT_TRUE(device.messages.empty());
}

// A mapping whose y axis points up passes the negated y of the record.
TEST_F(NavigationTest, CommandRectangleOfAYUpMapping) {
  Start();
  Page();
  test::EmfBuilder b;
  b.Add(test::kEmrSetMapMode, {MM_HIMETRIC});
  // One inch right and one inch down.
  b.Comment(CommandRecord(502, {2540, -2540, 2540, -2540}, Text("Here")));
  device.PlayMetafile(b.Finish(), 0, 0, 0, 0, false, 72, 72);
  device.AddLink(0, 0, 10, 10, "here", {});
  const QJsonObject json = Json(Finish("himetric.pdf"));
  const QJsonArray dest = Annotations(json, 0)[0]["/Dest"].toArray();
  ASSERT_EQ(dest.size(), 5);
  EXPECT_EQ(dest[2].toInt(), 72);
  EXPECT_EQ(dest[3].toInt(), 720);
}

}  // namespace
}  // namespace plenor
