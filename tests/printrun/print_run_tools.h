#pragma once
// Set-up and read-back shared by the print-run tests: the home folders a
// run uses, a captured text of numbered pages, the "PDF File" printer's
// outputs as pdftotext reads them, and the pages of a TIFF file as tiffinfo
// reads them.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "formmodel/text_layer.h"
#include "foundation/plenor_global.h"
#include "platform/codepage/codepage.h"
#include "printrun/main_form.h"
#include "support/oracle_run.h"
#include "support/pdf_words.h"
#include "support/temp_home.h"

namespace plenor::test {

// Points the form, script and queue paths into the home folder and makes
// the form and script folders.
inline void UseHomeFolders(const TempHome& home) {
  EssentialPaths().FormPath = home.folder() + "Forms/";
  EssentialPaths().ScriptPath = home.folder() + "scripts/";
  EssentialPaths().QueuePath = home.folder() + "Queue/";
  std::filesystem::create_directories(home.file("Forms"));
  std::filesystem::create_directories(home.file("scripts"));
}

// Writes a captured text of pages "PAGE-1 of the capture", "PAGE-2 ...",
// as Queue/capture.txt and loads it into the form's text layer; `second`
// gives a page its second line.
inline void LoadCapture(const TempHome& home, TMainForm& form, int pages, const std::vector<std::string>& second = {}) {
  std::string text;
  for (int p = 1; p <= pages; ++p) {
    if (p > 1) text += "\f";
    text += "PAGE-" + std::to_string(p) + " of the capture\r\n";
    if (std::size_t(p - 1) < second.size()) text += second[std::size_t(p - 1)] + "\r\n";
  }
  home.write("Queue/capture.txt", text);
  form.DgrmTextLayer->LoadTextFile(AnsiToWide(home.folder() + "Queue/capture.txt"));
}

// The "PDF File" output of a job of the run printing Queue/capture.txt.
inline std::filesystem::path OutputOf(const TempHome& home, int job) {
  return home.file("Output/A!capture.txt.~ABC123-" + std::to_string(job) + ".pdf");
}
// The run's outputs in job order.
inline std::vector<std::filesystem::path> Outputs(const TempHome& home) {
  std::vector<std::filesystem::path> files;
  for (int n = 1; std::filesystem::exists(OutputOf(home, n)); ++n) files.push_back(OutputOf(home, n));
  return files;
}

// Every page of a PDF as "<form letter><page number>", read by pdftotext.
inline std::string PagesOf(const std::filesystem::path& pdf, const TempHome& home) {
  const std::string text = PdfText(pdf, 0, home.path());
  std::string pages;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\f', start);
    if (end == std::string::npos) end = text.size();
    const std::string page = text.substr(start, end - start);
    const std::size_t formAt = page.find("FORM-"), pageAt = page.find("PAGE-");
    if (formAt != std::string::npos || pageAt != std::string::npos) {
      if (!pages.empty()) pages += ' ';
      pages += formAt == std::string::npos ? "?" : page.substr(formAt + 5, 1);
      pages += pageAt == std::string::npos ? "?" : std::to_string(std::atoi(page.c_str() + pageAt + 5));
    }
    start = end + 1;
  }
  return pages;
}
// The pages of all the run's jobs, "|" between jobs.
inline std::string JobPages(const TempHome& home) {
  std::string all;
  for (const std::filesystem::path& pdf : Outputs(home)) all += (all.empty() ? "" : "|") + PagesOf(pdf, home);
  return all;
}

// "<width>x<height>" of each page, as tiffinfo reads the file.
inline std::string TiffPages(const std::string& file) {
  const std::optional<std::string> info = RunCapture({"tiffinfo", file});
  if (!info) return "unreadable";
  std::string pages;
  const std::regex size(R"(Image Width: (\d+) Image Length: (\d+))");
  for (auto it = std::sregex_iterator(info->begin(), info->end(), size); it != std::sregex_iterator(); ++it)
    pages += (pages.empty() ? "" : " ") + (*it)[1].str() + "x" + (*it)[2].str();
  return pages;
}

}  // namespace plenor::test
