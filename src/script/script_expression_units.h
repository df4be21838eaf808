#pragma once
// Internal: expressions compiled once into units of steps, and the one
// evaluator that runs them.
//
// An expression is compiled where it begins (a line and a start token) the
// first time it is evaluated, by the grammar the language defines (sums,
// terms, powers, signs, parentheses, literals, variables, element names,
// built-in words and their arguments), into a flat list of steps over a
// value stack. Each step knows where the token reader stands when it runs,
// so that an error is reported at the line and token the language says,
// and the reader is left after the expression exactly where reading it
// would have left it.
//
// Reading may take another way depending on values: SUB/FUNC calls, host
// words (which read their own tokens) and a line without an end mark keep
// the token reader, and a step puts the reader in place, lets it read and
// compares where it ended with where the unit assumed; the argument and
// index readers stop when the run is halted (check steps); a failure inside
// an optional argument ends that argument where it failed. Where a step
// ends otherwise, the rest is compiled again for that end: the steps before
// are the same in both units, so evaluation goes on in the new unit with
// the same stack. The new unit is kept for the next evaluation.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/sysutils.h"
#include "script/basic_interpreter.h"
#include "script/script_tokens.h"

namespace plenor {

// The process-wide decimal separator through a kept reference: the
// settings never move, and a host may change them between statements.
[[gnu::always_inline]] inline char DecimalSeparator() {
  static const TFormatSettings& settings = FormatSettings();
  return settings.DecimalSeparator;
}

// Where the token reader stands: the current token of a line, delivered or
// put back, and the next token it delivers. A null line is the end of the
// script. Kind, code and user index are those the reader gave the token.
struct TReaderPlace {
  const TLineTokens* line = nullptr;
  uint32_t tok = 0;
  uint32_t next = 0;
  bool fromCur = false;
  TTokenKind kind = TTokenKind::EndOfScript;
  uint8_t code = tc::EndOfScript;
  int userIndex = -1;

  const TRawToken* Token() const { return line ? &line->tokens[tok] : nullptr; }
  // The program line the reader counts at this place, relative to others
  // of the same text (continued strings move it on).
  int LineCount() const {
    if (!line) return 0;
    const TRawToken& t = line->tokens[tok];
    return t.srcLine - (fromCur ? 0 : t.extraLines);
  }
  bool SameAs(const TReaderPlace& o) const {
    return line == o.line && (!line || (tok == o.tok && next == o.next && fromCur == o.fromCur));
  }
};

// The digits of n as AsText gives them, at the end of digits.
inline std::string_view WholeText(int64_t n, char (&digits)[24]) {
  uint64_t u = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  char* p = digits + sizeof digits;
  do {
    *--p = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (n < 0) *--p = '-';
  return std::string_view(p, static_cast<size_t>(digits + sizeof digits - p));
}

enum class TStepOp : uint8_t {
  Variable,
  Number,
  String,
  Param,  // an argument of the call whose body is one expression (see TUserFunction::expression)
  Zero,
  Word,   // reader: a host function, include() or a word with a name argument
  Call,   // reader: a SUB/FUNC call (only while running)
  Fetch,  // reader: the next token from the next line
  Check,  // the reader's loops go on only while the run does: a halted run reads on otherwise
  // Argument texts and element names: a text begun, a literal's text or a
  // value appended (a null value adds nothing to an argument), the element
  // of the name read, a built-in word called with its argument texts.
  BeginText,
  AppendText,
  AppendPiece,
  AppendIndex,
  GetElement,
  CallWord,
  Throw,  // an error the expression fails with
  // An optional argument: errors inside only recorded (the mode saved and
  // given back), its default text, and the argument ended where it failed
  // (the values and texts begun inside it dropped, its text the default).
  NoErrorOn,
  NoErrorOff,
  SetText,
  ArgFailed,
  ToFloat,
  Negate,
  Add,
  Sub,
  Mul,
  Divide,
  Mod,
  IntDiv,
  Power,
  Enter,
  Leave,       // a nesting level of the expression (bounded along the engine chain)
  Raise,       // a reported error; evaluation goes on as the reader's did
  TooComplex,  // past the operator bound: the expression fails here
  End,         // the value, the reader left with the next token put back
  EndZero,     // "Invalid Expression": 0, the reader left where it is
  // Quick steps that do what the `skip` steps after them do, when their
  // operands are there to be read in place (else those steps run): a word
  // of one argument of one piece, and the element of one index that is a
  // whole number (an operand, or "mod"/"div" of two).
  WordOfPiece,
  ElementOfWhole,
  // An operator whose operands are read in place, each perhaps through a
  // word of one piece of it ("ab" + str(i), val(x) + val(y)).
  FusedOperator,
};

// An operand read where it is: a variable, or a literal whose value is
// made once (a number's under the decimal separator it was made for).
struct TLeaf {
  TStepOp op = TStepOp::Zero;  // Variable, Number, String or Param; Zero: none
  const TRawToken* raw = nullptr;
  uint32_t param = 0;  // Param: the parameter's index
  // FusedOperator: the word of one piece whose value of the operand is the
  // operand, and where the reader stands when it runs.
  const TWordRow* word = nullptr;
  TReaderPlace wordAt;
  TReaderPlace at;  // where the reader stands when it reads the operand
  // A number literal made a float (a term that starts with it), and where
  // the reader stands when that is done.
  bool toFloat = false;
  TReaderPlace floatAt;
  mutable TScriptValue value;
  mutable char sep = 0;
  mutable bool floatOk = false;
};

struct TWordRow;

struct TExprStep {
  TStepOp op = TStepOp::Zero;
  uint32_t origin = 0;  // its index among the unit's steps (quick steps: of the step it came from)
  const char* message = nullptr;
  std::string text;                // BeginText, AppendText
  const TWordRow* word = nullptr;  // CallWord, with `count` arguments, those written in `given`
  // GetElement of one index of one piece: the array name's length, and
  // where the elements of the indexes read were found.
  uint32_t baseLength = 0;
  mutable TElementPlaces places;
  uint8_t count = 0;
  uint32_t given = 0;
  // ArgFailed: the values, levels and texts open when the argument began.
  uint32_t values = 0, texts = 0;
  int levels = 0;
  // Inside an optional argument: a failure ends the argument (only an
  // expression past the bounds goes on failing).
  bool guarded = false;
  // The unit was made for this step failing: when it does not, evaluation
  // goes on in the unit for it ending as usual.
  bool failsHere = false;
  bool beforeEnd = false;  // End comes next (and the step cannot lead to another unit)
  uint8_t skip = 0;        // WordOfPiece, ElementOfWhole, FusedOperator: the steps they stand for
  // ElementOfWhole: Mod or IntDiv of left and right, else left alone.
  // FusedOperator: the operator.
  TStepOp inner = TStepOp::Zero;
  bool running = true;  // Check: the state the rest was compiled for
  TReaderPlace at;      // where the reader stands when the step runs
  TReaderPlace end;     // reader steps: where the reader is assumed to end
  // Variable, Number, String: the value pushed; Word, Call: the
  // name's token in left.raw. Operators: operands read where they are
  // (else taken from the stack).
  TLeaf left, right;
  bool ReaderStep() const { return op == TStepOp::Word || op == TStepOp::Call || op == TStepOp::Fetch; }
};

// A reader step of a unit that ended at another place than assumed
// (running -1), a check that found the run in the other state (running 0
// or 1), or a step inside an optional argument that failed with the reader
// at `end` (running kFailed).
struct TStepEnd {
  static constexpr int8_t kFailed = 2;
  uint32_t step = 0;
  TReaderPlace end;
  int8_t running = -1;
  bool SameAs(const TStepEnd& o) const {
    return step == o.step && running == o.running && ((running != 0 && running != 1) ? end.SameAs(o.end) : true);
  }
};

// Units that run without the evaluation's general loop (RunOneStep): the
// quick steps are one operand, or one operator on two operands read where
// they are, and the end (OneStep); or one step that stands for all the
// others (the element of a whole index, a word of one piece, an operator on
// two words' floats, any other fused operator), those steps, and the end.
enum class TUnitShape : uint8_t { General, OneStep, Element, Word, FloatWords, Fused };

struct TExprUnit {
  uint32_t gen = 0;
  TReaderPlace start;  // the expression's first token, delivered
  std::vector<TStepEnd> ends;
  std::vector<TExprStep> steps;
  uint32_t maxStack = 1;
  int levels = 0;  // deepest nesting of its levels
  // Without reader steps: the steps without the nesting levels and with
  // operands read in place, for when the levels cannot reach the bound.
  // Both lists have the same steps up to any step, so evaluation may go on
  // from one in the other's.
  bool plain = true;
  std::vector<TExprStep> quick;
  TUnitShape shape = TUnitShape::General;
  // Without reader steps, reports or error modes: a direct path runs it
  // without placing the reader (see TBasicInterpreter::DirectUnit).
  bool direct = false;
};

// The units of one start token: the one evaluation begins with, and all
// made for other ends of reader steps or other word tables (kept while the
// line lives, as an evaluation may still run one; beyond the bounds, units
// are made for the one evaluation).
struct TExprSlot {
  // An expression that reads on over many lines learns where each line
  // fetched ends one evaluation at a time, a unit for each: room for a long
  // chain of them, or every evaluation past the last would compile the rest.
  static constexpr size_t kMaxUnits = 64;
  // Steps all the lines of a program keep (TProgramData::keptSteps).
  static constexpr size_t kMaxKeptSteps = size_t{1} << 18;
  uint32_t start = 0;
  const TExprUnit* first = nullptr;
  std::vector<std::shared_ptr<const TExprUnit>> units;
};

// A variable that does not exist reads as this.
inline const TScriptValue& MissingValue() {
  static const TScriptValue zero("0");
  return zero;
}

// An operand read where it is, null when it has to be made (a number
// literal made a float that does not read as a number) or read through the
// variable event.
[[gnu::always_inline]] inline const TScriptValue* TBasicInterpreter::LeafInPlace(const TLeaf& leaf) {
  const TRawToken& raw = *leaf.raw;
  switch (leaf.op) {
    case TStepOp::Variable: {
      if (syntaxCheck_ || Watches(raw.varCache, raw.lower)) return nullptr;
      const TScriptValue* v = FindVariableCached(raw.lower, raw.varCache);
      return v ? v : &MissingValue();
    }
    case TStepOp::Param: return &paramValues_[leaf.param];
    case TStepOp::Number:
      if (leaf.sep != DecimalSeparator()) [[unlikely]]
        MakeLiteral(leaf);
      return leaf.toFloat && !leaf.floatOk ? nullptr : &leaf.value;
    default: return &leaf.value;
  }
}

// DirectValue, an operand read where it is (else the value is made in
// scratch).
[[gnu::always_inline]] inline const TScriptValue* TBasicInterpreter::DirectRead(const TDirectExpr& expr,
                                                                                TScriptValue& scratch) {
  const TExprUnit& unit = *expr.unit;
  if (unit.shape == TUnitShape::OneStep && prog_->exprNesting + unit.levels <= kMaxExpressionDepth) {
    const TExprStep& step = unit.quick[0];
    if (step.op == TStepOp::Variable || step.op == TStepOp::Number || step.op == TStepOp::String ||
        step.op == TStepOp::Param) {
      if (const TScriptValue* v = LeafInPlace(step.left)) return v;
      scratch = MadeLeaf(step.left);
      return &scratch;
    }
  }
  DirectValue(expr, scratch);
  return &scratch;
}

// The value of a piece of a direct line, read in place where it can be.
[[gnu::always_inline]] inline const TScriptValue* TBasicInterpreter::DirectPieceValue(const TDirectPiece& piece,
                                                                                      TScriptValue& scratch) {
  return piece.expr ? DirectRead(piece.expr, scratch) : &piece.literal;
}

}  // namespace plenor
