#pragma once
// Reading a PDF back with poppler's pdftotext (run from an argument
// vector): the text of a page and the boxes of the words on it.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process/process.h"
#include "support/temp_home.h"

namespace plenor::test {

struct WordBox {
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;  // points, y down
};

// pdftotext's output for the page (0: every page) with extra options;
// `work` is a folder for its output file. Empty when it failed.
inline std::string PdfText(const std::filesystem::path& pdf, int page, const std::filesystem::path& work,
                           const std::vector<std::string>& options = {"-layout"}) {
  const std::filesystem::path out = work / "pdftotext.out";
  std::filesystem::remove(out);
  std::vector<std::string> argv = {"pdftotext"};
  argv.insert(argv.end(), options.begin(), options.end());
  if (page > 0) {
    for (const char* flag : {"-f", "-l"}) {
      argv.push_back(flag);
      argv.push_back(std::to_string(page));
    }
  }
  argv.push_back(pdf.string());
  argv.push_back(out.string());
  if (RunAndWaitArgv(argv, 60000) != 0) return {};
  return ReadFile(out);
}

// The boxes of every occurrence of the word on the page.
inline std::vector<WordBox> FindWords(const std::filesystem::path& pdf, int page, const std::string& word,
                                      const std::filesystem::path& work) {
  const std::string html = PdfText(pdf, page, work, {"-bbox"});
  std::vector<WordBox> boxes;
  const auto attribute = [](const std::string& element, const std::string& name) {
    const size_t at = element.find(name + "=\"");
    return at == std::string::npos ? 0.0 : std::stod(element.substr(at + name.size() + 2));
  };
  for (size_t at = html.find("<word "); at != std::string::npos; at = html.find("<word ", at + 1)) {
    const size_t close = html.find('>', at), end = html.find("</word>", at);
    if (close == std::string::npos || end == std::string::npos || end < close) break;
    if (html.compare(close + 1, end - close - 1, word) != 0 || end - close - 1 != word.size()) continue;
    const std::string element = html.substr(at, close - at);
    boxes.push_back({attribute(element, "xMin"), attribute(element, "yMin"), attribute(element, "xMax"),
                     attribute(element, "yMax")});
  }
  return boxes;
}

}  // namespace plenor::test
