// The tagged structure made by the tag commands: the structure tree, the
// marked content of the pages and the parent tree, read back with
// qpdf --json and pdfinfo.

#include <gtest/gtest.h>

#include <cstring>

#include "document_support.h"
#include "pdf_oracle.h"
#include "pdf_test_support.h"
#include "platform/gdi_core/gdi_types.h"

namespace plenor {
namespace {

using test::RunCapture;

constexpr std::int32_t kNoAttributes = 1, kArtifact = 4, kCreate = 8;

// A tag record: identifier, parent identifier, flags, four unused bytes,
// the name in 16 bytes and the attribute text.
std::vector<std::uint8_t> Tag(std::int32_t id, std::int32_t parent, std::int32_t flags, const std::string& name,
                              const std::string& attributes = {}) {
  std::vector<std::uint8_t> bytes(32);
  const std::int32_t head[3] = {id, parent, flags};
  std::memcpy(bytes.data(), head, 12);
  std::memcpy(bytes.data() + 16, name.data(), std::min<std::size_t>(name.size(), 16));
  bytes.insert(bytes.end(), attributes.begin(), attributes.end());
  return bytes;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class StructureTest : public ::testing::Test, public test::PdfOracle {
 protected:
  StructureTest() {
    device.CompressStreamMethod = wpCompressNone;
    device.StartDoc(612, 792, 0, 72);
  }
  void Page() {
    if (device.PageStarted()) device.EndPage();
    device.StartPage(612, 792, 72, 72, 0);
  }
  void Data(int code, const std::vector<std::uint8_t>& data = {}) { device.DataCommand({}, code, data); }
  void Box() { device.FillRect(10, 10, 50, 20, RGB(0, 0, 255)); }
  std::string Finish(const std::string& name) {
    bytes = device.Finish();
    path = Save(name, bytes);
    json = Json(path);
    objects = Objects(json);
    return path;
  }
  QJsonObject Root() {
    const QJsonObject catalog = Dict(objects, objects["trailer"].toObject()["value"].toObject()["/Root"].toString());
    return Dict(objects, catalog["/StructTreeRoot"].toString());
  }
  QJsonObject Kid(const QJsonObject& element, int n) { return Dict(objects, element["/K"].toArray()[n].toString()); }
  QString PageRef(int n) { return json["pages"].toArray()[n].toObject()["object"].toString(); }

  test::TestDevice device;
  std::string bytes, path;
  QJsonObject json, objects;
};

TEST_F(StructureTest, NoTagsNoStructure) {
  Page();
  Box();
  Finish("plain.pdf");
  EXPECT_EQ(bytes.find("/MarkInfo"), std::string::npos);
  EXPECT_EQ(bytes.find("/StructTreeRoot"), std::string::npos);
  EXPECT_EQ(bytes.find("/StructParents"), std::string::npos);
  EXPECT_NE(RunCapture({"pdfinfo", path}).value_or("").find("Tagged:          no"), std::string::npos);
}

// Marked content begun or ended while a path bracket is open goes before
// the bracket's path: no other operator may stand inside a path.
TEST_F(StructureTest, MarkedContentInAPathBracketStandsBeforeThePath) {
  Page();
  Data(3013, Tag(1, 0, 0, "P"));
  device.BeginPath(3);
  device.Rectangle({10, 10, 60, 40});
  Data(3014, Tag(1, 0, 0, "P"));
  Data(3015);
  device.EndPath();
  device.StrokeFillPath(true, false);
  Finish("bracket.pdf");
  const std::size_t bdc = bytes.find("BDC");
  ASSERT_NE(bdc, std::string::npos);
  const std::size_t start = bytes.rfind("stream", bdc) + 6;
  const std::string content = bytes.substr(start, bytes.find("endstream", bdc) - start);
  EXPECT_TRUE(test::PathsInOrder(content)) << content;
  const std::size_t path = content.find(" re");
  ASSERT_NE(path, std::string::npos) << content;
  EXPECT_LT(content.find("BDC"), path) << content;
  EXPECT_LT(content.find("EMC"), path) << content;
}

TEST_F(StructureTest, ElementsMarkedContentAndParentTree) {
  Page();
  // A heading with its content in two sequences; a paragraph that goes on
  // to the next page; an element that never gets content.
  Data(3013, Tag(1, 0, 0, "H1", "T=a\\;b;;Alt=x;"));
  Data(3014, Tag(1, 0, 0, "H1"));
  Box();
  Data(3015);
  Data(3014, Tag(1, 0, 0, "H1"));
  Box();
  Data(3015);
  Data(3015);  // one too many: no EMC
  Data(3013, Tag(2, 0, kNoAttributes, "P", "T=ignored"));
  Data(3014, Tag(2, 0, 0, "P"));
  Box();
  Data(3015);
  Data(3013, Tag(3, 0, 0, "Figure"));
  // An artifact without an element.
  Data(3014, Tag(0, 0, kArtifact, "Pagination"));
  Box();
  Data(3015);
  Page();
  Data(3014, Tag(2, 0, 0, "P"));
  Box();
  // Left open: closed when the page ends.
  Finish("tagged.pdf");
  EXPECT_TRUE(device.messages.empty()) << device.messages.front();

  EXPECT_NE(RunCapture({"pdfinfo", path}).value_or("").find("Tagged:          yes"), std::string::npos);
  EXPECT_EQ(Count(bytes, "BDC"), 5);
  EXPECT_EQ(Count(bytes, "EMC"), 5);
  EXPECT_EQ(Count(bytes, "/H1<</MCID 0>>BDC"), 2);
  EXPECT_EQ(Count(bytes, "/P<</MCID 1>>BDC"), 1);
  EXPECT_EQ(Count(bytes, "/P<</MCID 0>>BDC"), 1);
  EXPECT_EQ(Count(bytes, "/Artifact<</Type/Pagination>>BDC"), 1);

  const QJsonObject root = Root();
  EXPECT_EQ(root["/Type"].toString(), "/StructTreeRoot");
  EXPECT_EQ(root["/ParentTreeNextKey"].toInt(), 2);
  const QJsonObject document = Kid(root, 0);
  EXPECT_EQ(document["/S"].toString(), "/NonStruct");
  const QJsonObject h1 = Kid(document, 0), p = Kid(document, 1), figure = Kid(document, 2);
  EXPECT_EQ(h1["/S"].toString(), "/H1");
  EXPECT_EQ(h1["/T"].toString(), "u:a\\;b");
  EXPECT_EQ(h1["/Alt"].toString(), "u:x");
  EXPECT_EQ(h1["/K"].toInt(-1), 0);
  EXPECT_EQ(h1["/Pg"].toString(), PageRef(0));
  EXPECT_FALSE(p.contains("/T"));
  // Its second sequence is on the next page: a marked-content reference.
  const QJsonArray pk = p["/K"].toArray();
  ASSERT_EQ(pk.size(), 2);
  EXPECT_EQ(pk[0].toInt(), 1);
  EXPECT_EQ(pk[1].toObject()["/Type"].toString(), "/MCR");
  EXPECT_EQ(pk[1].toObject()["/Pg"].toString(), PageRef(1));
  EXPECT_EQ(pk[1].toObject()["/MCID"].toInt(), 0);
  // No content: no /K at all.
  EXPECT_EQ(figure["/S"].toString(), "/Figure");
  EXPECT_FALSE(figure.contains("/K"));

  // The parent tree maps each page's MCIDs to the elements.
  const QJsonArray nums = Dict(objects, root["/ParentTree"].toString())["/Nums"].toArray();
  ASSERT_EQ(nums.size(), 4);
  const QJsonArray first = objects["obj:" + nums[1].toString()].toObject()["value"].toArray();
  const QJsonArray second = objects["obj:" + nums[3].toString()].toObject()["value"].toArray();
  ASSERT_EQ(first.size(), 2);
  EXPECT_EQ(first[0].toString(), document["/K"].toArray()[0].toString());
  EXPECT_EQ(first[1].toString(), document["/K"].toArray()[1].toString());
  ASSERT_EQ(second.size(), 1);
  EXPECT_EQ(second[0].toString(), document["/K"].toArray()[1].toString());
  EXPECT_EQ(Dict(objects, PageRef(0))["/StructParents"].toInt(-1), 0);
  EXPECT_EQ(Dict(objects, PageRef(1))["/StructParents"].toInt(-1), 1);
}

TEST_F(StructureTest, ChildTagsLayoutsAndArtifacts) {
  Page();
  device.TextCommand({7, 0, 0, 0}, 2002, "Quote=BlockQuote#/Placement/Block");
  device.TextCommand({8, 0, 0, 0}, 2002, "Unused=/TextAlign/Center");
  device.TextCommand({9, 0, 0, 0}, 2002, "Quote=P#/Ignored true");  // defined already
  Data(3013, Tag(1, 0, 0, "Sect"));
  // A child of the open section gets its own MCID on the page.
  Data(3013, Tag(2, 1, 0, "Span"));
  Data(3014, Tag(2, 0, 0, "Span", "/StyNo 7"));
  Box();
  Data(3015);
  // Made on demand (bit 3), as an artifact (bit 2); a second open with
  // bit 3 makes nothing.
  Data(3014, Tag(5, 0, kCreate | kArtifact, "Layout"));
  Data(3015);
  Data(3013, Tag(5, 0, kCreate, "Other"));
  // A record too short for its head.
  Data(3014, std::vector<std::uint8_t>(20));
  Finish("layout.pdf");
  EXPECT_EQ(device.messages,
            std::vector<std::string>{"4 Metafile error tag record of 20 bytes, shorter than its head of 32 bytes"});
  const QJsonObject root = Root();
  const QJsonObject classMap = Dict(objects, root["/ClassMap"].toString());
  ASSERT_EQ(classMap.size(), 1);
  EXPECT_EQ(Dict(objects, classMap["/Quote"].toString())["/O"].toString(), "/Layout");
  EXPECT_EQ(Dict(objects, classMap["/Quote"].toString())["/Placement"].toString(), "/Block");
  EXPECT_EQ(Dict(objects, root["/RoleMap"].toString())["/Quote"].toString(), "/BlockQuote");
  const QJsonObject document = Kid(root, 0);
  const QJsonArray kids = document["/K"].toArray();
  ASSERT_EQ(kids.size(), 2);
  const QJsonObject sect = Dict(objects, kids[0].toString()), artifact = Dict(objects, kids[1].toString());
  EXPECT_EQ(artifact["/S"].toString(), "/Artifact");
  EXPECT_EQ(artifact["/K"].toInt(-1), 1);
  const QJsonObject span = Kid(sect, 0);
  EXPECT_EQ(span["/S"].toString(), "/Span");
  EXPECT_EQ(span["/C"].toString(), "/Quote");
  EXPECT_EQ(span["/K"].toInt(-1), 0);
  EXPECT_EQ(span["/Pg"].toString(), PageRef(0));
  EXPECT_EQ(sect["/Pg"].toString(), PageRef(0));
  EXPECT_NE(bytes.find("/Span<</MCID 0>>BDC"), std::string::npos);
  EXPECT_NE(bytes.find("/Artifact<</Type/Layout/MCID 1>>BDC"), std::string::npos);
}

// The attributes of a layout element arrive as PDF text in a comment
// record: entries in PDF syntax stay as they are, anything that would end
// the element's dictionary or reach other objects is written as a string.
TEST_F(StructureTest, LayoutAttributesKeepTheElementWhole) {
  struct Case {
    std::string attributes;
    std::string written;  // empty: as given
    QString key, value;   // an entry qpdf reads in the element
  };
  const Case cases[] = {
      {"/Placement/Block/SpaceBefore 12.5/BBox [0 0 10.5 -20]/Checked true", {}, "/SpaceBefore", "12.5"},
      {"/Lang (en-GB (x\\051\\\\\\))) /Hex <656E>/Name /A#20B/Mark null", {}, "/Name", "/A B"},
      {"/Placement/Block >> endobj 1 0 obj << /Type/Catalog", "/Placement/Block /Type/Catalog", "/Placement", "/Block"},
      {"/BBox [0 0 10 10", "/BBox [0 0 10 10]", "/Placement", ""},
      {"/Color 1 0 R] /Open (not closed", "/Color 1 /Open (not closed)", "/Placement", ""},
      {"/A 1 % the rest\n/B 2", "/A 1\n/B 2", "/B", "2"},
  };
  for (std::size_t n = 0; n < std::size(cases); ++n) {
    const Case& c = cases[n];
    test::TestDevice d;
    d.CompressStreamMethod = wpCompressNone;
    d.StartDoc(612, 792, 0, 72);
    d.StartPage(612, 792, 72, 72, 0);
    d.TextCommand({7, 0, 0, 0}, 2002, "Style=P#" + c.attributes);
    d.DataCommand({}, 3014, Tag(1, 0, kCreate, "P", "/StyNo 7"));
    d.FillRect(10, 10, 50, 20, RGB(0, 0, 255));
    d.DataCommand({}, 3015, {});
    const std::string pdf = d.Finish();
    const std::string file = Save("layout" + std::to_string(n) + ".pdf", pdf);
    const std::string written = c.written.empty() ? c.attributes : c.written;
    EXPECT_NE(pdf.find("/O/Layout" + written + "\r\n>>"), std::string::npos) << n;
    const QJsonObject all = Objects(Json(file));
    const QJsonObject catalog = Dict(all, all["trailer"].toObject()["value"].toObject()["/Root"].toString());
    const QJsonObject root = Dict(all, catalog["/StructTreeRoot"].toString());
    const QJsonObject layout = Dict(all, Dict(all, root["/ClassMap"].toString())["/Style"].toString());
    EXPECT_EQ(layout["/O"].toString(), "/Layout") << n;
    if (!c.value.isEmpty()) {
      EXPECT_EQ(layout[c.key].toVariant().toString(), c.value) << n;
    }
    EXPECT_EQ(catalog["/Type"].toString(), "/Catalog") << n;
  }
  // Strings of an encrypted file are encrypted with the element's key:
  // qpdf decrypts them back.
  test::TestDevice d;
  d.Encryption = {wpEncryptFile};
  d.StartDoc(612, 792, 0, 72);
  d.StartPage(612, 792, 72, 72, 0);
  d.TextCommand({7, 0, 0, 0}, 2002, "Style=P#/Lang (en\\)) /Alt <4869>");
  d.DataCommand({}, 3014, Tag(1, 0, kCreate, "P", "/StyNo 7"));
  d.DataCommand({}, 3015, {});
  const std::string file = Save("layout_encrypted.pdf", d.Finish());
  const QJsonObject all = Objects(Json(file));
  const QJsonObject catalog = Dict(all, all["trailer"].toObject()["value"].toObject()["/Root"].toString());
  const QJsonObject root = Dict(all, catalog["/StructTreeRoot"].toString());
  const QJsonObject layout = Dict(all, Dict(all, root["/ClassMap"].toString())["/Style"].toString());
  EXPECT_EQ(layout["/Lang"].toString(), "u:en)");
  EXPECT_EQ(layout["/Alt"].toString(), "u:Hi");
}

}  // namespace
}  // namespace plenor
