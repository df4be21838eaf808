// The control file of a captured text: page size, margins and paper of the
// run, the attachment settings it overrides, the fonts it brings and the
// values it hands to the scripts. Control files come from the capture side
// and are read as untrusted input: a regular file of at most 1 MB, opened
// without following links; names through which the run steers itself never
// become variables.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "canvas/diagram.h"
#include "formmodel/block_values.h"
#include "formmodel/designer_canvas.h"
#include "formmodel/form_utilities.h"
#include "formmodel/hidden_property_blocks.h"
#include "foundation/app_data_module.h"
#include "foundation/app_strings.h"
#include "foundation/event_log_utils.h"
#include "foundation/font_pkg_utils.h"
#include "foundation/run_mode.h"
#include "platform/app/application.h"
#include "platform/files/files.h"
#include "platform/paths/paths.h"
#include "platform/rtl/scope_exit.h"
#include "platform/rtl/sysutils.h"
#include "printrun/main_form.h"
#include "script/plenor_basic.h"

namespace plenor {
namespace {

constexpr std::int64_t kMaxControlFileSize = 1024 * 1024;
constexpr int kUserPaper = 256;          // DMPAPER_USER
constexpr double kNoResolutionDpi = 96;  // the screen's
// Inches beyond this are no page: their tenths of a millimetre would not
// fit the printer's values.
constexpr double kMaxInches = 1000000;

enum class TControlRead { Missing, Refused, Read };

// The whole file, when it is a regular file of at most kMaxControlFileSize
// bytes; a link, a device, a folder or a larger file is refused with the
// reason.
TControlRead ReadControlFile(const std::string& fileName, std::string& text, std::string& reason) {
  // O_NONBLOCK: a FIFO put in its place must not hold the run at open.
  const int fd = ::open(FsPath(fileName).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return TControlRead::Missing;
    reason = errno == ELOOP ? "it is a link" : std::strerror(errno);
    return TControlRead::Refused;
  }
  TScopeExit closed{[fd] { ::close(fd); }};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    reason = "it is not a regular file";
    return TControlRead::Refused;
  }
  if (st.st_size > kMaxControlFileSize) {
    reason = "it is larger than 1 MB";
    return TControlRead::Refused;
  }
  // The size may grow while the file is read: the bound holds anyway.
  constexpr std::size_t kLimit = std::size_t(kMaxControlFileSize);
  text.assign(std::size_t(st.st_size) + 1, '\0');
  std::size_t have = 0;
  for (;;) {
    const ssize_t n = ::read(fd, text.data() + have, text.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reason = std::strerror(errno);
      return TControlRead::Refused;
    }
    if (n == 0) break;
    have += std::size_t(n);
    if (have == text.size()) {
      if (have > kLimit) break;
      text.resize(std::min(2 * text.size(), kLimit + 1));
    }
  }
  if (have > std::size_t(kMaxControlFileSize)) {
    reason = "it is larger than 1 MB";
    return TControlRead::Refused;
  }
  text.resize(have);
  return TControlRead::Read;
}

// Names through which the run steers itself (forms and profiles it loads,
// copies, cancels, the files a send-to script sends, page texts, the
// control text itself): a captured file must not set them.
bool SteersTheRun(const std::string& name) {
  const std::string lower = LowerCase(Trim(name));
  for (std::string_view fixed : {"_loadform", "_loadprintername", "_loadprintercopies", "_cancelprint", "_attachtotal",
                                 "_attachtype", "_controlcontent", "_attachments", "_textpage"}) {
    if (lower == fixed) return true;
  }
  return lower.starts_with("_attachments[") || lower.starts_with("_textpage[");
}

// A number of inches; the default for what is no number (or no size at all).
double InchesOf(const std::string& value, double defaultValue) {
  double inches = 0;
  if (!TryStrToFloat(Trim(value), inches) || !std::isfinite(inches) || std::fabs(inches) > kMaxInches)
    return defaultValue;
  return inches;
}

int TenthsMm(double inches) { return int(std::nearbyint(inches * 254)); }

}  // namespace

bool TMainForm::ApplyControlFile(const std::string& fileName) {
  // 1.
  FControlFileName.clear();
  std::string text, reason;
  switch (ReadControlFile(fileName, text, reason)) {
    case TControlRead::Missing: return false;
    case TControlRead::Refused: {
      const std::string message = "Control file \"" + fileName + "\" ignored: " + reason;
      WriteEventLog(EVENTLOG_ERROR_TYPE, message);
      AddDetail(message);
      return false;
    }
    case TControlRead::Read: break;
  }
  // 2.
  FControlLines.SetText(text);
  TPlDiagDesigner& design = *DgrmDesignLayer;
  design.BeginUpdate();
  TScopeExit updated{[&design] { design.EndUpdate(); }};
  // 3.
  TPlenorBasic::SetSharedVariable("_ControlContent", TScriptValue(text));

  // 4. The lines, top to bottom.
  const bool toPrinter = design.GetFormProperties().GetValue("PrintMethod").AsInteger() == 0;
  bool autoSize = false, autoDpi = false, autoColor = false;
  std::optional<double> pageWidth, pageHeight, printWidth, printHeight;
  std::optional<double> margins[4];  // left, top, right, bottom
  std::optional<int> printPaper, printOrient;
  TStringList backgrounds;
  std::vector<std::string> refused;
  for (int i = 0; i < FControlLines.Count(); ++i) {
    const std::string name = FControlLines.Names(i);
    if (name.empty()) continue;
    const std::string value = FControlLines.ValueFromIndex(i);
    const auto is = [&name](std::string_view key) { return SameText(name, key); };
    const auto flag = [&value] { return StrToIntDef(Trim(value), 0) == 1; };
    const auto integer = [&value](int defaultValue) { return StrToIntDef(Trim(value), defaultValue); };
    if (is("_RPCSStatus")) {
      FRpcsStatus.Add(value);
    } else if (is("autosize")) {
      autoSize = flag();
    } else if (is("autodpi")) {
      autoDpi = flag();
    } else if (is("autocolor")) {
      autoColor = flag();
    } else if (is("pagewidth")) {
      pageWidth = InchesOf(value, 8.5);
    } else if (is("pageheight")) {
      pageHeight = InchesOf(value, 11);
    } else if (is("leftmargin")) {
      margins[0] = InchesOf(value, 0.5);
    } else if (is("topmargin")) {
      margins[1] = InchesOf(value, 0.5);
    } else if (is("rightmargin")) {
      margins[2] = InchesOf(value, 0.5);
    } else if (is("bottommargin")) {
      margins[3] = InchesOf(value, 0.5);
    } else if (is("printpaper")) {
      printPaper = integer(0);
    } else if (is("printwidth")) {
      printWidth = InchesOf(value, 8.5);
    } else if (is("printheight")) {
      printHeight = InchesOf(value, 11);
    } else if (is("printorient")) {
      printOrient = integer(0);
    } else if (SteersTheRun(name)) {
      // It stays in "_ControlContent" and in the control lines.
      refused.push_back(name);
    } else {
      if (LowerCase(name).starts_with("background[")) backgrounds.Add(name + "=" + value);
      TPlenorBasic::SetSharedVariable(name, TScriptValue(value));
    }
  }
  if (!refused.empty()) {
    std::string names;
    for (const std::string& n : refused) names += (names.empty() ? "" : ", ") + n;
    const std::string message =
        "Control file \"" + fileName + "\": names that steer the print run are not set as variables: " + names;
    WriteEventLog(EVENTLOG_INFORMATION_TYPE, message);
    AddDetail(message);
  }

  // 5.
  TVariableList& shared = TPlenorBasic::SharedVariables();
  if (const int at = shared.IndexOf("FontPackage"); at >= 0) {
    const std::string package = shared.Item(at).value.AsText();
    if (!package.empty()) LoadFontPackage(package);
  }

  // Size, resolution and colour of a background image; errors are
  // reported with the file and the image is passed by.
  std::optional<TImageFileInfo> examined;
  const auto examine = [&](const std::string& imageName) -> std::optional<TImageFileInfo> {
    const std::string file = ResolveImageFileName(imageName, {});
    if (file.empty()) return std::nullopt;
    try {
      TImageFileInfo info = GetImageFileInfo(file, kNoResolutionDpi, kNoResolutionDpi);
      if (!(info.XDpi > 0)) info.XDpi = kNoResolutionDpi;
      if (!(info.YDpi > 0)) info.YDpi = kNoResolutionDpi;
      return info;
    } catch (const std::exception& e) {
      const std::string message = "Control file \"" + fileName + "\": background image \"" + file + "\": " + e.what();
      WriteEventLog(EVENTLOG_ERROR_TYPE, message);
      AddDetail(message);
      return std::nullopt;
    }
  };

  bool paperChanged = false;
  if (autoSize) {
    // 6. The page and paper of the largest background image.
    double width = 0, height = 0;
    for (int i = 0; i < backgrounds.Count(); ++i) {
      const std::optional<TImageFileInfo> info = examine(backgrounds.ValueFromIndex(i));
      if (!info) continue;
      examined = info;
      width = std::max(width, info->Width / info->XDpi);
      height = std::max(height, info->Height / info->YDpi);
    }
    if (width > 0 && height > 0) {
      design.SetPageWidth(float(width));
      design.SetPageHeight(float(height));
      if (toPrinter) {
        FPrinterProps->SetValue("PaperSize", kUserPaper);
        FPrinterProps->SetValue("PaperWidth", TenthsMm(width));
        FPrinterProps->SetValue("PaperLength", TenthsMm(height));
        if (width > height) FPrinterProps->SetValue("Orientation", 1);
        paperChanged = true;
      }
    }
  } else {
    // 7. The sizes as the lines give them.
    if (pageWidth && *pageWidth > 0) design.SetPageWidth(float(*pageWidth));
    if (pageHeight && *pageHeight > 0) design.SetPageHeight(float(*pageHeight));
    if (printWidth && *printWidth > 0) {
      FPrinterProps->SetValue("PaperWidth", TenthsMm(*printWidth));
      paperChanged = true;
    }
    if (printHeight && *printHeight > 0) {
      FPrinterProps->SetValue("PaperLength", TenthsMm(*printHeight));
      paperChanged = true;
    }
    if (printPaper && *printPaper >= 1 && *printPaper <= 254) {
      FPrinterProps->SetValue("PaperSize", *printPaper);
      paperChanged = true;
    }
    if (printOrient && *printOrient == 1) {
      FPrinterProps->SetValue("Orientation", 1);
      paperChanged = true;
    }
  }
  // 8.
  float* const designMargins[4] = {&design.LeftMargin, &design.TopMargin, &design.RightMargin, &design.BottomMargin};
  for (int m = 0; m < 4; ++m)
    if (margins[m] && *margins[m] > -1) *designMargins[m] = float(*margins[m]);
  // 9.
  const bool result = paperChanged && toPrinter;

  // 10. Resolution and colour for the attachments from a background image.
  if ((autoDpi || autoColor) && !examined) {
    for (int i = 0; i < backgrounds.Count() && !examined; ++i) examined = examine(backgrounds.ValueFromIndex(i));
  }
  if (autoDpi && examined && examined->XDpi > 0)
    FControlLines.SetValue("DPI", std::to_string(int(std::nearbyint(examined->XDpi))));
  if (autoColor) {
    FControlLines.SetValue("ImageFormat", std::to_string(examined ? examined->Format : 0));
    FControlLines.SetValue("TiffCompressFmt", std::to_string(examined ? examined->TiffCompression : 0));
  }
  // 11.
  FControlFileName = fileName;
  return result;
}

void TMainForm::ApplyAttachmentOverrides() {
  if (FControlLines.Count() == 0) return;
  TPlDgmPersistant& props = *FAttachmentProps;
  const auto given = [this](std::string_view key) { return FControlLines.IndexOfName(key) >= 0; };
  if (given("FileExt")) {
    const std::string kept = props.GetValue("FileExt").AsString();
    props.SetValue("FileExt", ValueInList(FControlLines.Values("FileExt"), "TIF;JPG;GIF;PCX;PDF", kept));
  }
  struct TRange {
    const char* key;
    int minimum, maximum;
  };
  static constexpr TRange kRanges[] = {
      {"ImageFormat", 0, 5},  {"DPI", 10, 1200},          {"Compression", 0, 100},   {"PageMode", 0, 1},
      {"ReScale", 0, 1},      {"Rotate", 0, 1},           {"TiffCompressFmt", 0, 7}, {"PDFAsBitmap", 0, 1},
      {"PDFEmbedFont", 0, 1}, {"PDFBitmapDpi", 10, 1200}, {"PDFAMode", 0, 2},        {"PDFEncrypt", 0, 1},
      {"PDFCopying", 0, 1},   {"PDFPrinting", 0, 1},      {"PDFChanging", 0, 1},
  };
  // A value out of range, or no number, keeps the form's value as it is.
  constexpr int kOutOfRange = std::numeric_limits<int>::min();
  for (const TRange& r : kRanges) {
    if (!given(r.key)) continue;
    const int value = StrToIntInRange(Trim(FControlLines.Values(r.key)), r.minimum, r.maximum, kOutOfRange);
    if (value != kOutOfRange) props.SetValue(r.key, value);
  }
  // The passwords are taken as they stand and go nowhere else.
  for (const char* key : {"PDFOwnerPass", "PDFUserPass"})
    if (given(key)) props.SetValue(key, FControlLines.Values(key));
}

void TMainForm::LoadFontPackage(const std::string& fileName) {
  const std::string package = NormalizeWindowsPath(Trim(fileName));
  try {
    if (!DirectoryExists(FFontFolder)) ForceDirectories(FFontFolder);
    // A package is read only from a regular file, never through a link.
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::symlink_status(FsPath(package), ec);
    if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
      throw EFontPackageError("Invalid Font Package File(): not a regular file");
    InstallFontPackage(package, FFontFolder, FFontFiles, false);
    ProcessMessages();
    if (RunMode() == rmDesigner) DgrmDesignLayer->Redraw();
  } catch (const std::exception& e) {
    ShowOrLogMessage(std::string(e.what()) + " (\"" + package + "\")", mtError);
  }
}

}  // namespace plenor
