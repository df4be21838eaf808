// Pages written into one PDF file, by the export component or by cairo,
// as one command each, so that callgrind counts both in one run
// (pdf_compare.sh). The script counts only WriteOurs or WriteCairo.
// The pages are of three kinds: a vector form (border, boxes, rules, a
// grey band), invoice-like text (generated with a fixed seed: 41 to 65
// lines of at most 78 columns in 10 pt Courier New at 7 lines per inch,
// 36 pt margins, each line one text call), and the text over the form
// with a logo.
//
//   pdf_compare ours KIND PAGES OUT     the export component
//   pdf_compare cairo KIND PAGES OUT    cairo's PDF surface
//   (KIND: form, text or textform)

#include <cairo-pdf.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "pdf/export/pdf_export.h"

namespace plenor::bench {

// The page: 8.5 by 11 inches at 96 pixels per inch.
constexpr int kWidth = 816, kHeight = 1056, kDpi = 96;

// The drawing, for both writers: rect (x, y, w, h, filled grey or framed)
// and line calls in page pixels.
template <class Rect, class Line>
void FormPage(Rect rect, Line line) {
  rect(48, 48, 720, 960, false);  // border
  rect(50, 110, 716, 28, true);   // grey band
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column) rect(64 + 176 * column, 160 + 72 * row, 160, 56, false);
  for (int y = 480; y < 990; y += 24) line(64, y, 752, y);
}

// The logo: a disc with a triangle on it, in page pixels.
template <class Disc, class Triangle>
void Logo(Disc disc, Triangle triangle) {
  disc(680, 56, 48);
  triangle(688, 96, 704, 64, 720, 96);
}

// The text of every page, one string per line. The pages come from one
// text with form feeds between pages, as captured print jobs give it.
std::vector<std::vector<std::string>> InvoicePages(int pages) {
  std::mt19937 random(20240131);
  auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  static const char* const kWords[] = {"BOLT",   "WASHER", "BRACKET", "HINGE",  "PANEL", "CABLE",  "FILTER",
                                       "GASKET", "VALVE",  "SPRING",  "SCREEN", "LEVER", "SOCKET", "CLAMP"};
  std::string text;
  char line[256];
  for (int page = 0; page < pages; ++page) {
    if (page > 0) text += '\f';
    const int lines = pick(41, 65);
    std::snprintf(line, sizeof line, "INVOICE %06d%40sDATE 2024-%02d-%02d\n", pick(1, 999999), "", pick(1, 12),
                  pick(1, 28));
    text += line;
    text += "CUSTOMER NO. " + std::to_string(pick(10000, 99999)) + "\n\n";
    text += "ITEM  DESCRIPTION                               QTY      PRICE       AMOUNT\n";
    double total = 0;
    for (int row = 5; row < lines - 3; ++row) {
      const int quantity = pick(1, 250);
      const double price = pick(5, 99999) / 100.0;
      total += quantity * price;
      std::string description = kWords[pick(0, 13)];
      description += ' ';
      description += kWords[pick(0, 13)];
      description += " " + std::to_string(pick(1, 999));
      std::snprintf(line, sizeof line, "%04d  %-38s %6d %10.2f %12.2f\n", pick(1, 9999), description.c_str(), quantity,
                    price, quantity * price);
      text += line;
    }
    std::snprintf(line, sizeof line, "\n%60s %12.2f\n", "TOTAL", total);
    text += line;
    std::snprintf(line, sizeof line, "%60s %12.2f\n", "VAT 19%", total * 0.19);
    text += line;
  }
  std::vector<std::vector<std::string>> result(1);
  std::string current;
  for (char c : text) {
    if (c == '\n' || c == '\f') {
      result.back().push_back(current);
      current.clear();
      if (c == '\f') result.emplace_back();
    } else {
      current += c;
    }
  }
  if (!current.empty()) result.back().push_back(current);
  return result;
}

// The top of line i in page pixels: 7 lines per inch from the margin.
int LineTop(std::size_t i) { return 48 + int(std::lround(double(i) * kDpi / 7)); }

__attribute__((noinline)) void WriteOurs(const std::string& kind, const std::vector<std::vector<std::string>>& text,
                                         int pages, const std::string& file) {
  TPxPDFPrinter pdf;
  pdf.Filename = file;
  pdf.BeginDoc();
  for (int page = 0; page < pages; ++page) {
    pdf.StartPage(kWidth, kHeight, kDpi, kDpi, 0);
    TCanvas& c = pdf.Canvas();
    if (kind != "text") {
      c.Pen().SetColor(clBlack);
      FormPage(
          [&](int x, int y, int w, int h, bool grey) {
            if (grey) {
              c.Brush().SetStyle(bsSolid);
              c.Brush().SetColor(clSilver);
              c.FillRect({x, y, x + w, y + h});
            } else {
              c.Brush().SetStyle(bsClear);
              c.Rectangle(x, y, x + w, y + h);
            }
          },
          [&](int x1, int y1, int x2, int y2) {
            c.MoveTo(x1, y1);
            c.LineTo(x2, y2);
          });
    }
    if (kind == "textform") {
      c.Brush().SetStyle(bsSolid);
      Logo(
          [&](int x, int y, int d) {
            c.Brush().SetColor(clNavy);
            c.Ellipse(x, y, x + d, y + d);
          },
          [&](int x1, int y1, int x2, int y2, int x3, int y3) {
            c.Brush().SetColor(clYellow);
            const Point points[] = {{x1, y1}, {x2, y2}, {x3, y3}};
            c.Polygon(points);
          });
      c.Brush().SetStyle(bsClear);
    }
    if (kind != "form") {
      c.Font().SetName("Courier New");
      c.Font().SetSize(10);
      const std::vector<std::string>& lines = text[std::size_t(page) % text.size()];
      for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::u16string wide(lines[i].begin(), lines[i].end());
        c.TextOut(48, LineTop(i), wide);
      }
    }
    pdf.EndPage();
  }
  pdf.EndDoc();
}

__attribute__((noinline)) void WriteCairo(const std::string& kind, const std::vector<std::vector<std::string>>& text,
                                          int pages, const std::string& file) {
  const double scale = 72.0 / kDpi;
  cairo_surface_t* surface = cairo_pdf_surface_create(file.c_str(), kWidth * scale, kHeight * scale);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  cairo_set_line_width(cr, 1);
  cairo_select_font_face(cr, "Courier New", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 10.0 * kDpi / 72);
  cairo_font_extents_t font;
  cairo_font_extents(cr, &font);
  for (int page = 0; page < pages; ++page) {
    if (kind != "text") {
      FormPage(
          [&](int x, int y, int w, int h, bool grey) {
            cairo_rectangle(cr, x, y, w, h);
            if (grey) {
              cairo_set_source_rgb(cr, 0.75, 0.75, 0.75);
              cairo_fill(cr);
            } else {
              cairo_set_source_rgb(cr, 0, 0, 0);
              cairo_stroke(cr);
            }
          },
          [&](int x1, int y1, int x2, int y2) {
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_move_to(cr, x1, y1 + 0.5);
            cairo_line_to(cr, x2, y2 + 0.5);
            cairo_stroke(cr);
          });
    }
    if (kind == "textform") {
      Logo(
          [&](int x, int y, int d) {
            cairo_set_source_rgb(cr, 0, 0, 0.5);
            cairo_arc(cr, x + d / 2.0, y + d / 2.0, d / 2.0, 0, 2 * M_PI);
            cairo_fill(cr);
          },
          [&](int x1, int y1, int x2, int y2, int x3, int y3) {
            cairo_set_source_rgb(cr, 1, 1, 0);
            cairo_move_to(cr, x1, y1);
            cairo_line_to(cr, x2, y2);
            cairo_line_to(cr, x3, y3);
            cairo_close_path(cr);
            cairo_fill(cr);
          });
    }
    if (kind != "form") {
      cairo_set_source_rgb(cr, 0, 0, 0);
      const std::vector<std::string>& lines = text[std::size_t(page) % text.size()];
      for (std::size_t i = 0; i < lines.size(); ++i) {
        cairo_move_to(cr, 48, LineTop(i) + font.ascent);
        cairo_show_text(cr, lines[i].c_str());
      }
    }
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
}

}  // namespace plenor::bench

int main(int argc, char** argv) {
  const std::string command = argc == 5 ? argv[1] : "", kind = argc == 5 ? argv[2] : "";
  if ((command != "ours" && command != "cairo") || (kind != "form" && kind != "text" && kind != "textform")) {
    std::fprintf(stderr, "usage: pdf_compare ours|cairo form|text|textform PAGES OUT\n");
    return 2;
  }
  const int pages = std::stoi(argv[3]);
  // The text is made before the counted call.
  const auto text = plenor::bench::InvoicePages(kind == "form" ? 1 : pages);
  if (command == "ours")
    plenor::bench::WriteOurs(kind, text, pages, argv[4]);
  else
    plenor::bench::WriteCairo(kind, text, pages, argv[4]);
  return 0;
}
