#include "platform/printers/cups_client.h"

#include <cups/cups.h>

#include <algorithm>
#include <memory>

#include "platform/paths/paths.h"

namespace plenor {

namespace {

struct IppDeleter {
  void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using IppPtr = std::unique_ptr<ipp_t, IppDeleter>;

std::string PrinterUri(const std::string& name) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s", name.c_str());
  return uri;
}

IppPtr Request(ipp_op_t op, const std::string& printer = {}) {
  IppPtr request(ippNewRequest(op));
  if (!printer.empty()) {
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, PrinterUri(printer).c_str());
  }
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  return request;
}

void Ask(ipp_t* request, std::initializer_list<const char*> names) {
  std::vector<const char*> list(names);
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(list.size()), nullptr,
                list.data());
}

// Sends the request (which libcups frees); null when no answer or an error.
IppPtr Send(IppPtr request, const char* resource = "/") {
  IppPtr response(cupsDoRequest(CUPS_HTTP_DEFAULT, request.release(), resource));
  if (!response || ippGetStatusCode(response.get()) > IPP_STATUS_OK_EVENTS_COMPLETE) return nullptr;
  return response;
}

std::string Text(ipp_t* ipp, const char* name) {
  ipp_attribute_t* a = ippFindAttribute(ipp, name, IPP_TAG_ZERO);
  const char* s = a ? ippGetString(a, 0, nullptr) : nullptr;
  return s ? s : "";
}

std::vector<std::string> Texts(ipp_t* ipp, const char* name) {
  std::vector<std::string> out;
  if (ipp_attribute_t* a = ippFindAttribute(ipp, name, IPP_TAG_ZERO)) {
    for (int i = 0; i < ippGetCount(a); ++i)
      if (const char* s = ippGetString(a, i, nullptr)) out.emplace_back(s);
  }
  return out;
}

std::vector<int> Integers(ipp_t* ipp, const char* name) {
  std::vector<int> out;
  if (ipp_attribute_t* a = ippFindAttribute(ipp, name, IPP_TAG_ZERO)) {
    if (ippGetValueTag(a) != IPP_TAG_INTEGER && ippGetValueTag(a) != IPP_TAG_ENUM) return out;
    for (int i = 0; i < ippGetCount(a); ++i) out.push_back(ippGetInteger(a, i));
  }
  return out;
}

int Integer(ipp_t* ipp, const char* name, int fallback) {
  auto values = Integers(ipp, name);
  return values.empty() ? fallback : values.front();
}

int Member(ipp_t* collection, const char* name) {
  ipp_attribute_t* a = collection ? ippFindAttribute(collection, name, IPP_TAG_INTEGER) : nullptr;
  return a ? ippGetInteger(a, 0) : 0;
}

// Job options that the device mode's fields already carry or that make no
// sense for a stored setting.
bool IsFieldOption(std::string_view name) {
  static const char* const kNames[] = {"copies", "orientation-requested", "media", "media-col", "media-source",
                                       "media-type", "sides", "print-color-mode", "multiple-document-handling",
                                       "print-quality", "printer-resolution", "finishings", "finishings-col",
                                       "ipp-attribute-fidelity", "job-hold-until", "job-name", "job-priority",
                                       "job-sheets", "page-ranges"};
  return std::any_of(std::begin(kNames), std::end(kNames), [&](const char* n) { return name == n; });
}

void ReadExtras(ipp_t* ipp, TPrinterCaps& caps) {
  for (const std::string& name : Texts(ipp, "job-creation-attributes-supported")) {
    if (IsFieldOption(name)) continue;
    std::string defaultName = name + "-default";
    ipp_attribute_t* a = ippFindAttribute(ipp, defaultName.c_str(), IPP_TAG_ZERO);
    if (!a || ippGetValueTag(a) == IPP_TAG_NOVALUE || ippGetValueTag(a) == IPP_TAG_BEGIN_COLLECTION) continue;
    char value[256];
    ippAttributeString(a, value, sizeof value);
    caps.ExtraOptionNames.push_back(name);
    caps.ExtraDefaults.emplace_back(name, value);
  }
}

}  // namespace

void CupsResetServer() { cupsSetServer(nullptr); }

std::vector<TCupsPrinter> CupsPrinters(bool* ok) {
  auto request = Request(IPP_OP_CUPS_GET_PRINTERS);
  Ask(request.get(), {"printer-name", "printer-make-and-model", "device-uri", "printer-type"});
  IppPtr response = Send(std::move(request));
  if (ok) *ok = response != nullptr || cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND;
  std::vector<TCupsPrinter> printers;
  if (!response) return printers;
  TCupsPrinter current;
  bool isPrinter = false;
  auto flush = [&] {
    if (isPrinter && !current.Name.empty()) printers.push_back(current);
    current = {};
    isPrinter = false;
  };
  for (ipp_attribute_t* a = ippFirstAttribute(response.get()); a; a = ippNextAttribute(response.get())) {
    if (ippGetGroupTag(a) != IPP_TAG_PRINTER) {
      flush();
      continue;
    }
    isPrinter = true;
    std::string_view name = ippGetName(a) ? ippGetName(a) : "";
    const char* value = ippGetString(a, 0, nullptr);
    if (name == "printer-name" && value) current.Name = value;
    if (name == "printer-make-and-model" && value) current.MakeAndModel = value;
    if (name == "device-uri" && value) current.DeviceUri = value;
  }
  flush();
  std::sort(printers.begin(), printers.end(), [](const auto& a, const auto& b) { return a.Name < b.Name; });
  return printers;
}

std::string CupsDefaultPrinter() {
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
  if (!dest) return {};
  std::string name = dest->name ? dest->name : "";
  cupsFreeDests(1, dest);
  return name;
}

bool CupsSetDefaultPrinter(const std::string& name) {
  bool ok = false;
  auto printers = CupsPrinters(&ok);
  if (!ok || std::none_of(printers.begin(), printers.end(), [&](const auto& p) { return p.Name == name; })) {
    return false;
  }
  cups_dest_t* dests = nullptr;
  int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  cups_dest_t* chosen = cupsGetDest(name.c_str(), nullptr, count, dests);
  if (!chosen) {
    cupsFreeDests(count, dests);
    return false;
  }
  for (int i = 0; i < count; ++i) dests[i].is_default = 0;
  chosen->is_default = 1;
  ok = cupsSetDests2(CUPS_HTTP_DEFAULT, count, dests) == 0;
  cupsFreeDests(count, dests);
  return ok;
}

bool CupsPrinterCaps(const std::string& name, TPrinterCaps& caps) {
  auto request = Request(IPP_OP_GET_PRINTER_ATTRIBUTES, name);
  Ask(request.get(), {"all", "media-col-database"});
  IppPtr response = Send(std::move(request));
  if (!response) return false;
  ipp_t* r = response.get();
  caps = TPrinterCaps();
  caps.MakeAndModel = Text(r, "printer-make-and-model");
  caps.DeviceUri = Text(r, "device-uri");
  if (ipp_attribute_t* a = ippFindAttribute(r, "copies-supported", IPP_TAG_RANGE)) {
    int upper = 1;
    ippGetRange(a, 0, &upper);
    caps.CopiesMax = upper;
  }
  caps.Orientations = Integers(r, "orientation-requested-supported");
  for (const std::string& m : Texts(r, "media-supported")) {
    if (m.starts_with("custom_min_") || m.starts_with("custom_max_")) {
      caps.CustomSize = true;
    } else {
      caps.Media.push_back(m);
    }
  }
  caps.MediaSources = Texts(r, "media-source-supported");
  caps.MediaTypes = Texts(r, "media-type-supported");
  caps.Sides = Texts(r, "sides-supported");
  caps.ColorModes = Texts(r, "print-color-mode-supported");
  caps.Collations = Texts(r, "multiple-document-handling-supported");
  caps.Qualities = Integers(r, "print-quality-supported");
  if (ipp_attribute_t* a = ippFindAttribute(r, "printer-resolution-supported", IPP_TAG_RESOLUTION)) {
    for (int i = 0; i < ippGetCount(a); ++i) {
      int y = 0;
      ipp_res_t units;
      int x = ippGetResolution(a, i, &y, &units);
      if (units == IPP_RES_PER_INCH && x > 0) caps.Resolutions.push_back(x);
    }
  }
  caps.CopiesDefault = Integer(r, "copies-default", 1);
  caps.OrientationDefault = Integer(r, "orientation-requested-default", 3);
  caps.MediaDefault = Text(r, "media-default");
  caps.SidesDefault = Text(r, "sides-default");
  caps.ColorDefault = Text(r, "print-color-mode-default");
  caps.CollateDefault = Text(r, "multiple-document-handling-default");
  caps.QualityDefault = Integer(r, "print-quality-default", 0);
  caps.SourceDefault = Text(r, "media-source-default");
  caps.TypeDefault = Text(r, "media-type-default");
  if (ipp_attribute_t* a = ippFindAttribute(r, "printer-resolution-default", IPP_TAG_RESOLUTION)) {
    int y = 0;
    ipp_res_t units;
    int x = ippGetResolution(a, 0, &y, &units);
    if (units == IPP_RES_PER_INCH && x > 0 && y > 0) {
      caps.XDpi = x;
      caps.YDpi = y;
    }
  }
  if (ipp_attribute_t* a = ippFindAttribute(r, "media-col-default", IPP_TAG_BEGIN_COLLECTION)) {
    ipp_t* col = ippGetCollection(a, 0);
    ipp_attribute_t* size = ippFindAttribute(col, "media-size", IPP_TAG_BEGIN_COLLECTION);
    ipp_t* sizeCol = size ? ippGetCollection(size, 0) : nullptr;
    caps.SizeX = Member(sizeCol, "x-dimension");
    caps.SizeY = Member(sizeCol, "y-dimension");
    caps.MarginLeft = Member(col, "media-left-margin");
    caps.MarginTop = Member(col, "media-top-margin");
    if (caps.SourceDefault.empty()) caps.SourceDefault = Text(col, "media-source");
    if (caps.TypeDefault.empty()) caps.TypeDefault = Text(col, "media-type");
  }
  if (caps.SizeX <= 0 || caps.SizeY <= 0) MediaSizeOf(caps.MediaDefault, caps.SizeX, caps.SizeY);
  if (caps.SourceDefault.empty() && !caps.MediaSources.empty()) caps.SourceDefault = caps.MediaSources.front();
  if (caps.TypeDefault.empty() && !caps.MediaTypes.empty()) caps.TypeDefault = caps.MediaTypes.front();
  ReadExtras(r, caps);
  return true;
}

int CupsJobs(const std::string& name, std::vector<TCupsJob>& jobs) {
  jobs.clear();
  auto printerRequest = Request(IPP_OP_GET_PRINTER_ATTRIBUTES, name);
  Ask(printerRequest.get(), {"printer-state-reasons"});
  IppPtr printer = Send(std::move(printerRequest));
  if (!printer) {
    ipp_status_t status = cupsLastError();
    return status == IPP_STATUS_ERROR_NOT_FOUND ? kPrinterErrorInvalidFunction : kPrinterErrorServerUnavailable;
  }
  std::vector<std::string> printerReasons = Texts(printer.get(), "printer-state-reasons");

  auto request = Request(IPP_OP_GET_JOBS, name);
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "not-completed");
  Ask(request.get(), {"job-id", "job-name", "job-state", "job-state-reasons", "job-impressions", "job-media-sheets"});
  IppPtr response = Send(std::move(request));
  if (!response) return kPrinterErrorServerUnavailable;
  TCupsJob job;
  auto flush = [&] {
    if (job.Id > 0) {
      job.PrinterReasons = printerReasons;
      jobs.push_back(job);
    }
    job = {};
  };
  for (ipp_attribute_t* a = ippFirstAttribute(response.get()); a; a = ippNextAttribute(response.get())) {
    if (ippGetGroupTag(a) != IPP_TAG_JOB) {
      flush();
      continue;
    }
    std::string_view attr = ippGetName(a) ? ippGetName(a) : "";
    ipp_tag_t tag = ippGetValueTag(a);
    bool number = tag == IPP_TAG_INTEGER || tag == IPP_TAG_ENUM;
    if (attr == "job-id" && number) job.Id = ippGetInteger(a, 0);
    if (attr == "job-state" && number) job.State = ippGetInteger(a, 0);
    if (attr == "job-name" && ippGetString(a, 0, nullptr)) job.Name = ippGetString(a, 0, nullptr);
    if (attr == "job-impressions" && number) job.Pages = ippGetInteger(a, 0);
    if (attr == "job-media-sheets" && number && job.Pages == 0) job.Pages = ippGetInteger(a, 0);
    if (attr == "job-state-reasons") {
      for (int i = 0; i < ippGetCount(a); ++i)
        if (const char* s = ippGetString(a, i, nullptr)) job.Reasons.emplace_back(s);
    }
  }
  flush();
  std::sort(jobs.begin(), jobs.end(), [](const auto& a, const auto& b) { return a.Id < b.Id; });
  return kPrinterErrorNone;
}

int CupsSubmitFile(const std::string& name, const std::string& ansiFile, const std::string& title,
                   const TJobOptions& options, int pages, bool held, std::string* error) {
  cups_option_t* list = nullptr;
  int count = 0;
  for (const auto& [option, value] : options) count = cupsAddOption(option.c_str(), value.c_str(), count, &list);
  if (held) count = cupsAddOption("job-hold-until", "indefinite", count, &list);
  auto request = Request(IPP_OP_PRINT_JOB, name);
  ipp_t* r = request.get();
  ippAddString(r, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.c_str());
  // The page count is the job's size, told with the request.
  if (pages > 0) ippAddInteger(r, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-impressions", pages);
  cupsEncodeOptions2(r, count, list, IPP_TAG_OPERATION);
  cupsEncodeOptions2(r, count, list, IPP_TAG_JOB);
  cupsFreeOptions(count, list);
  std::string fsName = FsPath(ansiFile).string();
  std::string resource = "/printers/" + name;
  IppPtr response(cupsDoFileRequest(CUPS_HTTP_DEFAULT, request.release(), resource.c_str(), fsName.c_str()));
  int id = 0;
  if (response && ippGetStatusCode(response.get()) <= IPP_STATUS_OK_EVENTS_COMPLETE) {
    id = Integer(response.get(), "job-id", 0);
  }
  if (id <= 0 && error) *error = cupsLastErrorString() ? cupsLastErrorString() : "print failed";
  return id > 0 ? id : 0;
}

}  // namespace plenor
