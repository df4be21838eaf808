#pragma once
// Variable files: one variable a line, written as name, "=", value, in the
// system code page; a line break inside a value is kept as the three
// characters "\n\" (backslash, n, backslash).
//
// Such files come from outside (a form's .mem file may be copied in from
// anywhere), so the reader is bounded: a file or a line too long for any
// real form is refused with an error naming the file and the line, before
// anything was taken from it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plenor {

inline constexpr size_t kMaxVariableFileLine = size_t{1} << 20;
inline constexpr uintmax_t kMaxVariableFileSize = uintmax_t{64} << 20;

struct TVariableFileLine {
  std::string name;   // as written
  std::string value;  // "\n\" turned into CR LF
};

// The file's variables in their order; lines without "=" or without a name
// are passed by. Throws EScriptError when the file or a line is past the
// bounds, EFOpenError when it cannot be read.
std::vector<TVariableFileLine> ReadVariableFile(std::string_view ansiName);

// A value as a variable file keeps it: every line break (CR LF, a lone CR
// or LF) becomes "\n\", so that a value never starts a line of its own.
std::string EscapeVariableValue(std::string_view value);

}  // namespace plenor
