#pragma once
// Internal: the tokens of one program line, cut once and kept by the
// engine's program data until the program changes.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/basic_interpreter.h"

namespace plenor {

// A name a variable may have: it begins with a letter or "_".
inline bool ValidVariableName(std::string_view name) {
  return !name.empty() && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z') || name[0] == '_');
}

enum class TLex : uint8_t { Delimiter, EndOfLine, Number, String, Word, Other };

struct TRawToken {
  TLex lex = TLex::Other;
  std::string text;
  std::string lower;       // words only
  int extraLines = 0;      // program lines a continued string consumed
  int srcLine = 0;         // program line the token ends on
  size_t offset = 0;       // start of the token in its line (for LineRest)
  bool colonFollows = false;
  // Class of a word, valid while gen equals the program's generation.
  mutable uint32_t gen = 0;
  mutable TTokenKind kind = TTokenKind::None;
  mutable uint8_t code = 0;
  mutable int userIndex = -1;
  // Variables: their remembered places. Numbers: the value under the
  // decimal separator numberSep.
  mutable TVarCache varCache;
  mutable char numberSep = 0;
  mutable bool numberOk = false;
  mutable double number = 0;
};

struct TWordRow;

// Places of an element of one index by its index text, so that repeated
// accesses skip building and looking up the name (made on first use).
struct TElementPlaces {
  static constexpr size_t kSlots = 16;
  std::vector<TElementPlace> slots;
  // Out of line, so that building and dropping steps stays small code. A
  // copy starts empty: the places are found again on first use.
  TElementPlaces();
  TElementPlaces(const TElementPlaces&);
  TElementPlaces(TElementPlaces&& other) noexcept;
  TElementPlaces& operator=(TElementPlaces&& other) noexcept;
  ~TElementPlaces();
  TElementPlace& For(std::string_view index) {
    if (slots.empty()) Make();
    uint32_t h = 2166136261u;
    for (char c : index) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return slots[h % kSlots];
  }
  TElementPlace& For(int64_t whole) {
    if (slots.empty()) Make();
    return slots[static_cast<uint64_t>(whole) % kSlots];
  }
  void Make();
};

struct TExprSlot;
struct TExprUnit;

// An expression of a direct line: the slot of its first token and the
// direct unit found there for the form's generation (slots keep every unit
// they made while the line lives).
struct TDirectExpr {
  TExprSlot* slot = nullptr;
  const TExprUnit* unit = nullptr;
  explicit operator bool() const { return unit != nullptr; }
};

// A piece of an argument or an index of a direct line: a string literal
// (its text as written), or the expression that begins at a token.
struct TDirectPiece {
  TScriptValue literal;
  TDirectExpr expr;
};

// The shape of a line that runs without the token reader (a direct line),
// found once per program generation: its expressions are the compiled
// units the reader evaluates (see TBasicInterpreter::DirectUnit). A failing
// line leaves the reader where its evaluation failed, as the reader's own
// evaluation would have; only a call's arguments are read again by the
// reader should one fail (they are read so while no host sees them).
struct TDirectForm {
  uint32_t gen = 0;     // program generation the form was made under
  bool usable = false;  // false: the line takes the token reader
  // The line is ENDFOR, ENDWHILE, RETURN or ENDSUB/ENDFUNC (its code) and
  // its end mark only.
  uint8_t closer = 0;
  // The line does nothing (empty, a comment, a label alone): passed over.
  bool passOver = false;
  int gosubLine = -1;      // "gosub label": the label's line
  // "name = expression" or "name[indexes] = expression": the expression.
  TDirectExpr root;
  // Assignment to an element: per index of the target its pieces.
  bool elementTarget = false;
  std::vector<std::vector<TDirectPiece>> targetIndexes;
  mutable TElementPlaces targetPlaces;  // stores into existing elements only
  // A call line: "name(arguments)" or "target = name(arguments)". Each
  // argument is read as the optional reference argument reader reads it.
  struct TCallArg {
    bool given = false;  // else the parameter's default
    std::vector<TDirectPiece> pieces;
    const TRawToken* reference = nullptr;  // written "&name"
  };
  int callSub = -1;
  bool callStatement = false;
  bool plainArgs = false;  // every argument given, of one piece, none written "&name"
  // Plain arguments, each a literal or a variable read as it is: reading
  // them cannot fail (a watching host may only halt the run).
  bool settledArgs = false;
  bool anyReference = false;
  std::vector<TCallArg> callArgs;
  // The arguments' texts of the last call made as one expression (kept, so
  // that a counter's digits are counted up in place).
  mutable std::vector<TScriptValue> argValues;
  // A condition line: "while condition" or "if condition [then]", each
  // comparison folded into the result left to right.
  struct TComparison {
    TDirectExpr left, right;
    char op = '=';  // '=', '#' (<>), '<', '>', 'l' (<=), 'g' (>=)
    bool connectorAnd = true;
  };
  std::vector<TComparison> comparisons;
  size_t endPos = 0;  // index of the end mark
  // Deepest nesting of its expressions, and of a called body's place in
  // the reader's (checked before a call is made).
  int nesting = 0;
};

struct TLineTokens {
  std::vector<TRawToken> tokens;
  int index = -1;        // the program line it was cut from
  bool skip = false;     // empty, only the end mark, or a "'" comment line
  bool subOrFunc = false;  // begins with "sub" or "func" (no line event)
  mutable TDirectForm direct;  // made on first use
  // The compiled expressions that begin in this line, one per start token
  // (see script_expression_units.h), made when first evaluated.
  mutable std::vector<std::shared_ptr<TExprSlot>> exprSlots;
};

// The reader state after the current line's end mark at markPos, as the
// token reader leaves it when it has delivered that mark.
inline void TBasicInterpreter::LeaveReaderAfterEndMark(size_t markPos) {
  const TRawToken& mark = cur_->tokens[markPos];
  tokPos_ = markPos;
  pos_ = markPos + 1;
  tokFromCur_ = true;
  tokExtraLines_ = 0;
  tokText_ = &mark.text;
  tokRaw_ = &mark;
  tokUserIndex_ = -1;
  tokKind_ = TTokenKind::EndOfLine;
  tokCode_ = tc::EndOfLine;
}

inline bool TBasicInterpreter::FastNestingFits(const TDirectForm& form) const {
  return prog_->exprNesting + form.nesting <= kMaxExpressionDepth;
}

inline void TBasicInterpreter::DeliverToken(const TLineTokens& line, size_t index) {
  // The state FetchLine and Deliver leave for that token of the line (no
  // line event: none is set when lines run directly); its class is the one
  // taken when the line was taken apart.
  const TRawToken& token = line.tokens[index];
  cur_ = &line;
  tokPos_ = index;
  pos_ = index + 1;
  tokFromCur_ = true;
  tokExtraLines_ = token.extraLines;
  tokText_ = &token.text;
  tokRaw_ = &token;
  tokUserIndex_ = token.userIndex;
  tokKind_ = token.kind;
  tokCode_ = token.code;
}

inline void TBasicInterpreter::DeliverLineStart(const TLineTokens& line) { DeliverToken(line, 0); }

[[gnu::always_inline]] inline bool TBasicInterpreter::StepForCounter() {
  if (!directPaths_) return false;
  TStackItem& frame = forStack_.back();
  if (Watches(frame.cache, frame.lowerName)) return false;
  // The variable both read and stored through the remembered places: an
  // ordinary one that no constant global hides.
  const TVarCache& cache = frame.cache;
  if (cache.plain != 1 || cache.globalStamp != globals_->Stamp() || cache.localStamp != locals_->Stamp()) {
    return false;
  }
  TVariable* var = cache.globalIndex >= 0  ? &globals_->Item(cache.globalIndex)
                   : cache.localIndex >= 0 ? &locals_->Item(cache.localIndex)
                                           : nullptr;
  if (!var || var->isConstant || !var->value.IsWholeNumberText()) return false;
  TScriptValue* slot = &var->value;
  int64_t n = slot->AsInteger();
  DropLineRest();
  if (frame.limit < n + 1) {
    forStack_.pop_back();
    return true;
  }
  slot->AssignWholeNumberText(n + 1);
  lineIndex_ = frame.line;
  return true;
}

inline void TBasicInterpreter::TokenClass(const TRawToken& t, TTokenKind& kind, uint8_t& code, int& userIndex) const {
  userIndex = -1;
  code = 0;
  switch (t.lex) {
    case TLex::Delimiter: kind = TTokenKind::Delimiter; break;
    case TLex::EndOfLine:
      kind = TTokenKind::EndOfLine;
      code = tc::EndOfLine;
      break;
    case TLex::Number: kind = TTokenKind::Number; break;
    case TLex::String: kind = TTokenKind::String; break;
    case TLex::Other: kind = TTokenKind::Other; break;
    case TLex::Word:
      // The class a word was given under the program's words, else found.
      if (t.gen == prog_->generation) {
        kind = t.kind;
        userIndex = t.userIndex;
        code = t.code;
      } else {
        code = Classify(t, kind, userIndex);
      }
      break;
  }
}

// Cuts program line `index` (and the lines a continued string takes).
TLineTokens LexLine(const std::vector<std::string>& lines, int index);

// Lines of a text: split at CR LF, LF or CR; a final line break adds no line.
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace plenor
