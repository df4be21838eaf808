// Arbitrary bytes as the input PDF file of a document: read by the input
// reader alone (from memory, with and without the page contents) and by
// the document device in every input mode (append and both watermark
// modes), which draws the first input page when there is one.
// The reader raises its exception for what it cannot take and the device
// reports it and leaves the input out; crashes, reads past the file,
// endless loops, allocations beyond the caps and a document that cannot
// be started or ended are faults.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pdf/pdf_device.h"
#include "pdf/pdf_input_file.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/streams.h"

namespace {

// The input file of every run, in a private temporary folder.
const std::string& InputPath() {
  static const std::string path = [] {
    char folder[] = "/tmp/plenor-fuzz-XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    const std::string file = std::string(folder) + "/input.pdf";
    static const std::string remove = folder;
    std::atexit([] {
      ::unlink((remove + "/input.pdf").c_str());
      ::rmdir(remove.c_str());
    });
    return file;
  }();
  return path;
}

void ReadFromMemory(const std::string& bytes) {
  for (bool import : {false, true}) {
    plenor::TStringStream input(bytes);
    try {
      const plenor::TPxPDFInputContent content = plenor::ReadPDFInputFile(input, import);
      if (content.CopyLength >= std::int64_t(bytes.size())) std::abort();
      for (const auto& range : content.OmittedRanges)
        if (range.Start < 0 || range.End > content.CopyLength || range.Start >= range.End) std::abort();
    } catch (const plenor::Exception&) {
    }
  }
}

void StartDocuments(const std::string& bytes) {
  if (FILE* f = std::fopen(InputPath().c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  } else {
    std::abort();
  }
  for (plenor::TPxPDFInputfileMode mode :
       {plenor::pwAppendToInput, plenor::wpConvertInputToWatermark, plenor::wpUseInputAsWatermark}) {
    plenor::TPxPDFDevice device;
    device.CompressStreamMethod = plenor::wpCompressNone;
    device.InputfileMode = mode;
    device.InputFile = InputPath();
    try {
      device.StartDoc(612, 792, 0, 72);
      device.StartPage(612, 792, 72, 72, 0);
      if (device.InputPages() > 0 && mode != plenor::pwAppendToInput) device.DrawXObject("inpage1");
      device.EndPage();
      device.EndDoc();
    } catch (const plenor::Exception&) {
      std::abort();
    }
    const std::string out = device.OutputBytes();
    if (out.size() < 7 || out.compare(out.size() - 7, 7, "%%EOF\r\n") != 0) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  ReadFromMemory(bytes);
  StartDocuments(bytes);
  return 0;
}
