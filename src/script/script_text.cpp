// Script text: loading, the tokenizer and the prescan.

#include <zlib.h>

#include <algorithm>
#include <filesystem>

#include "platform/codepage/ascii_case.h"
#include "platform/paths/paths.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"
#include "script/basic_interpreter.h"
#include "script/script_file_system.h"
#include "script/script_tokens.h"
#include "script/script_words.h"

namespace plenor {

namespace {

constexpr size_t kMaxPackedScript = 64u << 20;  // inflated size limit of a packed script

// The cast keeps bytes of 0x80 and above from comparing as negative chars, so accented letters are
// not blank, while every control character is.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// A quote, a dot or a backslash is not in this set, so "3.14" stays one token. "~" must be in it,
// or the end mark would stick to the last word of a line.
bool IsWordTerminator(char c) {
  switch (c) {
    case '\t': case ' ': case '%': case '(': case ')': case '*': case '+': case ',': case '-': case '/':
    case ':': case ';': case '<': case '=': case '>': case '[': case ']': case '^': case '{': case '}':
    case '~':
      return true;
    default:
      return false;
  }
}

// Each of these also ends a word. Terminators missing here, such as ";" or "[", come out of
// LexLine as one-character Other tokens.
bool IsDelimiterChar(char c) {
  switch (c) {
    case '(': case ')': case '*': case '+': case ',': case '-': case '/': case ':': case '<': case '=':
    case '>': case '^':
      return true;
    default:
      return false;
  }
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

// Where a string without its closing quote ends: at the end of the line,
// before the line's end mark.
size_t TextEnd(std::string_view line, size_t from, size_t end) {
  // For a line ending in "abc~" with no closing quote the text is "abc", and LexLine goes on at
  // the "~", so the line still gets its EndOfLine token.
  return end > from && line[end - 1] == '~' ? end - 1 : end;
}

// Trimmed bounds [begin, end) of line.
std::pair<size_t, size_t> TrimBounds(std::string_view line) {
  size_t b = 0, e = line.size();
  while (b < e && IsBlank(line[b])) ++b;
  while (e > b && IsBlank(line[e - 1])) --e;
  return {b, e};
}

// tokText_ is a pointer, so an empty token text needs a string that outlives the call.
const std::string& EmptyText() {
  static const std::string empty;
  return empty;
}

// The 8-bit name of a file on disk for a script's (possibly Windows-style)
// name; names are found without regard to case when the exact one is missing.
std::string DiskName(const std::string& name) {
  std::string n = NormalizeWindowsPath(name);
  if (n.empty() || FileExists(n)) return n;
  std::string folder = ExtractFilePath(n);
  std::string found = FindFileNoCase(folder.empty() ? std::string("./") : folder, ExtractFileName(n));
  // The search in "./" is only for names without a folder. Cutting those two characters off again
  // gives back a name in the form the caller used.
  if (FileExists(found)) return folder.empty() ? found.substr(2) : found;
  // Nothing was found: the normalized name goes back, and the caller's own FileExists test reports
  // the failure.
  return n;
}

// This is the key for comparing included files: relative parts and links are resolved, so two
// spellings of one file match. The error code overloads keep a failing path lookup from throwing.
std::string FullPathOf(const std::string& diskName) {
  std::error_code ec;
  auto p = std::filesystem::weakly_canonical(std::filesystem::absolute(FsPath(diskName), ec), ec);
  return AnsiFileName(p);
}

}  // namespace

// Empty lines in the middle are kept, so positions still match the source: "a\r\n\r\nb\n" gives
// "a", "" and "b".
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      lines.emplace_back(text.substr(start, i - start));
      // CR LF counts as one break; without this step each such line would be followed by an extra
      // empty one.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

// Works from p to end within the trimmed line, one token per pass: "x = 5~" gives Word, Delimiter,
// Number, EndOfLine. A continued string moves line, end and srcLine on to a later program line,
// and cutting goes on there, so one result can cover several lines.
TLineTokens LexLine(const std::vector<std::string>& lines, int index) {
  TLineTokens out;
  out.index = index;
  int srcLine = index;
  std::string_view line = lines[index];
  auto [b, e] = TrimBounds(line);
  if (b == e || (e - b == 1 && line[b] == '~') || line[b] == '\'') {
    out.skip = true;
    return out;
  }
  std::string head = AsciiLowerCase(line.substr(b, 4));
  out.subOrFunc = head.rfind("sub", 0) == 0 || head.rfind("func", 0) == 0;
  size_t p = b;
  size_t end = e;
  int extra = 0;
  while (true) {
    while (p < end && IsBlank(line[p])) ++p;
    if (p >= end) break;
    TRawToken t;
    t.srcLine = srcLine;
    t.offset = p;
    // Only a "~" that is the last character left is the end mark; one further forward becomes an
    // Other token.
    if (end - p == 1 && line[p] == '~') {
      t.lex = TLex::EndOfLine;
      t.text = "~";
      out.tokens.push_back(std::move(t));
      break;
    }
    char c = line[p];
    if (IsDelimiterChar(c)) {
      t.lex = TLex::Delimiter;
      size_t len = 1;
      if ((c == '<' || c == '>') && p + 1 < end && (line[p + 1] == '=' || line[p + 1] == '>')) len = 2;
      t.text = std::string(line.substr(p, len));
      p += len;
    } else if (c == '"') {
      t.lex = TLex::String;
      size_t q = line.find('"', p + 1);
      if (q == std::string_view::npos || q >= end) {
        size_t stop = TextEnd(line, p + 1, end);
        t.text = std::string(line.substr(p + 1, stop - p - 1));
        p = stop;
      } else {
        t.text = std::string(line.substr(p + 1, q - p - 1));
        p = q + 1;
        // Continuation: a backslash right after the closing quote joins the
        // quoted text of the next line ("\\" puts a line break between).
        while (p < end && line[p] == '\\' && srcLine + 1 < static_cast<int>(lines.size())) {
          bool lineBreak = p + 1 < end && line[p + 1] == '\\';
          ++srcLine;
          ++extra;
          line = lines[srcLine];
          // p still counts in the previous line here. Each way on from this point sets it anew for
          // the new line before it is used.
          std::tie(b, end) = TrimBounds(line);
          if (lineBreak) t.text += "\r\n";
          size_t q1 = line.find('"', b);
          if (q1 == std::string_view::npos || q1 >= end) {
            p = end;
            break;
          }
          size_t q2 = line.find('"', q1 + 1);
          if (q2 == std::string_view::npos || q2 >= end) {
            size_t stop = TextEnd(line, q1 + 1, end);
            t.text.append(line.substr(q1 + 1, stop - q1 - 1));
            p = stop;
            break;
          }
          t.text.append(line.substr(q1 + 1, q2 - q1 - 1));
          p = q2 + 1;
        }
        // Each string carries only the lines it took itself, so the count restarts for a second
        // continued string. Deliver and PutBack move lineIndex_ by this number.
        t.extraLines = extra;
        t.srcLine = srcLine;
        extra = 0;
      }
    } else if ((c >= '0' && c <= '9') || IsLetter(c)) {
      // The first character alone decides: "5abc" is one Number token, and its text is not checked
      // here.
      t.lex = (c >= '0' && c <= '9') ? TLex::Number : TLex::Word;
      size_t q = p;
      while (q < end && !IsWordTerminator(line[q])) ++q;
      t.text = std::string(line.substr(p, q - p));
      p = q;
      if (t.lex == TLex::Word) {
        t.lower = AsciiLowerCase(t.text);
        size_t r = p;
        while (r < end && IsBlank(line[r])) ++r;
        // Blanks may stand before the colon. Classify uses this to tell a label from a variable
        // without looking at the next token.
        t.colonFollows = r < end && line[r] == ':';
      }
    } else {
      t.lex = TLex::Other;
      t.text.assign(1, c);
      ++p;
    }
    t.srcLine = srcLine;
    out.tokens.push_back(std::move(t));
  }
  return out;
}

TProgramData::TProgramData() = default;
TProgramData::~TProgramData() = default;

// Cut lines are retired, not freed, because cur_, tokText_ and tokRaw_ may point into one of them,
// as when PrescanInclude loads a file in the middle of a line. The new generation makes every
// remembered word class stale.
void TProgramData::ProgramChanged() {
  for (auto& entry : tokenCache) {
    if (entry) retiredTokens.push_back(std::move(entry));
  }
  tokenCache.clear();
  keptSteps = 0;
  ++generation;
}

// --- tokenizer

void TBasicInterpreter::SetEndOfScript() {
  tokKind_ = TTokenKind::EndOfScript;
  tokCode_ = tc::EndOfScript;
  tokText_ = &EmptyText();
  tokRaw_ = nullptr;
  // With no token taken from a line, a PutBack at the end of the script does nothing.
  tokFromCur_ = false;
  cur_ = nullptr;
  pos_ = 0;
}

// Leaves cur_ at the tokens of the next line that is not skipped and lineIndex_ already one past
// it; code that needs the current line's index subtracts one. cur_ stays null when no line is left
// or lineIndex_ is negative.
void TBasicInterpreter::FetchLine() {
  auto& lines = prog_->lines;
  cur_ = nullptr;
  pos_ = 0;
  while (lineIndex_ >= 0 && lineIndex_ < static_cast<int>(lines.size())) {
    // ProgramChanged empties the cache, so it is sized again here, and each line is cut when first
    // reached.
    if (prog_->tokenCache.size() != lines.size()) prog_->tokenCache.resize(lines.size());
    auto& slot = prog_->tokenCache[lineIndex_];
    if (!slot) slot = std::make_shared<const TLineTokens>(LexLine(lines, lineIndex_));
    if (slot->skip) {
      ++lineIndex_;
      continue;
    }
    if (running_ && !syntaxCheck_ && onLineActive_ && OnLine && !slot->subOrFunc) {
      int index = lineIndex_;
      OnLine(*this, index, lines[index]);
      // The handler may have jumped or changed the program. Then the loop starts over from the
      // present lineIndex_, and slot is not used again, since it may refer to a cache entry that
      // is gone.
      if (lineIndex_ != index || index >= static_cast<int>(lines.size())) continue;
      if (prog_->tokenCache.size() != lines.size() || !prog_->tokenCache[index]) continue;
    }
    cur_ = prog_->tokenCache[lineIndex_].get();
    ++lineIndex_;
    return;
  }
}

// The class is stored in the token's mutable fields and reused until the generation changes, so
// anything that alters the word tables or subIndex must raise the generation.
uint8_t TBasicInterpreter::Classify(const TRawToken& t, TTokenKind& kind, int& userIndex) const {
  if (t.gen == prog_->generation) {
    kind = t.kind;
    userIndex = t.userIndex;
    return t.code;
  }
  uint8_t code = 0;
  userIndex = -1;
  const auto& hostWords = prog_->hostWords;
  auto hw = hostWords.empty() ? hostWords.end() : hostWords.find(t.lower);
  // The order settles clashes: keywords win over host words, host words other than functions win
  // over the built-in word table, and host functions come last. A word with a code is never a
  // label, even with a colon after it.
  if (uint8_t keyword = KeywordCode(t.lower)) {
    code = keyword;
  } else if (hw != hostWords.end() && hw->second != tc::HostFunction) {
    code = hw->second;
  } else if (const TWordRow* word = FindWord(t.lower)) {
    code = word->code;
  } else if (hw != hostWords.end()) {
    code = hw->second;
  }
  if (code != 0) {
    kind = (code >= 3 && code <= 31) ? TTokenKind::Keyword : TTokenKind::Function;
  } else if (t.colonFollows) {
    kind = TTokenKind::Label;
  } else if (auto s = prog_->subIndex.find(t.lower); s != prog_->subIndex.end()) {
    kind = TTokenKind::UserFunction;
    userIndex = s->second;
  } else {
    kind = TTokenKind::Variable;
  }
  t.gen = prog_->generation;
  t.kind = kind;
  t.code = code;
  t.userIndex = userIndex;
  return code;
}

void TBasicInterpreter::Deliver() {
  const TRawToken& t = cur_->tokens[pos_];
  // PutBack returns to this position, which also gives back a label's colon.
  tokPos_ = pos_;
  ++pos_;
  tokFromCur_ = true;
  tokExtraLines_ = t.extraLines;
  lineIndex_ += t.extraLines;
  tokText_ = &t.text;
  tokRaw_ = &t;
  TokenClass(t, tokKind_, tokCode_, tokUserIndex_);
  // A label's ":" is taken with it.
  if (tokKind_ == TTokenKind::Label && pos_ < cur_->tokens.size() && cur_->tokens[pos_].text == ":") ++pos_;
}

// An exhausted line sends the loop through FetchLine and round again to deliver the first token of
// the new one.
void TBasicInterpreter::NextToken() {
  while (true) {
    if (cur_ && pos_ < cur_->tokens.size()) {
      Deliver();
      return;
    }
    if (lineIndex_ >= static_cast<int>(prog_->lines.size())) {
      SetEndOfScript();
      return;
    }
    FetchLine();
    if (!cur_) {
      SetEndOfScript();
      return;
    }
  }
}

// Only one token can be put back: clearing tokFromCur_ makes a second call do nothing until
// another token is delivered.
void TBasicInterpreter::PutBack() {
  if (!tokFromCur_ || !cur_) return;
  pos_ = tokPos_;
  lineIndex_ -= tokExtraLines_;
  tokExtraLines_ = 0;
  tokFromCur_ = false;
}

// Gives the source text from the next undelivered token on, quotes and end mark included. The
// reader does not move.
std::string TBasicInterpreter::LineRest() const {
  if (!cur_ || pos_ >= cur_->tokens.size()) return {};
  const TRawToken& t = cur_->tokens[pos_];
  // A continued string ends on a later line but starts on this one.
  std::string_view line = prog_->lines[t.srcLine - t.extraLines];
  auto [b, e] = TrimBounds(line);
  (void)b;
  if (t.offset >= e) return {};
  return std::string(line.substr(t.offset, e - t.offset));
}

// --- blocks of host words

void TBasicInterpreter::SkipBlock(std::string_view startWord) {
  ReadBlockBody(startWord);
}

// Takes whole program lines from lineIndex_ on, past the tokenizer, and also consumes the line
// with the end word. With no end word registered for startWord the body runs to the end of the
// program.
std::string TBasicInterpreter::ReadBlockBody(std::string_view startWord) {
  std::string endWord;
  std::string start = AsciiLowerCase(startWord);
  for (const auto& [s, e] : prog_->hostBlocks) {
    // There is no break, so the last entry for a start word counts.
    if (s == start) endWord = e;
  }
  std::string body;
  const auto& lines = prog_->lines;
  int n = static_cast<int>(lines.size());
  while (lineIndex_ < n) {
    const std::string& line = lines[lineIndex_];
    ++lineIndex_;
    std::string trimmed = Trim(line);
    // Only the program line is lowered, so end words must be registered in lower case. The line
    // need only begin with the end word.
    if (!endWord.empty() && AsciiLowerCase(trimmed).rfind(endWord, 0) == 0) break;
    if (!trimmed.empty()) {
      std::string_view text = line;
      // Drops the "~" that loading put at the end of the line. An empty source line is "~" here
      // and so still adds a line break to the body.
      if (!text.empty()) text.remove_suffix(1);
      body.append(text);
      body += "\r\n";
    }
  }
  tokText_ = &EmptyText();
  tokRaw_ = nullptr;
  // Anything after the start word on its own line is dropped; reading goes on after the end word's
  // line.
  DropLineRest();
  return body;
}

// --- loading

bool TBasicInterpreter::LoadScriptFile(const std::string& fileName) {
  std::string disk = DiskName(fileName);
  // Opening anything but a file could wait for a writer (a FIFO) or fail
  // later on.
  if (!FileExists(disk)) throw EScriptError("Cannot Find File: " + fileName);
  std::string bytes = ReadFileBytes(disk);
  // A byte-order mark written by an editor is no part of the first line.
  if (std::string_view(bytes).starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
  // Lines are added behind those already loaded, so this is where the file begins in the program.
  int first = static_cast<int>(prog_->lines.size());
  bool added = false;
  int number = 0;
  for (auto& line : SplitLines(bytes)) {
    ++number;
    if (!line.empty() && line[0] == '#') continue;
    // The end mark gives the line its EndOfLine token, and ReadBlockBody counts on it when it cuts
    // the last character.
    line += '~';
    prog_->lines.push_back(std::move(line));
    prog_->lineNumbers.push_back(number);
    added = true;
  }
  if (added) prog_->includeMap.push_back({fileName, FullPathOf(disk), first});
  prog_->ProgramChanged();
  return true;
}

bool TBasicInterpreter::LoadPackedScript(const std::string& fileName) {
  // The old program goes before the file is looked at, so a failed load leaves the program empty.
  prog_->lines.clear();
  prog_->lineNumbers.clear();
  prog_->ProgramChanged();
  std::string disk = DiskName(fileName);
  if (!FileExists(disk)) throw EScriptError("Cannot Find File: " + fileName);
  std::string packed = ReadFileBytes(disk);
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) throw EScriptError("Cannot unpack script \"" + fileName + "\"");
  std::string text;
  std::string chunk(1 << 16, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(packed.data());
  zs.avail_in = static_cast<uInt>(packed.size());
  int rc = Z_OK;
  while (rc == Z_OK) {
    zs.next_out = reinterpret_cast<Bytef*>(chunk.data());
    zs.avail_out = static_cast<uInt>(chunk.size());
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    // The size is tested after each chunk of 64 KiB, so the text passes the limit by at most one
    // chunk before unpacking stops.
    text.append(chunk.data(), chunk.size() - zs.avail_out);
    if (text.size() > kMaxPackedScript) {
      rc = Z_MEM_ERROR;
      break;
    }
    // A full output chunk may mean that zlib still holds data, so used-up input counts as
    // truncated only when room was left.
    if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) {
      rc = Z_DATA_ERROR;  // truncated stream
      break;
    }
  }
  // Runs before the throw below, so a bad stream also gives back zlib's memory.
  inflateEnd(&zs);
  if (rc != Z_STREAM_END) {
    throw EScriptError("Invalid packed script \"" + fileName + "\": " +
                       (rc == Z_MEM_ERROR ? "unpacked text too large" : "not a valid zlib stream"));
  }
  // Unlike LoadScriptFile, this adds no end marks and drops no "#" lines, so the packed text must
  // already carry its marks.
  prog_->lines = SplitLines(text);
  prog_->lineNumbers.resize(prog_->lines.size());
  for (size_t i = 0; i < prog_->lineNumbers.size(); ++i) prog_->lineNumbers[i] = static_cast<int>(i) + 1;
  prog_->ProgramChanged();
  return true;
}

bool TBasicInterpreter::IsIncluded(const std::string& fileName) const {
  std::string full = FullPathOf(DiskName(fileName));
  for (const auto& entry : prog_->includeMap) {
    if (entry.fullPath == full) return true;
  }
  return false;
}

// A name that is not found as written is looked for by its bare file name: "lib/util.inc" becomes
// includeDir_ plus "util.inc". includeDir_ must end with a separator, and whether the result
// exists is left to the loader.
std::string TBasicInterpreter::ResolveIncludeFile(const std::string& argument) const {
  if (argument.empty()) return {};
  if (FileExists(DiskName(argument))) return argument;
  return includeDir_ + ExtractFileName(NormalizeWindowsPath(argument));
}

// --- prescan

bool TBasicInterpreter::PrescanInclude() {
  std::string argument;
  try {
    argument = ReadArgument();
  } catch (const std::exception& e) {
    RaiseError(e.what());
    return false;
  }
  std::string file = ResolveIncludeFile(argument);
  // A file already taken in counts as success, which also ends includes that go round in a circle.
  if (file.empty() || IsIncluded(file)) return true;
  size_t before = prog_->includeMap.size();
  try {
    // The new lines go to the end of the program, where the running prescan reaches them later.
    // The exception is dropped because a map that did not grow shows the failure, and the message
    // then names the argument as written.
    LoadScriptFile(file);
  } catch (const std::exception&) {
  }
  if (prog_->includeMap.size() == before) {
    RaiseError("Include File \"" + argument + "\" not Found");
    return false;
  }
  return true;
}

bool TBasicInterpreter::PrescanSub() {
  NextToken();
  if (tokKind_ == TTokenKind::EndOfLine || tokKind_ == TTokenKind::EndOfScript) return true;
  std::string name = AsciiLowerCase(Trim(TokenText()));
  // The first definition of a name stays; later ones are passed over without an error.
  if (prog_->subIndex.count(name)) return true;
  // Parameters: after the first "(" up to the next ")"; a quoted default may
  // hold ")" or ",", so the search for ")" starts after the last quote.
  std::string rest = LineRest();
  std::string params;
  size_t open = rest.find('(');
  if (open != std::string::npos) {
    // For (a, b = ")")~ the last quote is at 10, so the search starts at 11 and the parameters are
    // a, b = ")" with the quoted bracket kept.
    size_t from = open + 1;
    size_t lastQuote = rest.rfind('"');
    if (lastQuote != std::string::npos && lastQuote > open) from = lastQuote + 1;
    size_t close = rest.find(')', from);
    params = rest.substr(open + 1, (close == std::string::npos ? rest.size() : close) - open - 1);
    if (close == std::string::npos && !params.empty() && params.back() == '~') params.pop_back();
  }
  // The size before push_back is the index the new entry will have.
  prog_->subIndex.emplace(name, static_cast<int>(prog_->subs.size()));
  TUserFunction def;
  def.name = name;
  def.paramText = params;
  // lineIndex_ has already moved on, so this is the line after the SUB line.
  def.startLine = lineIndex_;
  prog_->subs.push_back(std::move(def));
  // Words read earlier may be remembered as variables; a new generation has them classified again,
  // now as calls of this function.
  ++prog_->generation;
  return true;
}

bool TBasicInterpreter::Prescan() {
  prog_->includeMap.clear();
  prog_->labels.clear();
  prog_->subs.clear();
  prog_->subIndex.clear();
  ++prog_->generation;
  lineIndex_ = 0;
  DropLineRest();
  bool savedOnLine = onLineActive_;
  // The pass only reads lines, so the host must not get line events for them.
  onLineActive_ = false;
  bool ok = true;
  bool inSub = false;
  while (ok) {
    NextToken();
    if (tokKind_ == TTokenKind::EndOfScript) {
      if (syntaxCheck_ && inSub) {
        RaiseError("ENDSUB/ENDFUNC without SUB/FUNC.");
        ok = false;
      }
      break;
    }
    if (!running_) {
      ok = false;
      break;
    }
    if (tokKind_ == TTokenKind::Label) {
      std::string name = AsciiLowerCase(TokenText());
      if (prog_->labels.count(name)) {
        RaiseError("Duplicate Labels");
        ok = false;
      } else {
        // FetchLine has moved past the label's line, hence the minus one.
        prog_->labels.emplace(name, lineIndex_ - 1);
      }
      continue;
    }
    switch (tokCode_) {
      case tc::Include:
        ok = PrescanInclude();
        break;
      // The lines of a host block are not script, and read as such they could add false labels or
      // functions.
      case tc::HostBlock: SkipBlock(AsciiLowerCase(TokenText())); break;
      case tc::Sub:
        inSub = true;
        ok = PrescanSub();
        break;
      case tc::EndSub:
        if (syntaxCheck_ && !inSub) {
          RaiseError("ENDSUB/ENDFUNC without SUB/FUNC.");
          ok = false;
        }
        inSub = false;
        break;
      default:
        break;
    }
  }
  onLineActive_ = savedOnLine;
  lineIndex_ = 0;
  DropLineRest();
  return ok;
}

}  // namespace plenor
