// Arbitrary bytes as an enhanced metafile, played through the PDF writer's
// player into its page-content writer, and onto a page of its document
// device (which also takes them as an old Windows metafile and converts
// them); the same bytes also as the data of a file attachment record, of
// the tag records and as the text of the link, bookmark and layout
// commands.
// Data that is no metafile raises the player's exception; anything after
// the header is drawn or skipped with a warning, and a bad attachment
// record is reported. Crashes, unbounded work, a content stream with a
// number that is not finite, unbalanced "q"/"Q", operators inside a path
// (on the page of either device) and a document that cannot be ended are
// faults.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "pdf/content_writer.h"
#include "pdf/pdf_device.h"
#include "pdf_test_support.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/streams.h"

namespace {

void PlayIntoContentWriter(std::span<const std::uint8_t> data) {
  plenor::TPxGenericPSDevice device;
  device.Modes = {plenor::wpClipRectSupport};
  device.MessageSink = [](const std::string&) {};
  plenor::TStringStream out;
  device.StartOutput(out);
  device.DCStack().SetPageOrigin({0, 842});
  try {
    device.PlayMetafile(data, 0, 0, 0, 0, false, 0, 0);
  } catch (const plenor::Exception&) {
  }
  device.EndOutput();
  const std::string& content = out.DataString();
  if (content.find("nan") != std::string::npos || content.find("inf") != std::string::npos) std::abort();
  if (!plenor::test::Balanced(content) || !plenor::test::PathsInOrder(content)) std::abort();
}

void PlayIntoDocument(std::span<const std::uint8_t> data) {
  plenor::TPxPDFDevice device;
  device.CompressStreamMethod = plenor::wpCompressNone;
  device.StartDoc(612, 792, 0, 72);
  device.StartPage(612, 792, 72, 72, 0);
  try {
    device.DrawMetafile(data, 600);
  } catch (const plenor::Exception&) {
  }
  for (int code : {3010, 3011, 3013, 3014, 3015}) device.DataCommand({10, 10, 50, 50}, code, data);
  const std::string text(data.begin(), data.end());
  for (int code : {501, 502, 503, 504, 505, 513, 2002, 2501}) device.TextCommand({10, 10, 50, 50}, code, text);
  // The page's content so far, a path still pending ended.
  if (!plenor::test::PathsInOrder(std::string(device.WorkBuffer().Text()) + " n")) std::abort();
  device.EndPage();
  try {
    device.EndDoc();
  } catch (const plenor::Exception&) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  PlayIntoContentWriter(bytes);
  PlayIntoDocument(bytes);
  return 0;
}
