// The document device's start from an input PDF file: append mode keeps
// the input's pages as the first pages of the document; the watermark
// modes turn each input page into a Form XObject "inpage" + its number.
// Either way the input's bytes up to its last cross-reference section start
// the output, so the input's objects keep their numbers and new objects
// are numbered above them.

#include <algorithm>

#include "pdf/pdf_device.h"
#include "pdf/pdf_input_file.h"
#include "pdf/work_buffer.h"
#include "platform/paths/paths.h"

namespace plenor {

namespace {

std::string XRefEntry(std::int64_t offset) {
  const std::string text = "0000000000" + std::to_string(offset);
  return text.substr(text.size() - 10) + " 00000 n";
}

// The text that takes an omitted object's place.
std::string EmptyObject(int number) { return std::to_string(number) + " 0 obj << >> endobj\n"; }

}  // namespace

bool TPxPDFDevice::IsInputForm(std::string_view name) const {
  if (InputfileMode != wpConvertInputToWatermark && InputfileMode != wpUseInputAsWatermark) return false;
  for (int n = 1; n <= inputPages_; ++n)
    if (name == "inpage" + std::to_string(n)) return true;
  return false;
}

void TPxPDFDevice::StartFromInputFile() {
  inputPages_ = 0;
  if (InputFile.empty() || InputfileMode == pwIgnoreInput) return;
  if (!FileExists(InputFile)) {
    InputfileMode = pwIgnoreInput;
    return;
  }
  try {
    // The input's objects are copied as they are: in an encrypted document
    // a reader would decrypt them into garbage.
    if (Encryption.Has(wpEncryptFile))
      throw Exception("Problem in input PDF file: an encrypted document cannot start from an input file");
    TFileStream input(InputFile, fmOpenRead | fmShareDenyNone);
    TPxPDFInputContent content = ReadPDFInputFile(input, InputfileMode != pwAppendToInput);
    CopyInputFile(input, content);
    const std::string matrix = FormatPDFNumber(docResolution_ / 72.0);
    for (TPxInputPage& in : content.Pages) {
      ++inputPages_;
      if (InputfileMode == pwAppendToInput) {
        auto page = std::make_unique<TPxPDFPage>(*this, 0);
        page->MarkWrittenAs(in.ObjectNumber);
        catalog_->Pages().AddPage(std::move(page));
        continue;
      }
      auto form = std::make_unique<TPxPDFStream>(*this);
      form->StreamKind = 'T';
      form->ResourceName = "inpage" + std::to_string(inputPages_);
      std::string box = "[ ";
      for (double v : in.Box) box += FormatPDFNumber(v) + " ";
      form->DictText = "\n/Type/XObject/Subtype/Form/FormType 1\n/Matrix [" + matrix + " 0 0 " + matrix +
                       " 0 0]\n/BBox " + box + "]\n/Resources " + in.Resources + "\n";
      form->Append(in.Data);
      std::string().swap(in.Data);
      form->RawInput = !in.Filter.empty();
      form->InputFilter = in.Filter;
      resources_->AddXObject(std::move(form));
    }
  } catch (const EWriteError&) {
    throw;  // the output failed, not the input
  } catch (const Exception& e) {
    ReportMessage(6, InputFile + ": " + e.what());
    InputfileMode = pwIgnoreInput;
    inputPages_ = 0;
    // Whatever was taken over goes: the document starts empty.
    Out().SetSize(0);
    Out().SetPosition(0);
    xref_ = {"0000000000 65535 f"};
    catalog_ = std::make_unique<TPxPDFCatalog>(*this);
    resources_ = std::make_unique<TPxPDFResource>(*this);
  }
}

void TPxPDFDevice::CopyInputFile(TStream& input, const TPxPDFInputContent& content) {
  TStream& out = Out();
  std::int64_t position = 0;
  char block[512];
  auto copyTo = [&](std::int64_t end) {
    input.SetPosition(position);
    while (position < end) {
      const std::int64_t n = std::min<std::int64_t>(sizeof block, end - position);
      input.ReadBuffer(block, n);
      out.WriteBuffer(block, n);
      position += n;
    }
  };
  // Each omitted range moves the objects behind it by the difference.
  std::vector<std::int64_t> starts, shifts;
  std::int64_t shift = 0;
  for (const TPxOmittedRange& range : content.OmittedRanges) {
    copyTo(range.Start);
    const std::string text = range.Replacement.empty() ? EmptyObject(range.ObjectNumber) : range.Replacement;
    out.WriteBuffer(text.data(), std::int64_t(text.size()));
    position = range.End;
    shift += std::int64_t(text.size()) - (range.End - range.Start);
    starts.push_back(range.Start);
    shifts.push_back(shift);
  }
  copyTo(content.CopyLength);

  xref_ = {"0000000000 65535 f"};
  for (std::size_t n = 1; n < content.Offsets.size(); ++n) {
    std::int64_t offset = content.Offsets[n];
    if (offset < 0) {
      // A free or unlisted number stays free.
      xref_.push_back("0000000000 65535 f");
      continue;
    }
    const auto behind = std::lower_bound(starts.begin(), starts.end(), offset) - starts.begin();
    if (behind > 0) offset += shifts[std::size_t(behind - 1)];
    xref_.push_back(XRefEntry(offset));
  }
}

}  // namespace plenor
