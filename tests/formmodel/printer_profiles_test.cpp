// Printer profiles byte for byte, their checks on untrusted lengths, the
// choice of printer by name and the transfer between a printer property
// block and the printer settings object. Runs with no print scheduler: the
// built-in printer "PDF File" is all there is. Older-format record helpers
// too.

#include "formmodel/printer_profiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "formmodel/hidden_property_blocks.h"
#include "formmodel/old_fom_records.h"
#include "foundation/event_log_utils.h"
#include "foundation/printer_mgr.h"
#include "platform/codepage/codepage.h"
#include "platform/printers/no_scheduler.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/streams.h"
#include "support/syslog_catcher.h"
#include "support/temp_home.h"

namespace plenor::test {
namespace {

std::string Int32Bytes(int32_t v) {
  std::string b(4, '\0');
  for (int i = 0; i < 4; ++i) b[size_t(i)] = char(uint32_t(v) >> (8 * i));
  return b;
}

std::string BinaryBytes(const TPlDgmPersistant& block) {
  return std::string(reinterpret_cast<const char*>(block.Binary().Memory()), size_t(block.Binary().Size()));
}

class PrinterProfilesTest : public TempHomeTest {
 protected:
  void SetUp() override { ReloadPrinterSettings(); }
  std::string Path(const std::string& name) const { return home.file(name).string(); }
  NoScheduler noScheduler{home.file("no-scheduler.sock")};

  // A block with every profile value set to something other than its default.
  static void Fill(TPlDgmPersistant& block, const std::string& driver) {
    const std::pair<const char*, int> values[] = {
        {"Copies", 3},         {"BinLocation", 259}, {"PaperSize", 256}, {"Orientation", 1}, {"PaperWidth", 2159},
        {"PaperLength", 3556}, {"Duplex", 2},        {"PpiX", 600},      {"PpiY", 1200},     {"Collate", 1},
        {"Color", 2},          {"PrintQuality", -4}, {"MediaType", 257}};
    block.SetValue("Name", "\\\\server\\Office Laser");
    for (const auto& [name, value] : values) block.SetValue(name, value);
    block.SetValue("TextOnly", true);
    block.SetValue("AlwaysUpdate", true);
    block.Binary().SetSize(0);
    block.Binary().SetPosition(0);
    block.Binary().WriteBuffer(driver.data(), int64_t(driver.size()));
  }
};

// --- profiles ---

TEST_F(PrinterProfilesTest, SavedProfileHasTheHeaderByteForByteAndLoadsBack) {
  std::string driver(700, '\0');
  for (size_t i = 0; i < driver.size(); ++i) driver[i] = char(i * 7);
  TPlDgmPersistant block;
  Fill(block, driver);
  ASSERT_TRUE(SavePrinterProfile(Path("office.ppf"), block));

  const std::string bytes = ReadFile(home.file("office.ppf"));
  ASSERT_EQ(bytes.size(), 580u + driver.size());
  std::string header(580, '\0');
  header.replace(0, 4, Int32Bytes(1));
  const std::string name = "\\\\server\\Office Laser";
  header[260] = char(name.size());
  header.replace(261, name.size(), name);
  const std::pair<int, int32_t> ints[] = {{516, 3},    {524, 259}, {532, 2159}, {536, 3556}, {540, 2},   {544, 600},
                                          {548, 1200}, {556, 1},   {560, 2},    {564, -4},   {568, 257}, {576, 700}};
  for (const auto& [offset, value] : ints) header.replace(size_t(offset), 4, Int32Bytes(value));
  header[520] = 1;                                     // TextOnly
  header.replace(528, 2, std::string("\x00\x01", 2));  // PaperSize 256, 16 bits
  header[530] = 1;                                     // Orientation
  header[552] = 1;                                     // AlwaysUpdate
  EXPECT_EQ(bytes.substr(0, 580), header);
  EXPECT_EQ(bytes.substr(580), driver);

  TPlDgmPersistant loaded;
  loaded.SetValue("Stale", "gone");
  ASSERT_TRUE(LoadPrinterProfile(Path("office.ppf"), loaded));
  EXPECT_FALSE(loaded.HasValue("Stale"));
  for (const char* n :
       {"Name", "Copies", "TextOnly", "BinLocation", "PaperSize", "Orientation", "PaperWidth", "PaperLength", "Duplex",
        "PpiX", "PpiY", "AlwaysUpdate", "Collate", "Color", "PrintQuality", "MediaType"})
    EXPECT_EQ(loaded.GetValue(n).AsString(), block.GetValue(n).AsString()) << n;
  EXPECT_EQ(BinaryBytes(loaded), driver);

  // Saving again replaces the profile whole.
  TPlDgmPersistant small;
  small.SetValue("Name", "Small");
  ASSERT_TRUE(SavePrinterProfile(Path("office.ppf"), small));
  EXPECT_EQ(ReadFile(home.file("office.ppf")).size(), 580u);
  EXPECT_FALSE(SavePrinterProfile(Path("no/such/folder/x.ppf"), small));
}

TEST_F(PrinterProfilesTest, DriverDataLengthIsCheckedAgainstTheFile) {
  TPlDgmPersistant block;
  Fill(block, std::string(100, 'd'));
  ASSERT_TRUE(SavePrinterProfile(Path("good.ppf"), block));
  const std::string good = ReadFile(home.file("good.ppf"));
  SyslogCatcher log(Path("log.sock"));
  ASSERT_TRUE(OpenEventLog(""));
  for (int32_t length : {-1, 101, INT32_MAX, INT32_MIN}) {
    SCOPED_TRACE(length);
    std::string bad = good;
    bad.replace(576, 4, Int32Bytes(length));
    WriteFileAtomic(Path("bad.ppf"), bad);
    TPlDgmPersistant target;
    target.SetValue("Name", "Kept");
    EXPECT_FALSE(LoadPrinterProfile(Path("bad.ppf"), target));
    EXPECT_EQ(target.DataList().Text(), "Name=Kept\r\n");
    EXPECT_EQ(target.Binary().Size(), 0);
    const std::string entry = log.Receive();
    EXPECT_NE(entry.find(Path("bad.ppf")), std::string::npos) << entry;
  }
  CloseEventLog();
  // Less data than the file holds is fine: the rest is not driver data.
  std::string longer = good + "extra";
  WriteFileAtomic(Path("longer.ppf"), longer);
  TPlDgmPersistant target;
  EXPECT_TRUE(LoadPrinterProfile(Path("longer.ppf"), target));
  EXPECT_EQ(BinaryBytes(target), std::string(100, 'd'));
}

TEST_F(PrinterProfilesTest, ShortOrMissingProfiles) {
  // A header cut after BinLocation: the fields after it read as zero.
  std::string header(528, '\0');
  header[260] = 3;
  header.replace(261, 3, "Abc");
  header.replace(516, 4, Int32Bytes(0));  // Copies 0 reads as 1
  header.replace(524, 4, Int32Bytes(15));
  WriteFileAtomic(Path("short.ppf"), header);
  TPlDgmPersistant block;
  ASSERT_TRUE(LoadPrinterProfile(Path("short.ppf"), block));
  EXPECT_EQ(block.GetValue("Name").AsString(), "Abc");
  EXPECT_EQ(block.GetValue("Copies").AsInteger(), 1);
  EXPECT_EQ(block.GetValue("BinLocation").AsInteger(), 15);
  EXPECT_EQ(block.GetValue("PaperSize").AsInteger(), 0);
  EXPECT_EQ(block.GetValue("MediaType").AsInteger(), 0);
  EXPECT_EQ(block.GetValue("AlwaysUpdate").AsString(), "False");
  EXPECT_EQ(block.Binary().Size(), 0);
  // An empty file is a profile of zeros; a missing one is none.
  WriteFileAtomic(Path("empty.ppf"), "");
  EXPECT_TRUE(LoadPrinterProfile(Path("empty.ppf"), block));
  EXPECT_EQ(block.GetValue("Name").AsString(), "");
  TPlDgmPersistant untouched;
  untouched.SetValue("Name", "Kept");
  EXPECT_FALSE(LoadPrinterProfile(Path("missing.ppf"), untouched));
  EXPECT_EQ(untouched.GetValue("Name").AsString(), "Kept");
}

// --- printers ---

TEST_F(PrinterProfilesTest, PrinterIsFoundByTheEndOfItsName) {
  const std::vector<std::string> printers = {"HP55", "\\\\server\\HP5", "Office", "hp5"};
  struct Row {
    const char* name;
    int index;
  } rows[] = {{"HP5", 1},    {"hp5", 1}, {"HP55", 0}, {"\\\\server\\HP5", 1},
              {"office", 2}, {"P5", 1},  {"HP", -1},  {"Laser", -1}};
  for (const Row& r : rows) EXPECT_EQ(FindPrinterEndingWith(printers, r.name), r.index) << r.name;
  EXPECT_EQ(FindPrinterEndingWith({}, "HP5"), -1);
}

TEST_F(PrinterProfilesTest, SelectPrinterByNameFallsBackToTheDefault) {
  EXPECT_EQ(SelectPrinterByName("pdf file"), "pdf file");
  EXPECT_EQ(PrinterSettings().DeviceName(), kPdfFilePrinter);
  EXPECT_EQ(SelectPrinterByName("No Such Printer"), "");
  EXPECT_EQ(Printer().PrinterIndex(), 0);
  EXPECT_EQ(PrinterSettings().DeviceName(), kPdfFilePrinter);
}

TEST_F(PrinterProfilesTest, StoreAndApplyPrinterProperties) {
  EXPECT_THROW(StorePrinterProperties(nullptr, false), Exception);

  // A block without AlwaysUpdate gains False; TextOnly stays as it was.
  TPlDgmPersistant block;
  block.SetValue("TextOnly", true);
  StorePrinterProperties(&block, false);
  EXPECT_EQ(block.GetValue("AlwaysUpdate").AsString(), "False");
  EXPECT_EQ(block.GetValue("TextOnly").AsString(), "True");
  EXPECT_EQ(block.GetValue("Name").AsString(), kPdfFilePrinter);
  EXPECT_EQ(block.GetValue("PpiX").AsInteger(), 600);
  EXPECT_EQ(block.GetValue("PaperSize").AsInteger(), 9);
  EXPECT_EQ(block.Binary().Size(), int64_t(kDriverRecordSize));
  block.SetValue("AlwaysUpdate", true);
  StorePrinterProperties(&block, true);
  EXPECT_EQ(block.GetValue("Name").AsString(), "");
  EXPECT_EQ(block.GetValue("AlwaysUpdate").AsString(), "True");

  // Applied: the values reach the printer's device mode.
  block.SetValue("Copies", 4);
  block.SetValue("Orientation", 1);
  ApplyPrinterProperties(block);
  EXPECT_EQ(PrinterSettings().Copies(), 4);
  EXPECT_TRUE(PrinterSettings().Landscape());
  std::string device, driver, port;
  TDevModeHandle handle;
  Printer().GetPrinter(device, driver, port, handle);
  EXPECT_EQ(handle->Copies(), 4);
  EXPECT_EQ(handle->Orientation(), DMORIENT_LANDSCAPE);

  // Driver data of another size is not taken.
  TMemoryStream before;
  PrinterSettings().SaveDriverData(before);
  Fill(block, "short driver data");
  ApplyPrinterProperties(block);
  TMemoryStream after;
  PrinterSettings().SaveDriverData(after);
  EXPECT_EQ(after.Size(), before.Size());
}

// --- older-format records ---

TEST_F(PrinterProfilesTest, OldFormRecordsAreReadAndWrittenInPlace) {
  const std::string fixture = std::string(PLENOR_TEST_SOURCE_DIR) + "/fixtures/oldfom/v30.fom";
  const std::string form = ReadFile(fixture);
  const std::string path = Path("copy.fom");
  WriteFileAtomic(path, form);
  TOldFomRecord r2;
  ReadOldFomHeader(AnsiToWide(path), 2, r2);
  EXPECT_EQ(r2.Bytes().size(), 576u);
  r2.SetChars(0, 101, "Relinked.fom");
  WriteOldFomRecord(AnsiToWide(path), r2, 2);
  const std::string written = ReadFile(home.file("copy.fom"));
  ASSERT_EQ(written.size(), form.size());
  EXPECT_EQ(written.substr(576, 12), "Relinked.fom");
  EXPECT_EQ(written.substr(0, 576), form.substr(0, 576));
  EXPECT_EQ(written.substr(1152), form.substr(1152));
  TOldFomRecord again;
  ReadOldFomHeader(AnsiToWide(path), 2, again);
  EXPECT_EQ(again.Chars(0, 101), "Relinked.fom");

  WriteFileAtomic(Path("short.fom"), std::string(700, 'x'));
  try {
    ReadOldFomHeader(AnsiToWide(Path("short.fom")), 2, again);
    ADD_FAILURE() << "no error";
  } catch (const EFileError& e) {
    EXPECT_EQ(e.Text(), "Read form header error: " + Path("short.fom"));
  }
  EXPECT_THROW(WriteOldFomRecord(AnsiToWide(Path("short.fom")), r2, 5), EFileError);
  EXPECT_EQ(ReadFile(home.file("short.fom")).size(), 700u);
}

}  // namespace
}  // namespace plenor::test
