/*
 * Keeps the list of printers with the current selection and turns the current printer's
 * capabilities and device mode into metrics and job options. Refresh builds the list, and nearly
 * every public method reaches it through EnsureList, so the first use reads it. Capabilities are
 * asked later, when Current first touches an entry and LoadEntry fills it. entries_ and names_ run
 * in parallel and index_ points into both, so they must change together.
 */
#include "platform/printers/printer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace plenor {

namespace {

// There are 2540 hundredths of a millimetre in an inch: an A4 width of 21000 at 600 dpi is 4960.6,
// rounded to 4961 pixels.
int HundredthsMmToPixels(int value, int dpi) { return int(std::lround(value * double(dpi) / 2540.0)); }

}  // namespace

// SizeX and SizeY must match MediaDefault, since Metrics uses them as they are while the device
// mode holds the default paper. Both orientations, colour modes and collations are listed because
// SupportedFields offers a setting only when there is a choice.
TPrinterCaps PdfFileCaps() {
  TPrinterCaps caps;
  caps.MakeAndModel = kPdfFilePrinter;
  caps.DeviceUri = "file:Output";
  caps.CopiesMax = 999;
  caps.Orientations = {3, 4};
  caps.Media = {"iso_a4_210x297mm", "na_letter_8.5x11in", "na_legal_8.5x14in", "iso_a3_297x420mm",
                "iso_a5_148x210mm"};
  caps.CustomSize = true;
  caps.ColorModes = {"monochrome", "color"};
  caps.Collations = {"separate-documents-uncollated-copies", "separate-documents-collated-copies"};
  caps.Resolutions = {600};
  caps.MediaDefault = "iso_a4_210x297mm";
  caps.ColorDefault = "color";
  caps.CollateDefault = "separate-documents-collated-copies";
  caps.XDpi = caps.YDpi = 600;
  caps.SizeX = 21000;
  caps.SizeY = 29700;
  return caps;
}

void TPrinter::EnsureList() {
  if (!listed_) Refresh();
}

void TPrinter::Refresh() {
  // The selection is remembered by name, as its index may shift in the new list.
  std::string current = listed_ && index_ >= 0 && size_t(index_) < entries_.size() ? entries_[size_t(index_)].name : "";
  std::vector<Entry> entries;
  for (const TCupsPrinter& p : CupsPrinters()) {
    // Entries are found by name, so a scheduler printer with the built-in one's name would make
    // the lookup ambiguous.
    if (p.Name == kPdfFilePrinter) continue;
    Entry e;
    e.name = p.Name;
    entries.push_back(std::move(e));
  }
  Entry pdf;
  pdf.name = kPdfFilePrinter;
  pdf.builtIn = true;
  entries.push_back(std::move(pdf));
  // Keep the device modes of printers that are still there.
  for (Entry& e : entries) {
    // The whole old entry moves over, so handles given out by GetPrinter still refer to the
    // printer's device mode. Loaded capabilities come along too and are not asked again.
    auto old = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& o) { return o.name == e.name; });
    if (old != entries_.end()) e = std::move(*old);
  }
  entries_ = std::move(entries);
  names_.clear();
  for (const Entry& e : entries_) names_.push_back(e.name);
  std::string scheduler = CupsDefaultPrinter();
  schedulerDefault_ = !scheduler.empty() && std::find(names_.begin(), names_.end(), scheduler) != names_.end();
  defaultName_ = schedulerDefault_ ? scheduler : kPdfFilePrinter;
  listed_ = true;
  auto it = std::find(names_.begin(), names_.end(), current.empty() ? defaultName_ : current);
  // This second search cannot miss: defaultName_ is either a listed scheduler printer or the
  // built-in one, which was just added.
  if (it == names_.end()) it = std::find(names_.begin(), names_.end(), defaultName_);
  index_ = int(it - names_.begin());
}

const std::vector<std::string>& TPrinter::Printers() {
  EnsureList();
  return names_;
}

int TPrinter::PrinterIndex() {
  EnsureList();
  return index_;
}

void TPrinter::SetPrinterIndex(int index) {
  EnsureList();
  if (index == -1) {
    index_ = int(std::find(names_.begin(), names_.end(), defaultName_) - names_.begin());
    return;
  }
  if (index < 0 || size_t(index) >= names_.size()) throw EPrinter("Printer selected is not valid");
  index_ = index;
}

std::string TPrinter::DefaultPrinterName() {
  EnsureList();
  return defaultName_;
}

bool TPrinter::SchedulerHasDefault() {
  EnsureList();
  return schedulerDefault_;
}

// The reference points into entries_ and is good only until Refresh or Reset rebuilds that list.
TPrinter::Entry& TPrinter::Current() {
  EnsureList();
  Entry& e = entries_.at(size_t(index_));
  if (!e.capsLoaded) LoadEntry(e);
  return e;
}

// When the query fails, e.caps is replaced by default-constructed capabilities with the printer's
// name as make and model. The entry still counts as loaded, so the scheduler is not asked about it
// again until Reset, or until the printer has dropped off the list and come back.
void TPrinter::LoadEntry(Entry& e) {
  if (e.builtIn || !CupsPrinterCaps(e.name, e.caps)) {
    // A printer the scheduler no longer answers for keeps the plain
    // settings of the built-in printer, never a failure here.
    TPrinterCaps caps = e.builtIn ? PdfFileCaps() : TPrinterCaps();
    if (!e.builtIn) caps.MakeAndModel = e.name;
    e.caps = caps;
  }
  e.devMode = std::make_shared<TDeviceMode>();
  DevModeFromCaps(e.caps, e.name, *e.devMode);
  e.capsLoaded = true;
}

void TPrinter::GetPrinter(std::string& device, std::string& driver, std::string& port, TDevModeHandle& handle) {
  Entry& e = Current();
  device = e.name;
  driver = e.caps.MakeAndModel.substr(0, 63);
  port = e.caps.DeviceUri;
  handle = e.devMode;
}

void TPrinter::SetPrinter(const std::string& device, const std::string&, const std::string&,
                          const TDevModeHandle& handle) {
  EnsureList();
  auto it = std::find(names_.begin(), names_.end(), device);
  if (it == names_.end()) throw EPrinter("Printer selected is not valid");
  index_ = int(it - names_.begin());
  // Current loads the entry before the handle is stored; otherwise a later LoadEntry would replace
  // the caller's device mode with a fresh one.
  Entry& e = Current();
  if (handle) e.devMode = handle;
}

const TPrinterCaps& TPrinter::Caps() { return Current().caps; }

TPrinterMetrics TPrinter::Metrics() {
  const TPrinterCaps& caps = Current().caps;
  TPrinterMetrics m;
  if (caps.XDpi > 0 && caps.YDpi > 0) {
    m.XDpi = caps.XDpi;
    m.YDpi = caps.YDpi;
  }
  // The page of the device mode's paper, turned for landscape.
  const TDeviceMode& dm = *Current().devMode;
  int x = caps.SizeX, y = caps.SizeY;
  // Paper sizes in the device mode are tenths of a millimetre and capabilities use hundredths,
  // hence the factor 10: 2100 becomes 21000. A paper code without a known keyword matches neither
  // branch and leaves the driver's default size.
  if (dm.PaperSize() == DMPAPER_USER && dm.PaperWidth() > 0 && dm.PaperLength() > 0) {
    x = dm.PaperWidth() * 10;
    y = dm.PaperLength() * 10;
  } else if (int px = 0, py = 0; PaperCode(caps.MediaDefault) != dm.PaperSize() &&
                                  MediaSizeOf(PaperKeyword(dm.PaperSize()), px, py)) {
    // Another paper than the driver's default: its nominal size.
    x = px;
    y = py;
  }
  int left = caps.MarginLeft, top = caps.MarginTop;
  if (dm.Orientation() == DMORIENT_LANDSCAPE) {
    std::swap(x, y);
    std::swap(left, top);
  }
  // Without a page size the offsets stay unknown as well, even if margins are set.
  if (x > 0 && y > 0) {
    m.HasOffsets = true;
    m.OffsetX = HundredthsMmToPixels(left, m.XDpi);
    m.OffsetY = HundredthsMmToPixels(top, m.YDpi);
    m.HasPhysicalSize = true;
    m.PhysicalWidth = HundredthsMmToPixels(x, m.XDpi);
    m.PhysicalHeight = HundredthsMmToPixels(y, m.YDpi);
  }
  return m;
}

TJobOptions TPrinter::JobOptions() {
  Entry& e = Current();
  return JobOptionsFor(*e.devMode, e.caps);
}

// Handles held by callers stay alive but no longer belong to a printer here; the next use builds
// new entries with new device modes.
void TPrinter::Reset() {
  listed_ = false;
  entries_.clear();
  names_.clear();
  index_ = -1;
  CupsResetServer();
}

TPrinter& Printer() {
  static TPrinter printer;
  return printer;
}

}  // namespace plenor
