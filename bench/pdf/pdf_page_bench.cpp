// Pages of a print run's kind written through the export component, the
// way a printed page reaches the writer: drawn on the page canvas at 600
// dots per inch (the printer's resolution), recorded as a metafile, played
// into the writer at EndPage. Each A4 page carries a form (border, grey
// band, boxes, rules, a logo) and 66 lines of 80 columns of invoice-like
// text (fixed seed) in 9 pt Courier New, each line one text record with
// the advances a text engine gives at 600 dpi: a pitch of 44.5 units that
// rounds to 44 and 45 in turn. Fonts are embedded as subsets of the used
// characters, streams compressed with Flate.
//
//   pdf_page_bench PAGES OUT [fast]
//
// "fast" compresses with wpCompressFastFlate (zlib level 1) instead of
// wpCompressFlate (level 9), for comparison.
//
// pdf_page_bench.sh runs it under callgrind for two page counts, so that
// the start-up cancels out, and prints instructions and bytes per page.

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "pdf/export/pdf_export.h"

namespace plenor::bench {

// A4 at 600 dots per inch.
constexpr int kWidth = 4961, kHeight = 7016, kDpi = 600;
constexpr int kLines = 66, kColumns = 80;
constexpr int kLeft = 420, kTop = 520, kLineHeight = 96;
// Twice the pitch of the text in device units (44.5).
constexpr int kDoublePitch = 89;

// The text of one page: kLines lines of kColumns columns (blank-padded, as
// a captured job gives them).
std::vector<std::u16string> InvoicePage(std::mt19937& random, int number) {
  auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  static const char* const kWords[] = {"BOLT",   "WASHER", "BRACKET", "HINGE",  "PANEL", "CABLE",  "FILTER",
                                       "GASKET", "VALVE",  "SPRING",  "SCREEN", "LEVER", "SOCKET", "CLAMP"};
  std::vector<std::string> lines;
  char line[256];
  std::snprintf(line, sizeof line, "INVOICE %06d%46sDATE 2026-%02d-%02d", number, "", pick(1, 12), pick(1, 28));
  lines.push_back(line);
  lines.push_back("CUSTOMER NO. " + std::to_string(pick(10000, 99999)));
  lines.emplace_back();
  std::snprintf(line, sizeof line, "%-8s%-41s %6s %10s %12s", "ITEM", "DESCRIPTION", "QTY", "PRICE", "AMOUNT");
  lines.push_back(line);
  double total = 0;
  while (int(lines.size()) < kLines - 3) {
    const int quantity = pick(1, 250);
    const double price = pick(5, 99999) / 100.0;
    total += quantity * price;
    const std::string description =
        std::string(kWords[pick(0, 13)]) + ' ' + kWords[pick(0, 13)] + ' ' + std::to_string(pick(1, 999));
    std::snprintf(line, sizeof line, "%06d  %-41s %6d %10.2f %12.2f", pick(1, 999999), description.c_str(), quantity,
                  price, quantity * price);
    lines.push_back(line);
  }
  lines.emplace_back();
  std::snprintf(line, sizeof line, "%66s %13.2f", "TOTAL", total);
  lines.push_back(line);
  std::snprintf(line, sizeof line, "%66s %13.2f", "VAT 19%", total * 0.19);
  lines.push_back(line);
  std::vector<std::u16string> page;
  for (std::string& text : lines) {
    text.resize(kColumns, ' ');
    page.emplace_back(text.begin(), text.end());
  }
  return page;
}

// The form in 96-dpi units, scaled to the page's 600 dpi.
int Scaled(int v) { return v * kDpi / 96; }

__attribute__((noinline)) void DrawForm(TCanvas& c) {
  c.Pen().SetColor(clBlack);
  c.Pen().SetWidth(3);
  c.Brush().SetStyle(bsClear);
  c.Rectangle(Scaled(48), Scaled(48), Scaled(746), Scaled(1075));
  c.Brush().SetStyle(bsSolid);
  c.Brush().SetColor(clSilver);
  c.FillRect({Scaled(50), Scaled(130), Scaled(744), Scaled(150)});
  c.Brush().SetStyle(bsClear);
  for (int column = 0; column < 4; ++column)
    c.Rectangle(Scaled(64 + 170 * column), Scaled(160), Scaled(220 + 170 * column), Scaled(200));
  for (int y = 240; y < 1060; y += 96) {
    c.MoveTo(Scaled(60), Scaled(y));
    c.LineTo(Scaled(734), Scaled(y));
  }
  c.Brush().SetStyle(bsSolid);
  c.Brush().SetColor(clNavy);
  c.Ellipse(Scaled(660), Scaled(60), Scaled(720), Scaled(120));
  c.Brush().SetColor(clYellow);
  const Point triangle[] = {{Scaled(668), Scaled(110)}, {Scaled(690), Scaled(70)}, {Scaled(712), Scaled(110)}};
  c.Polygon(triangle);
  c.Brush().SetStyle(bsClear);
}

__attribute__((noinline)) void DrawText(TCanvas& c, const std::vector<std::u16string>& lines) {
  c.Font().SetName("Courier New");
  c.Font().SetSize(9);
  DeviceContext& dc = c.Handle();
  dc.SelectFont(c.Font().Handle());
  dc.SetTextColor(0);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextAlign(TA_LEFT | TA_TOP);
  std::vector<int> advances(kColumns);
  for (int i = 0; i < kColumns; ++i) advances[std::size_t(i)] = (kDoublePitch * (i + 1)) / 2 - (kDoublePitch * i) / 2;
  for (std::size_t i = 0; i < lines.size(); ++i)
    dc.ExtTextOutW(kLeft, kTop + int(i) * kLineHeight, 0, nullptr, lines[i], advances);
}

__attribute__((noinline)) void WritePages(const std::vector<std::vector<std::u16string>>& text, const std::string& file,
                                          TPxCompressStreamMethod compression) {
  TPxPDFPrinter pdf;
  pdf.Filename = file;
  pdf.FontMode = wpEmbedSubsetTrueType_UsedChar;
  pdf.CompressStreamMethod = compression;
  pdf.BeginDoc();
  for (const auto& page : text) {
    pdf.StartPage(kWidth, kHeight, kDpi, kDpi, 0);
    TCanvas& c = pdf.Canvas();
    DrawForm(c);
    DrawText(c, page);
    pdf.EndPage();
  }
  pdf.EndDoc();
}

}  // namespace plenor::bench

int main(int argc, char** argv) {
  const bool fast = argc == 4 && std::string(argv[3]) == "fast";
  if ((argc != 3 && !fast) || std::atoi(argv[1]) < 1) {
    std::fprintf(stderr, "usage: pdf_page_bench PAGES OUT [fast]\n");
    return 2;
  }
  const int pages = std::atoi(argv[1]);
  std::mt19937 random(20261217);
  std::vector<std::vector<std::u16string>> text;
  for (int p = 1; p <= pages; ++p) text.push_back(plenor::bench::InvoicePage(random, p));
  plenor::bench::WritePages(text, argv[2], fast ? plenor::wpCompressFastFlate : plenor::wpCompressFlate);
  return 0;
}
