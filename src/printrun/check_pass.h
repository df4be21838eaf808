#pragma once
// The check pass's decisions about one captured file: whether the spooler
// looks at it at all, and which form it belongs to (by the form key on the
// captured page, by the file name, or the form "DEFAULT").
//
// The captured text is outside input: at most kMaxKeptLines lines are kept
// per language type, and every line is cut by the line reader's bounded
// chunks, so a file of any size or content costs a bounded read.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "formmodel/text_lines.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/string_list.h"
#include "printrun/spooler_form_list.h"

namespace plenor {

inline constexpr int kMaxKeptLines = 160;
// A captured file shorter than this is not matched by its name.
inline constexpr int64_t kMinNameMatchBytes = 6;

// True when the line holds a character outside the control set (1 to 8,
// 10, 11, 13 to 16, 18 to 25, 27 to 31); an empty line answers true.
bool HasNonControlChar(std::u16string_view line);

// True for names the check pass never queues: the system's own extensions
// (".FOM", ".FTM", ".LCT", ".EMF", ".FCL", ".FPK" and leading parts of
// them such as ".F"), and queue, queued-control and temporary names (an
// extension beginning with "~", "`" or ")"). A name without extension is a
// captured file.
bool IsSkippedSpoolName(std::string_view fileName);

// The kept lines of one captured file, read afresh whenever another
// language type is asked for.
class TKeptLines {
 public:
  // The stream stays the caller's; it is read from its start.
  TKeptLines(TStream& stream, bool oemTranslate);
  const TWideStringList& Lines(TLanguageType language);

 private:
  TStream& stream_;
  bool oemTranslate_;
  bool read_ = false;
  TLanguageType language_ = ltDefault;
  TWideStringList lines_;
};

struct TCheckMatchInput {
  // The captured file's name in the spool folder (N), and the size of its
  // text working copy (W).
  std::string FileName;
  int64_t WorkSize = 0;
  // Where filter files named by older forms are looked for besides their
  // own name.
  std::string FormPath;
  bool UseOldFileCompare = false;
  bool OemTranslate = false;
};

// Finds the form for a captured file whose text W the stream holds: the
// form key of FormList from its end, then FormNames by name, then
// "DEFAULT". Writes the "Check 3" to "Check 7" lines to detailLog (when
// set). The form name to queue under; empty when no form matches.
std::string MatchCapturedFile(const TCheckMatchInput& input, TStream& work, const TSpoolerFormList& forms,
                              const std::function<void(const std::string& line)>& detailLog);

}  // namespace plenor
