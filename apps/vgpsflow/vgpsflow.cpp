// The PostScript and PDF converter "vgpsflow.dll" of this platform: the
// converter's interface over poppler's pdftotext (PDF) and Ghostscript's
// txtwrite device (PostScript). Captured PostScript is a program, so it runs
// only inside Ghostscript's -dSAFER sandbox; both tools run from an
// argument vector, never a shell, with a time limit, writing into a private
// folder; the target file receives the text only when the tool succeeded.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/plugin_api.h"
#include "platform/files/files.h"
#include "platform/paths/paths.h"
#include "platform/process/process.h"
#include "platform/rtl/streams.h"

namespace {

using namespace plenor;

constexpr int kTimeLimitMs = 60000;
constexpr int kTextMode = 12;

std::string Head(const char* fileName) {
  try {
    TFileStream file(fileName, fmOpenRead | fmShareDenyNone);
    std::string head(1024, '\0');
    head.resize(size_t(file.Read(head.data(), int64_t(head.size()))));
    return head;
  } catch (const std::exception&) {
    return {};
  }
}

bool IsPdf(const char* fileName) { return Head(fileName).find("%PDF-") != std::string::npos; }

bool IsPostScript(const char* fileName) {
  const std::string head = Head(fileName);
  return head.rfind("%!", 0) == 0 || head.rfind("\x04%!", 0) == 0 || head.find("\n%!PS") != std::string::npos;
}

// A name that no tool can take for an option.
std::string AsOperand(const char* fileName) {
  const std::string name = fileName;
  return name.rfind('-', 0) == 0 ? "./" + name : name;
}

int Convert(const char* sourceFile, const char* targetFile) {
  const bool pdf = IsPdf(sourceFile);
  if (!pdf && !IsPostScript(sourceFile)) return 1;
  const std::string folder = MakePrivateTempFolder({}, "vgpsflow-");
  const std::string out = folder + "out.txt";
  std::vector<std::string> argv;
  if (pdf) {
    argv = {"pdftotext", "-layout", "-enc", "UTF-8", AsOperand(sourceFile), out};
  } else {
    // Ghostscript lets even -dSAFER programs write into the temporary
    // folder; that folder is the private one here.
    const std::string temp = ExcludeTrailingPathDelimiter(folder);
    argv = {"env",
            "TMPDIR=" + temp,
            "TMP=" + temp,
            "TEMP=" + temp,
            "gs",
            "-dSAFER",
            "-dBATCH",
            "-dNOPAUSE",
            "-dQUIET",
            "-sDEVICE=txtwrite",
            "-sOutputFile=" + out,
            "--",
            AsOperand(sourceFile)};
  }
  const int result = RunAndWaitArgv(argv, kTimeLimitMs);
  int answer = 2;
  if (result == 0 && FileExists(out)) {
    WriteFileAtomic(targetFile, ReadFileBytes(out));
    answer = 0;
  }
  std::error_code error;
  std::filesystem::remove_all(FsPath(folder), error);
  return answer;
}

}  // namespace

extern "C" {

int32_t VgFileIsPDF(const char* fileName) { return fileName && IsPdf(fileName) ? 1 : 0; }

int32_t VgFileIsPostScript(const char* fileName) { return fileName && IsPostScript(fileName) ? 1 : 0; }

int32_t VgPsConvert(const char* sourceFile, const char* targetFile, int32_t mode, int32_t /*reserved*/) {
  if (!sourceFile || !targetFile || mode != kTextMode) return 1;
  try {
    return Convert(sourceFile, targetFile);
  } catch (...) {
    // Nothing may leave the library.
    return 3;
  }
}
}
