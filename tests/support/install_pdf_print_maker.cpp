// Installs the project's PDF writer as the maker of print jobs when a test
// program starts.
#include "pdf/export/pdf_print_maker.h"

namespace {

[[maybe_unused]] const bool installed = [] {
  plenor::InstallPdfPrintMaker();
  return true;
}();

}  // namespace
