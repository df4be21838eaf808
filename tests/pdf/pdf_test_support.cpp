#include "pdf_test_support.h"

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "platform/rtl/streams.h"

namespace plenor::test {

PageDevice::PageDevice() {
  MessageSink = [this](const std::string& m) { messages.push_back(m); };
}

bool PageDevice::BeginPlay(int frameWidth, int frameHeight, int unitsX, int unitsY) {
  pageWidth = frameWidth * 72.0 / unitsX;
  pageHeight = frameHeight * 72.0 / unitsY;
  DCStack().SetPageOrigin({0, int(std::lround(pageHeight))});
  return true;
}

PlayedPage PlayPage(std::span<const std::uint8_t> emf, const TPxDevModes& modes) {
  PageDevice device;
  device.Modes = modes;
  TStringStream out;
  device.StartOutput(out);
  device.PlayMetafile(emf, 0, 0, 0, 0, false, 0, 0);
  device.EndOutput();
  return {out.DataString(), device.pageWidth, device.pageHeight, device.messages, device.MetafileProblem()};
}

std::string WrapPage(const std::string& content, double width, double height) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " + std::to_string(height) +
          "] /Contents 4 0 R /Resources << >> >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t off : offsets) {
    char line[24];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

namespace {

// The tokens of a content stream, each string (literal or hex) as the one
// token "()": the text of a string may hold anything, operators included.
std::vector<std::string> ContentTokens(const std::string& content) {
  std::vector<std::string> tokens;
  std::size_t i = 0;
  const std::size_t n = content.size();
  auto space = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; };
  while (i < n) {
    const char c = content[i];
    if (space(c)) {
      ++i;
    } else if (c == '(') {
      int depth = 0;
      for (; i < n; ++i) {
        if (content[i] == '\\') {
          ++i;
        } else if (content[i] == '(') {
          ++depth;
        } else if (content[i] == ')' && --depth == 0) {
          ++i;
          break;
        }
      }
      tokens.emplace_back("()");
    } else if (content.compare(i, 2, "<<") == 0 || content.compare(i, 2, ">>") == 0) {
      tokens.push_back(content.substr(i, 2));
      i += 2;
    } else if (c == '<') {
      const std::size_t end = content.find('>', i);
      i = end == std::string::npos ? n : end + 1;
      tokens.emplace_back("()");
    } else if (c == '[' || c == ']') {
      tokens.emplace_back(1, c);
      ++i;
    } else {
      const std::size_t start = i;
      auto delimiter = [](char d) { return d == '(' || d == '<' || d == '>' || d == '[' || d == ']'; };
      while (i < n && !space(content[i]) && (i == start || !delimiter(content[i]))) ++i;
      tokens.push_back(content.substr(start, i - start));
    }
  }
  return tokens;
}

}  // namespace

bool Balanced(const std::string& content) {
  int depth = 0;
  for (const std::string& token : ContentTokens(content)) {
    if (token == "q") ++depth;
    if (token == "Q" && --depth < 0) return false;
  }
  return depth == 0;
}

bool PathsInOrder(const std::string& content) {
  static const std::set<std::string> building = {"m", "l", "c", "v", "y", "h", "re", "W", "W*"};
  static const std::set<std::string> ending = {"S", "s", "f", "F", "f*", "B", "B*", "b", "b*", "n"};
  bool inPath = false;
  for (const std::string& token : ContentTokens(content)) {
    const char c = token[0];
    if ((c >= '0' && c <= '9') || c == '-' || c == '.' || c == '[' || c == ']') continue;
    if (token == "m" || token == "re") inPath = true;
    if (ending.count(token)) {
      inPath = false;
      continue;
    }
    if (inPath && !building.count(token)) return false;
    if (!inPath && token != "m" && token != "re" && building.count(token)) return false;
  }
  return !inPath;
}

int CountToken(const std::string& content, const std::string& token) {
  int n = 0;
  for (const std::string& t : ContentTokens(content)) n += t == token;
  return n;
}

}  // namespace plenor::test
