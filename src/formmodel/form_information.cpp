#include "formmodel/form_information.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>
#include <vector>

#include "formmodel/designer_canvas.h"
#include "formmodel/form_blocks.h"
#include "formmodel/form_file.h"
#include "formmodel/hidden_property_blocks.h"
#include "formmodel/old_fom_records.h"
#include "formmodel/partial_form_readers.h"
#include "formmodel/text_layer.h"
#include "foundation/app_data_module.h"
#include "foundation/language.h"
#include "foundation/plenor_global.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/paths.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"

namespace plenor {

namespace {

constexpr const char* kLineEnd = "\r\n";

// The special-field kinds an information text lists, in the order of the
// current format's list.
struct TKindName {
  int kind;
  const char* name;
};
constexpr TKindName kListedKinds[] = {
    {9899, "FormKey"},        {9999, "CompanyLookup"}, {9901, "FaxName"},  {9902, "FaxNumber"},
    {9802, "E-Mail From"},    {9801, "E-Mail To"},     {9903, "Subject"},  {9904, "Notes"},
    {9750, "PrinterProfile"}, {9751, "PrinterCopies"}, {9700, "Archive1"}, {9701, "Archive2"},
    {9702, "Archive3"},       {9910, "Break1"},        {9911, "Break2"},   {9912, "Break3"},
};

const char* KindName(int kind) {
  for (const TKindName& k : kListedKinds)
    if (k.kind == kind) return k.name;
  return nullptr;
}

std::string ValueLine(const std::string& name, const std::string& value) {
  return Format("%s: %s", {name, value}) + kLineEnd;
}
std::string Heading(const std::string& text) { return text + kLineEnd; }
const char* BoolText(bool value) { return value ? "True" : "False"; }

// Values of a form's property blocks: a text that is missing is empty, a
// damaged number counts as 0 (False).
std::string TextOf(const TPlDgmPersistant& block, const char* name) {
  return block.HasValue(name) ? block.GetValue(name).AsString() : std::string();
}
int IntOf(const TPlDgmPersistant& block, const char* name) { return StrToIntDef(block.GetValue(name).AsString(), 0); }
bool BoolOf(const TPlDgmPersistant& block, const char* name) {
  try {
    return block.GetValue(name).AsBoolean();
  } catch (const std::exception&) {
    return false;
  }
}

std::string PrintMethodText(int method) {
  if (method == 0) return "Print-To";
  if (method == 1 || method == 2) return "Send-To";
  return "";
}
const char* LinkModeText(int mode) {
  switch (mode) {
    case 0: return "Normal";
    case 1: return "Advance Page";
    case 2: return "Collate";
    default: return nullptr;
  }
}

// The audit messages in the user-interface language.
std::string AuditText(std::string_view key) {
  static const TLanguageDispatcher english;
  const TLanguageDispatcher& dispatcher = DModRegistration() ? DModRegistration()->LgDsMain : english;
  const TLanguageTexts texts(
      dispatcher, {{"IDS_200", {"Nothing to Audit!"}},
                   {"IDS_201", {"*** Found Circular Link ***"}},
                   {"IDS_202", {"Circular Link is found, therefore, Link Audit will not be able to determine the "}},
                   {"IDS_203", {"first form in the link chain."}},
                   {"IDS_204", {"Circular Link is allowed and is not considered as an error if the Link Mode is set"}},
                   {"IDS_205", {"to \"Collate\" or \"Advance Page\"."}},
                   {"IDS_206", {"*** Form Link Information ***"}}});
  return texts.Text(key);
}

std::string UpperFileName(const std::string& name) {
  return AnsiUpperCase(ExtractFileName(NormalizeWindowsPath(name)));
}

// Whether the ";"-ended list holds the whole name.
bool Listed(const std::string& list, const std::string& name) {
  return (";" + list).find(";" + name + ";") != std::string::npos;
}

// The ".fom" files of the form folder (extension in any case), in byte
// order of their names so that every walk over the folder meets them alike.
std::vector<std::string> FormFiles() {
  std::vector<std::string> files;
  const std::string folder = EssentialPaths().FormPath;
  std::error_code error;
  for (std::filesystem::directory_iterator it(FsPath(folder), error), end; !error && it != end; it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    const std::string name = AnsiFileName(it->path().filename());
    if (SameText(ExtractFileExt(name), ".fom")) files.push_back(folder + name);
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string OldFormInformation(const std::string& fileName, std::string& link) {
  std::string text = ValueLine("Form Name", fileName);
  TFileStream file(fileName, fmOpenRead | fmShareDenyNone);
  TOldFomReader reader(file, fileName);
  TOldFomRecord r1, record;
  reader.ReadRecord(r1, true);
  const int version = reader.Version = r1.Byte(360);
  text += ValueLine("FormVersion", IntToStr(version));
  const std::string method = PrintMethodText(r1.Byte(368));
  text += ValueLine("Print Method", method);

  reader.ReadRecord(record, true);
  if (const char* mode = LinkModeText(record.Byte(101))) text += ValueLine("Link Mode", mode);
  link = record.Chars(0, 101);
  text += ValueLine("Link to Form", link);
  if (method == "Send-To") text += ValueLine("Send-To Device", record.Chars(525, 31));

  // The records are walked as the converter reads them, so that the object
  // records below are read from their own places.
  if (version >= 12) {
    reader.ReadRecord(record, true);
    if (method == "Print-To") text += ValueLine("Print-To Device", OldFomPrinterName(record));
    text += ValueLine("PageProcess", record.Chars(449, 101));
    text += ValueLine("AlwaysUpdate", BoolText(record.Bool(292)));
  }
  if (version >= 28) {
    reader.ReadRecord(record, true);
    if (version >= 30) reader.SkipData(record.Int32(20));
  }
  if (version >= 39) {
    reader.ReadRecord(record, true);
    if (method == "Send-To") {
      text += Heading("Attachment Info:");
      text += ValueLine("   FileExtension", record.Chars(0, 5));
      text += ValueLine("   DPI", IntToStr(record.Int32(8)));
    }
    if (version >= 40 && record.Chars(0, 8) == "PDF") reader.SkipData(record.Int32(424));
  }

  text += Heading("Used Special Fields:");
  std::vector<int> listed;
  while (reader.ReadRecord(record, false)) {
    const TOldFomRecord object = UpgradeOldObjectRecord(version, record);
    const int type = object.Int32(0);
    const int kind = object.Int32(20);
    const char* name = KindName(kind);
    if ((type == 1 || type == 5) && name && std::find(listed.begin(), listed.end(), kind) == listed.end()) {
      listed.push_back(kind);
      text += Heading(std::string("   ") + name);
    }
    reader.SkipFollowing(OldFomFollowingData(version, object));
  }
  return text + kLineEnd;
}

std::string CurrentFormInformation(const std::string& fileName, std::string& link) {
  TComponent form;
  auto* designer = form.CreateComponent<TPlDiagStreamDesigner>();
  auto* textLayer = form.CreateComponent<TPlDiagStreamTextLayer>();
  LoadFomFile(designer, textLayer, AnsiToWide(fileName));

  std::string text = ValueLine("Form Name", fileName);
  text += ValueLine("FormVersion", "(Version 12 Format)");
  if (const TPlDgmPersistant* properties = designer->FormProperties()) {
    const TPlDgmPersistant* printer = designer->PrinterProperties();
    const TPlDgmPersistant* attachment = designer->AttachmentProperties();
    const std::string method = PrintMethodText(IntOf(*properties, "PrintMethod"));
    text += ValueLine("Print Method", method);
    if (const char* mode = LinkModeText(IntOf(*properties, "LinkMode"))) text += ValueLine("Link Mode", mode);
    link = TextOf(*properties, "LinkFormName");
    text += ValueLine("Link to Form", link);
    if (method == "Send-To") text += ValueLine("Send-To Device", TextOf(*properties, "SendToDevice"));
    if (method == "Print-To" && printer) text += ValueLine("Print-To Device", TextOf(*printer, "Name"));
    text += ValueLine("PageProcess", TextOf(*properties, "PageProcessScript"));
    if (printer) text += ValueLine("AlwaysUpdate", BoolText(BoolOf(*printer, "AlwaysUpdate")));
    if (method == "Send-To") {
      text += Heading("Attachment Info:");
      text += ValueLine("   FileExtension", attachment ? TextOf(*attachment, "FileExt") : "");
      text += ValueLine("   DPI", attachment ? attachment->GetValue("DPI").AsString() : "0");
    }
    text += Heading("Used Special Fields:");
    // Special fields are known by their kind, whatever their names.
    for (const TKindName& k : kListedKinds) {
      for (int i = 0; i < designer->DControlCount(); ++i) {
        const auto* field = dynamic_cast<const TPlDgmCustomSpecialField*>(designer->DControls(i));
        if (field && field->Tag() == k.kind) {
          text += Heading(std::string("   ") + k.name);
          break;
        }
      }
    }
  }
  return text + kLineEnd;
}

}  // namespace

std::string GlobalSettingsText() {
  const TPlenorEssentialPaths& paths = EssentialPaths();
  const TGlobalSettings& settings = GlobalSettings();
  std::string text = Heading("*** Plenor Global Settings ***") + kLineEnd;
  text += ValueLine("SpoolerPath", paths.MonitorPath);
  text += ValueLine("FormPath", paths.FormPath);
  text += ValueLine("BackupPath", paths.BackupPath);
  text += ValueLine("ImagePath", paths.ImagePath);
  text += ValueLine("TextFileSpec", settings.QueueFileName);
  text += ValueLine("TranslateOEM", BoolText(settings.OEMTranslate));
  text += ValueLine("AlwaysClearFileAttribute", BoolText(settings.ClearFileAttributes));
  text += ValueLine("ReplaceChars", settings.ReplaceChars);
  text += ValueLine("ReplaceCharsCount", IntToStr(settings.ReplaceCount));
  return text;
}

std::string FormInformationText(const std::string& fileName, std::string& link) {
  link.clear();
  if (IsOldFomFormat(AnsiToWide(fileName))) return OldFormInformation(fileName, link);
  return CurrentFormInformation(fileName, link);
}

std::string FindLinkingForm(const std::string& fileName, std::string& visited) {
  const std::string target = UpperFileName(fileName);
  for (const std::string& form : FormFiles()) {
    std::string link;
    if (IsOldFomFormat(AnsiToWide(form))) {
      TOldFomRecord r2;
      ReadOldFomHeader(AnsiToWide(form), 2, r2);
      link = r2.Chars(0, 101);
    } else {
      TPlDgmPersistant properties;
      if (!LoadFomPropertyBlock(AnsiToWide(form), kFormPropertiesName, properties)) continue;
      link = TextOf(properties, "LinkFormName");
    }
    // A form that links to itself is not its own predecessor.
    if (link.empty() || UpperFileName(link) != target || UpperFileName(form) == target) continue;
    const std::string upperForm = AnsiUpperCase(form);
    if (Listed(visited, upperForm)) return ExtractFileName(fileName);
    visited += upperForm + ";";
    return FindLinkingForm(form, visited);
  }
  return ExtractFileName(fileName);
}

std::string FindFormFile(const std::string& fileName) {
  if (fileName.empty()) return {};
  if (FileExists(fileName)) return fileName;
  // Links were written on systems that ignore letter case in file names.
  const std::string inFormFolder =
      FindFileNoCase(EssentialPaths().FormPath, ExtractFileName(NormalizeWindowsPath(fileName)));
  return FileExists(inFormFolder) ? inFormFolder : std::string();
}

std::string FormAuditCurrent(const std::string& fileName) {
  if (!FileExists(fileName)) {
    ShowOrLogMessage(AuditText("IDS_200"), mtInformation);
    return {};
  }
  const std::string result = EssentialPaths().BackupPath + kFormAuditResultsName;
  std::string body = AuditText("IDS_206") + kLineEnd + kLineEnd;
  std::string notice;
  std::string visited;
  std::string linking;
  std::string current = FindLinkingForm(fileName, linking);
  for (;;) {
    current = FindFormFile(current);
    if (current.empty()) break;
    const std::string upperCurrent = AnsiUpperCase(current);
    if (Listed(visited, upperCurrent)) {
      notice = AuditText("IDS_201") + kLineEnd + kLineEnd + AuditText("IDS_202") + kLineEnd + AuditText("IDS_203") +
               kLineEnd + AuditText("IDS_204") + kLineEnd + AuditText("IDS_205") + kLineEnd;
      break;
    }
    std::string link;
    body += FormInformationText(current, link);
    visited += upperCurrent + ";";
    current = link;
  }
  WriteFileAtomic(result, GlobalSettingsText() + notice + body);
  return result;
}

std::string FormAuditAll() {
  const std::string result = EssentialPaths().BackupPath + kFormAuditResultsName;
  std::string body = std::string("*** Form Information ***") + kLineEnd + kLineEnd;
  std::vector<std::string> forms = FormFiles();
  std::stable_sort(forms.begin(), forms.end(),
                   [](const std::string& a, const std::string& b) { return AnsiCompareText(a, b) < 0; });
  for (const std::string& form : forms) {
    std::string link;
    body += FormInformationText(form, link);
  }
  WriteFileAtomic(result, GlobalSettingsText() + body);
  return result;
}

}  // namespace plenor
