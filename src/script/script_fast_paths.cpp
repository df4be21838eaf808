// Direct paths of common lines: assignments ("name = expression", also to
// an element) whose expression holds variables, elements, literals,
// operators, parentheses and words that only compute from their arguments;
// SUB/FUNC calls as a statement or as a whole right side; WHILE and IF
// conditions; GOSUB to a label; ENDFOR, ENDWHILE, RETURN, ENDSUB and
// ENDFUNC; lines holding only a label. Such a line is taken apart once (per
// program generation) and then runs without the token reader: for the
// statement loop, RunDirectLines runs such lines one after another. Their
// expressions are the units the reader evaluates, run by the one evaluator
// without placing the reader; a failure places it where the evaluation
// failed, and the statement loop goes on from there as after any failed
// statement. Anything else and line events go through the token reader.

#include <algorithm>
#include <cmath>

#include "platform/rtl/sysutils.h"
#include "script/basic_interpreter.h"
#include "script/script_expression_units.h"
#include "script/script_tokens.h"
#include "script/script_words.h"

namespace plenor {

namespace {

// The text of an index piece as the index reader joins it (AsText), in
// digits for whole numbers or in text for anything else but a text.
std::string_view IndexText(const TScriptValue& v, char (&digits)[24], std::string& text) {
  if (v.IsText()) return v.TextRef();
  if (v.Kind() == TValueKind::Integer) return WholeText(v.AsInteger(), digits);
  text = v.AsText();
  return text;
}

// Removes an element name from the end of the name buffer when it is done
// with, also when its evaluation throws.
struct TElementNameScope {
  std::string& buffer;
  size_t start;
  ~TElementNameScope() {
    if (buffer.size() != start) buffer.resize(start);
  }
  std::string_view Name() const { return std::string_view(buffer).substr(start); }
};

// Adds the text of a SUB/FUNC argument piece, as AsText would make it;
// whole numbers are written in place (FloatToScriptText gives their digits).
void AppendArgumentText(std::string& out, const TScriptValue& v) {
  int64_t whole;
  switch (v.Kind()) {
    case TValueKind::Text: out += v.TextRef(); return;
    case TValueKind::Null: return;
    case TValueKind::Integer: whole = v.AsInteger(); break;
    case TValueKind::Float: {
      double d = v.AsFloat();
      whole = d > -1e15 && d < 1e15 ? static_cast<int64_t>(d) : 0;
      if (static_cast<double>(whole) != d) {
        out += v.AsText();
        return;
      }
      break;
    }
    default: out += v.AsText(); return;
  }
  char digits[24];
  out += WholeText(whole, digits);
}

// Makes target the text of a one-piece SUB/FUNC argument, as
// AppendArgumentText would write it. Texts arrive as plain texts (a number
// read from a literal depends on the format settings); the digits of whole
// numbers read the same under any.
[[gnu::always_inline]] inline void AssignArgumentText(TScriptValue& target, const TScriptValue& v) {
  switch (v.Kind()) {
    case TValueKind::Text:
      // The plain digits of a whole number (a counter's) read the same under
      // any format settings: they keep their number, and val reads them
      // without parsing.
      if (v.IsWholeNumberText()) target = v;
      else target.AssignText(v.TextRef());
      return;
    case TValueKind::Integer: {
      int64_t whole = v.AsInteger();
      if (!target.IsWholeNumberText(whole)) target.AssignWholeNumberText(whole);
      return;
    }
    case TValueKind::Float: {
      double d = v.AsFloat();
      int64_t whole = d > -1e15 && d < 1e15 ? static_cast<int64_t>(d) : 0;
      if (static_cast<double>(whole) == d) {
        // The same number as in the last call is common: left as it is.
        if (!target.IsWholeNumberText(whole)) target.AssignWholeNumberText(whole);
        return;
      }
      break;
    }
    default: break;
  }
  target = TScriptValue(v.AsText());
}

// Expression levels the reader is in when it calls the SUB/FUNC that is the
// whole right side of an assignment.
constexpr int kCallInAssignment = 2;

}  // namespace

// Takes a line apart the way the statement readers walk its tokens: its
// expressions are the units the reader evaluates, each compiled where it
// begins, and the token after each is where its unit leaves the reader.
// Anything the direct paths do not run (an expression that reports, reads
// on past the line, calls or reads tokens itself) leaves the line to the
// reader.
class TDirectBuilder {
 public:
  TDirectBuilder(TBasicInterpreter& engine, const TLineTokens& line, const std::vector<TTokenKind>& kinds,
                 TDirectForm& out)
      : e_(engine), line_(line), tokens_(line.tokens), kinds_(kinds), out_(out) {}

  // Arguments of a SUB/FUNC call from the "(" at `open`, one per parameter,
  // then ")" and the end mark.
  bool BuildCall(size_t open, size_t paramCount) {
    pos_ = open;
    if (!IsDelim('(')) return false;
    bool putBack = false;  // the current token was read and put back
    for (size_t i = 0; i < paramCount; ++i) {
      TDirectForm::TCallArg arg;
      if (!IsDelim(')') && Kind() != TTokenKind::EndOfLine) {
        putBack = false;
        while (true) {
          ++pos_;
          if (IsDelim(')')) {
            putBack = true;
            break;
          }
          if (Kind() == TTokenKind::EndOfLine) return false;
          arg.given = true;
          if (Kind() == TTokenKind::String) {
            arg.pieces.push_back(Literal());
          } else {
            if (Kind() == TTokenKind::Other && tokens_[pos_].text == "&") {
              ++pos_;
              if (Kind() != TTokenKind::Variable) return false;
              arg.reference = &tokens_[pos_];
            }
            TDirectPiece piece;
            if (!Expression(piece.expr)) return false;
            arg.pieces.push_back(std::move(piece));
          }
          if (IsDelim(',')) break;
          if (IsDelim(')')) {
            putBack = true;
            break;
          }
          if (Kind() == TTokenKind::EndOfLine) return false;
        }
      }
      out_.callArgs.push_back(std::move(arg));
    }
    size_t close = putBack ? pos_ : pos_ + 1;
    pos_ = close;
    if (close >= End() || !IsDelim(')')) return false;
    return close + 1 == End();
  }

  // Comparisons from token 1 to the end mark, or to "then" and the end mark
  // when thenEnds.
  bool BuildCondition(bool thenEnds) {
    pos_ = 1;
    bool connectorAnd = true;
    while (true) {
      TDirectForm::TComparison c;
      c.connectorAnd = connectorAnd;
      if (!Expression(c.left) || Kind() != TTokenKind::Delimiter) return false;
      const std::string& op = tokens_[pos_].text;
      if (op == "=") c.op = '=';
      else if (op == "<>") c.op = '#';
      else if (op == "<") c.op = '<';
      else if (op == ">") c.op = '>';
      else if (op == "<=") c.op = 'l';
      else if (op == ">=") c.op = 'g';
      else return false;
      ++pos_;
      if (!Expression(c.right)) return false;
      out_.comparisons.push_back(c);
      if (Kind() == TTokenKind::EndOfLine) return pos_ == End();
      if (thenEnds && Kind() == TTokenKind::Keyword && tokens_[pos_].code == tc::Then) return pos_ + 1 == End();
      if (Kind() != TTokenKind::Variable) return false;
      const std::string& word = tokens_[pos_].lower;
      if (word != "and" && word != "or") return false;
      connectorAnd = word == "and";
      ++pos_;
    }
  }

  // "name [ indexes ] = expression" from token 1 up to the end mark: each
  // index pieces joined by single tokens as the index reader reads them.
  bool BuildElementAssignment() {
    pos_ = 1;
    while (true) {
      std::vector<TDirectPiece> pieces;
      while (true) {
        ++pos_;
        if (pos_ >= End()) return false;
        if (Kind() == TTokenKind::String) {
          pieces.push_back(Literal());
        } else {
          TDirectPiece piece;
          if (!Expression(piece.expr)) return false;
          pieces.push_back(std::move(piece));
        }
        if (Kind() == TTokenKind::EndOfLine) return false;
        const std::string& t = tokens_[pos_].text;
        if (t == "," || t == "]") {
          if (Kind() == TTokenKind::String) return false;
          break;
        }
      }
      out_.targetIndexes.push_back(std::move(pieces));
      if (IsDelim(',')) continue;
      if (Kind() != TTokenKind::Other) return false;  // "]"
      ++pos_;
      break;
    }
    if (!IsDelim('=')) return false;
    ++pos_;
    return Expression(out_.root) && pos_ == End();
  }

  // From token 2 (after "name =") up to the end mark.
  bool Build() {
    pos_ = 2;
    return Expression(out_.root) && pos_ == End();
  }

 private:
  size_t End() const { return tokens_.size() - 1; }  // the end mark
  TTokenKind Kind() const { return pos_ < End() ? kinds_[pos_] : TTokenKind::EndOfLine; }
  bool IsDelim(char c) const {
    return Kind() == TTokenKind::Delimiter && tokens_[pos_].text.size() == 1 && tokens_[pos_].text[0] == c;
  }
  TDirectPiece Literal() {
    TDirectPiece piece;
    piece.literal = TScriptValue(tokens_[pos_].text);
    ++pos_;
    return piece;
  }
  // The expression at the current token, direct and ending on the line;
  // the token after it is current.
  bool Expression(TDirectExpr& expr) {
    if (pos_ >= End()) return false;
    TExprSlot& at = e_.SlotAt(line_, static_cast<uint32_t>(pos_));
    const TExprUnit* unit = e_.DirectUnit(at, line_);
    if (!unit || unit->steps.empty() || unit->steps.back().op != TStepOp::End) return false;
    const TReaderPlace& after = unit->steps.back().at;
    if (after.line != &line_ || after.tok <= pos_) return false;
    pos_ = after.tok;
    out_.nesting = std::max(out_.nesting, unit->levels);
    expr.slot = &at;
    expr.unit = unit;
    return true;
  }

  TBasicInterpreter& e_;
  const TLineTokens& line_;
  const std::vector<TRawToken>& tokens_;
  const std::vector<TTokenKind>& kinds_;
  TDirectForm& out_;
  size_t pos_ = 0;
};

void TBasicInterpreter::CompileFastLine(const TLineTokens& line) {
  TDirectForm& form = line.direct;
  form = TDirectForm();
  form.gen = prog_->generation;
  form.passOver = line.skip;
  const auto& tokens = line.tokens;
  if (form.passOver || tokens.size() < 2 || tokens.back().lex != TLex::EndOfLine) return;
  std::vector<TTokenKind> kinds(tokens.size(), TTokenKind::None);
  for (size_t i = 0; i < tokens.size(); ++i) {
    const TRawToken& t = tokens[i];
    if (t.extraLines != 0) return;
    switch (t.lex) {
      case TLex::Delimiter: kinds[i] = TTokenKind::Delimiter; break;
      case TLex::EndOfLine: kinds[i] = TTokenKind::EndOfLine; break;
      case TLex::Number: kinds[i] = TTokenKind::Number; break;
      case TLex::String: kinds[i] = TTokenKind::String; break;
      case TLex::Other: kinds[i] = TTokenKind::Other; break;
      case TLex::Word: {
        int userIndex = -1;
        Classify(t, kinds[i], userIndex);
        break;
      }
    }
  }
  if (tokens.size() == 2 && kinds[0] == TTokenKind::Keyword &&
      (tokens[0].code == tc::EndFor || tokens[0].code == tc::EndWhile || tokens[0].code == tc::Return ||
       tokens[0].code == tc::EndSub)) {
    form.closer = tokens[0].code;
    return;
  }
  if (kinds[0] == TTokenKind::Label && tokens.size() == 3 && tokens[1].text == ":") {
    form.passOver = true;
    return;
  }
  if (kinds[0] == TTokenKind::Keyword && tokens[0].code == tc::Gosub && tokens.size() >= 3 &&
      tokens[1].lex != TLex::EndOfLine) {
    auto label = prog_->labels.find(tokens[1].lex == TLex::Word ? tokens[1].lower : std::string());
    if (label != prog_->labels.end()) {
      form.gosubLine = label->second;
      form.usable = true;
    }
    return;
  }
  TDirectForm built;
  built.gen = form.gen;
  TDirectBuilder builder(*this, line, kinds, built);
  if (kinds[0] == TTokenKind::Keyword && (tokens[0].code == tc::While || tokens[0].code == tc::If)) {
    if (builder.BuildCondition(tokens[0].code == tc::If)) {
      built.usable = true;
      form = std::move(built);
    }
    return;
  }
  size_t callAt = 0;
  if (kinds[0] == TTokenKind::UserFunction) {
    built.callStatement = true;
  } else {
    if (kinds[0] != TTokenKind::Variable || !ValidVariableName(tokens[0].text) || tokens.size() < 4) return;
    built.elementTarget = kinds[1] == TTokenKind::Other && tokens[1].text == "[";
    if (!built.elementTarget && (kinds[1] != TTokenKind::Delimiter || tokens[1].text != "=")) return;
    callAt = !built.elementTarget && kinds[2] == TTokenKind::UserFunction ? 2 : 0;
  }
  if (built.callStatement || callAt != 0) {
    int index = tokens[callAt].userIndex;
    if (index < 0 || index >= static_cast<int>(prog_->subs.size())) return;
    TUserFunction& def = prog_->subs[index];
    if (!def.paramsParsed) ParseParameters(def);
    if (!builder.BuildCall(callAt + 1, def.params.size())) return;
    // The reader calls the right side of an assignment two levels deep in
    // its expression (additive level, power).
    if (!built.callStatement) built.nesting += kCallInAssignment;
    built.callSub = index;
    built.plainArgs = true;
    for (const auto& arg : built.callArgs) {
      if (arg.reference) built.anyReference = true;
      if (!arg.given || arg.pieces.size() != 1 || arg.reference) built.plainArgs = false;
    }
    built.settledArgs = built.plainArgs;
    for (const auto& arg : built.callArgs) {
      for (const TDirectPiece& piece : arg.pieces) {
        if (!piece.expr) continue;
        const TExprUnit& unit = *piece.expr.unit;
        const TExprStep& step = unit.quick[0];
        // (A number of digits alone reads as one under any settings.)
        const bool digits = step.op == TStepOp::Number && !step.left.raw->text.empty() &&
                            std::all_of(step.left.raw->text.begin(), step.left.raw->text.end(),
                                        [](char c) { return c >= '0' && c <= '9'; });
        if (unit.shape != TUnitShape::OneStep || (step.left.toFloat && !digits) ||
            (step.op != TStepOp::Variable && step.op != TStepOp::Number && step.op != TStepOp::String)) {
          built.settledArgs = false;
        }
      }
    }
  } else if (!(built.elementTarget ? builder.BuildElementAssignment() : builder.Build())) {
    return;
  }
  built.endPos = tokens.size() - 1;
  built.usable = true;
  form = std::move(built);
}

// Each line is one turn of the statement loop: ProcessMessages is called
// once for it, with the line's number and its first token's kind and code
// in place (the rest of the reader state is set when a statement or a stop
// needs it). The conditions are checked again for every line because the
// host may change them while it processes messages.
TBasicInterpreter::TDirectEnd TBasicInterpreter::RunDirectLines() {
  if (cur_ && pos_ < cur_->tokens.size()) {
    // The end mark as the line's last token: what Deliver does for it.
    if (pos_ + 1 != cur_->tokens.size()) return TDirectEnd::NextToken;
    const TRawToken& mark = cur_->tokens[pos_];
    if (mark.lex != TLex::EndOfLine || mark.extraLines != 0) return TDirectEnd::NextToken;
    LeaveReaderAfterEndMark(pos_);
    return TDirectEnd::Delivered;
  }
  // Every change of the program raises the generation.
  const auto& cache = prog_->tokenCache;
  const size_t count = prog_->lines.size();
  const uint32_t generation = prog_->generation;
  if (syntaxCheck_ || cache.size() != count) return TDirectEnd::NextToken;
  while (true) {
    if (!directPaths_ || (onLineActive_ && OnLine) || prog_->generation != generation) return TDirectEnd::NextToken;
    size_t index = static_cast<size_t>(lineIndex_);  // a negative index is out of range too
    const TLineTokens* line = nullptr;
    for (; index < count; ++index) {
      line = cache[index].get();
      if (!line) return TDirectEnd::NextToken;
      if (line->direct.gen != generation) CompileFastLine(*line);
      if (!line->direct.passOver) break;
    }
    if (index >= count) return TDirectEnd::NextToken;
    const TDirectForm& form = line->direct;
    if (!form.usable && form.closer == 0) return TDirectEnd::NextToken;
    if (!FastNestingFits(form)) return TDirectEnd::NextToken;
    const TRawToken& first = line->tokens[0];
    lineIndex_ = static_cast<int>(index) + 1;
    tokKind_ = first.kind;
    tokCode_ = first.code;
    ProcessMessages();
    if (!running_) {
      // A stop during ProcessMessages has set the kind and code.
      TTokenKind kind = tokKind_;
      uint8_t code = tokCode_;
      DeliverLineStart(*line);
      tokKind_ = kind;
      tokCode_ = code;
      return TDirectEnd::Stopped;
    }
    bool done = false;
    try {
      switch (form.closer) {
        case tc::EndFor:
          if (forStack_.size() > forBase_) {
            if (!StepForCounter()) StepFor();
            done = true;
          }
          break;
        case tc::EndWhile: done = JumpBack(whileStack_, whileBase_); break;
        case tc::Return: done = JumpBack(gosubStack_, gosubBase_); break;
        default:
          if (form.gosubLine >= 0) {
            // As DoGoto; the reader reports a full stack.
            if (GosubStackFull()) break;
            gosubStack_.push_back(lineIndex_);
            lineIndex_ = form.gosubLine;
            DropLineRest();
            done = true;
            break;
          }
          if (form.callSub >= 0) {
            // The reader state is set once the call is made (or by
            // DeliverLineStart below when it is not).
            cur_ = line;
            callEntered_ = false;
            done = FastCallLine(*line);
            break;
          }
          if (form.root && exprDepth_ == 0) {
            // An assignment; the reader goes on at the next line (the
            // next turn at once, the commonest line).
            FastAssign(*line);
            DropLineRest();
            if (!running_) return TDirectEnd::NextTurn;
            continue;
          }
          done = DirectCondition(*line);
          break;
      }
    } catch (const std::exception& e) {
      // The reader where the statement failed: a condition has put it
      // there, an assignment where its evaluation failed; a call that
      // failed before it was made, and any other line, at the line's start.
      if (form.callSub >= 0) {
        const bool made =
            callEntered_ || (cur_ == line && tokFromCur_ && tokPos_ == form.endPos && pos_ == form.endPos + 1);
        if (!made) DeliverLineStart(*line);
      } else if (form.root) {
        PlaceDirectFailure(*line, form.endPos);
      } else if (form.comparisons.empty()) {
        DeliverLineStart(*line);
      }
      // A run already halted (an error reported in a body) reports only that.
      if (!running_) return TDirectEnd::Stopped;
      if (noErrorMode_) return TDirectEnd::NextTurn;
      RaiseError(e.what());
      return TDirectEnd::Stopped;
    }
    // Errors are left to the statement loop, and so is the reader state of
    // a statement that read on.
    if (!done) {
      DeliverLineStart(*line);
      return TDirectEnd::Dispatch;
    }
    if (!running_ || (cur_ && pos_ < cur_->tokens.size())) return TDirectEnd::NextTurn;
  }
}

// The text of an index piece as the index reader joins it: a literal as
// written, a whole number's digits, or its expression's value as text;
// scratch, digits and text hold what it refers to.
std::string_view TBasicInterpreter::DirectIndexText(const TDirectPiece& piece, TScriptValue& scratch,
                                                    char (&digits)[24], std::string& text) {
  if (!piece.expr) return piece.literal.TextRef();
  int64_t whole;
  if (DirectWhole(piece.expr, whole)) return WholeText(whole, digits);
  return IndexText(*DirectRead(piece.expr, scratch), digits, text);
}

void TBasicInterpreter::DirectElementName(const std::string& base,
                                          const std::vector<std::vector<TDirectPiece>>& indexes) {
  elementName_ += base;
  elementName_ += '[';
  for (size_t i = 0; i < indexes.size(); ++i) {
    if (i) elementName_ += ',';
    for (const TDirectPiece& piece : indexes[i]) {
      TScriptValue scratch;
      char digits[24];
      std::string text;
      elementName_ += DirectIndexText(piece, scratch, digits, text);
      // A host that stopped the run in a read: the index reader reads no
      // more of the name.
      if (!running_) return;
    }
  }
  elementName_ += ']';
}

void TBasicInterpreter::FastAssign(const TLineTokens& line) {
  const TDirectForm& form = line.direct;
  const TRawToken& target = line.tokens[0];
  directFailAt_ = nullptr;
  if (form.elementTarget) {
    FastElementAssignment(line, target);
    return;
  }
  // Evaluation changes no variable, so the place found first stays valid;
  // the value is made straight in it (a failing evaluation leaves it as it
  // was). A variable event may change them, or stop the run, while the
  // expression is read (host variables do neither: see
  // THostVariables::Access): the value is then stored afterwards, and not
  // at all once the run has stopped, as the reader's assignment does.
  if (!OnVariable) {
    if (TScriptValue* slot = StoredSlotCached(target.text, target.lower, target.varCache)) {
      DirectValue(form.root, *slot);
      return;
    }
  }
  TScriptValue value;
  DirectValue(form.root, value);
  if (!running_) return;
  if (TVarCache& cache = target.varCache;
      !OnVariable && HostLeaves(cache) && cache.plain == 1 && cache.globalStamp == globals_->Stamp() &&
      cache.localStamp == locals_->Stamp() && cache.globalIndex < 0 && cache.localIndex < 0) {
    // In neither list (a body's `result` on every call): added as
    // SetVariableCached would, its kept entry taking the value in place.
    TVariable* kept = locals_->AppendKept(cache.appendStamp);
    if (!kept) {
      kept = &locals_->Append(target.text);
      cache.appendStamp = locals_->Stamp();
    }
    TVariable& var = *kept;
    var.varType = value.VarType();
    var.value = std::move(value);
    var.isConstant = false;
  } else {
    SetVariableCached(target.text, target.lower, target.varCache, std::move(value));
  }
}

void TBasicInterpreter::PlaceDirectFailure(const TLineTokens& line, size_t endPos) {
  if (directFailAt_) {
    PlaceReader(*directFailAt_, lineIndex_);
  } else {
    cur_ = &line;
    LeaveReaderAfterEndMark(endPos);
  }
  directFailAt_ = nullptr;
}

void TBasicInterpreter::FastElementAssignment(const TLineTokens& line, const TRawToken& target) {
  const TDirectForm& form = line.direct;
  const auto& indexes = form.targetIndexes;
  const bool onePiece = indexes.size() == 1 && indexes[0].size() == 1;
  TScriptValue value;
  TElementNameScope scope{elementName_, elementName_.size()};
  char digits[24];
  int64_t whole;
  if (onePiece && indexes[0][0].expr && !WatchesElements() && DirectWhole(indexes[0][0].expr, whole)) {
    // An existing element of a whole index takes the value in place, its
    // place remembered by the number. Evaluation changes no variable, so
    // the place looked at first stays valid (unless a host watches: see
    // FastAssign).
    TElementPlace& place = form.targetPlaces.For(whole);
    const bool inPlace = !OnVariable && PlaceCurrent(place, whole);
    DirectValue(form.root, inPlace ? PlacedValue(place) : value);
    if (inPlace || !running_) return;
    if (PlaceCurrent(place, whole)) {
      PlacedValue(place) = std::move(value);
    } else if (LocateIndexedStore(target, WholeText(whole, digits), place)) {
      place.byWhole = true;
      place.whole = whole;
      PlacedValue(place) = std::move(value);
    } else {
      SetVariable(scope.Name(), value);
    }
    return;
  }
  TScriptValue indexScratch;
  std::string text;
  std::string_view index;
  if (onePiece)
    index = DirectIndexText(indexes[0][0], indexScratch, digits, text);
  else
    DirectElementName(target.text, indexes);
  // (A host that stopped the run in a read: nothing more is read or stored.)
  if (!running_) return;
  DirectValue(form.root, value);
  if (!running_) return;
  // An existing element takes the value in place (one index of one piece:
  // its place is remembered by its text); anything else, and every store
  // the event watches, takes SetVariable.
  TElementPlace found;
  TElementPlace* place = &found;
  if (WatchesElements()) {
    place = nullptr;
    if (onePiece) AppendElementName(target.text, index);
  } else if (onePiece) {
    place = &form.targetPlaces.For(index);
    if (!PlaceCurrent(*place, index) && !LocateIndexedStore(target, index, *place)) place = nullptr;
  } else if (!LocateStoredElement(scope.Name(), target, found)) {
    place = nullptr;
  }
  if (place) {
    PlacedValue(*place) = std::move(value);
  } else {
    SetVariable(scope.Name(), value);
  }
}

bool TBasicInterpreter::DirectCondition(const TLineTokens& line) {
  const TDirectForm& form = line.direct;
  if (exprDepth_ != 0 || form.comparisons.empty()) return false;
  bool result = true;
  // A comparison of values that do not compare: the reader reports it after
  // reading its right side, and the condition does not hold.
  const TDirectForm::TComparison* unordered = nullptr;
  directFailAt_ = nullptr;
  try {
    for (const auto& c : form.comparisons) {
      // The left side is kept apart: reading the right one may run a
      // watching host's code.
      TScriptValue a, b;
      const TScriptValue* x = DirectRead(c.left, a);
      if (x != &a && MayWatch()) {
        a = *x;
        x = &a;
      }
      // A host that stopped the run in a read: the reader reads nothing
      // more of the condition.
      if (!running_) break;
      const TScriptValue* y = DirectRead(c.right, b);
      if (!running_) break;
      int order;
      try {
        order = VarCompare(*x, *y);
      } catch (const std::exception&) {
        unordered = &c;
        break;
      }
      bool holds;
      switch (c.op) {
        case '#': holds = order != 0; break;
        case 'g': holds = order >= 0; break;
        case 'l': holds = order <= 0; break;
        case '=': holds = order == 0; break;
        case '<': holds = order < 0; break;
        default: holds = order > 0; break;
      }
      result = c.connectorAnd ? (result && holds) : (result || holds);
    }
  } catch (...) {
    PlaceDirectFailure(line, line.tokens.size() - 1);
    throw;
  }
  if (!running_) {
    DropLineRest();
    return true;
  }
  if (unordered) {
    PlaceReader(unordered->right.unit->steps.back().at, lineIndex_);
    RaiseError("Invalid Comparison");
    if (!running_) return true;
    result = false;
  } else {
    // The reader goes on (or skips) from the next line.
    DropLineRest();
  }
  if (line.tokens[0].code == tc::While) {
    if (result) whileStack_.push_back(lineIndex_ - 1);
    else SkipTokens(tc::While, -1, -1, tc::EndWhile);
  } else if (!result) {
    SkipTokens(tc::If, tc::Else, -1, tc::EndIf);
  }
  return true;
}

inline void TBasicInterpreter::StoreCallResult(const TLineTokens& line, TScriptValue&& result) {
  if (line.direct.callStatement || !running_) return;
  const TRawToken& target = line.tokens[0];
  if (TScriptValue* slot = StoredSlotCached(target.text, target.lower, target.varCache)) {
    *slot = std::move(result);
  } else {
    SetVariableCached(target.text, target.lower, target.varCache, std::move(result));
  }
}

bool TBasicInterpreter::FastCallLine(const TLineTokens& line) {
  const TDirectForm& form = line.direct;
  if (exprDepth_ != 0 || prog_->subDepth >= kMaxSubDepth) return false;
  // The body runs as deep in expressions as the reader would run it.
  struct TNesting {
    int& nesting;
    int by;
    ~TNesting() { nesting -= by; }
  } nesting{prog_->exprNesting, form.callStatement ? 0 : kCallInAssignment};
  nesting.nesting += nesting.by;
  // The call goes through CallUserFunction, so that a host that overrides
  // it sees it; the engine's own finds this line pending and makes the call
  // directly, or reads the arguments at the name as the reader would.
  const size_t namePos = form.callStatement ? 0 : 2;
  DeliverToken(line, namePos);
  // Inside an assignment the reader would be two expressions deep.
  struct TDepth {
    int& depth;
    int by;
    ~TDepth() { depth -= by; }
  } depth{exprDepth_, form.callStatement ? 0 : kCallInAssignment};
  depth.depth += depth.by;
  struct TPending {
    const TLineTokens*& call;
    ~TPending() { call = nullptr; }  // an override that never called ours leaves it
  } pending{pendingCall_};
  pendingCall_ = &line;
  callMade_ = false;
  callEntered_ = true;
  TScriptValue result;
  CallUserFunction(form.callSub, result);
  if (callMade_) {
    StoreCallResult(line, std::move(result));
    return true;
  }
  // The reader's way: the assignment ends as the reader's would, with the
  // token after ")" given back.
  if (!form.callStatement) {
    PutBack();
    if (!running_) return true;
    const TRawToken& target = line.tokens[0];
    SetVariableCached(target.text, target.lower, target.varCache, std::move(result));
  }
  return true;
}

bool TBasicInterpreter::MakePendingCall(const TLineTokens& line, TScriptValue& result) {
  const TDirectForm& form = line.direct;
  TUserFunction& def = prog_->subs[form.callSub];
  size_t count = def.params.size();
  if (form.callArgs.size() != count) return false;
  // An argument that fails is read again by the reader (which takes the
  // default): a watching host would see its reads twice, so it sees the
  // reader's alone unless no argument can fail.
  if (MayWatch() && !form.settledArgs) return false;
  // Only parameters that land in the body's own locals: then reading the
  // arguments first and binding them afterwards is the same as the
  // reader's turn by turn. Looked at again only when the globals change.
  if (def.localParamsStamp != globals_->Stamp()) {
    for (auto& param : def.params) {
      if (param.name.empty()) continue;
      TVarCache& cache = param.cache;
      if (cache.plain < 0) {
        cache.plain = !(param.lower.find('[') != std::string::npos ||
                        param.lower.compare(0, globalPrefix_.size(), globalPrefix_) == 0);
      }
      if (cache.plain != 1) return false;
      if (cache.globalStamp != globals_->Stamp()) {
        cache.globalIndex = globals_->IndexOfLower(param.lower);
        cache.globalStamp = globals_->Stamp();
      }
      if (cache.globalIndex >= 0) return false;
    }
    def.localParamsStamp = globals_->Stamp();
  }
  // A body of direct assignments runs without a statement loop when no
  // argument is written back and no line event or debugger watches.
  bool direct = !form.anyReference && !OnLine && !(OnIncludeSwitch && onLineActive_) &&
                (def.bodyGen == prog_->generation ? def.bodyEnd >= 0 : DirectBody(def));
  // Both ways fill the frame without the events a watching host sees (and
  // without a variable event nothing can stop the run while they read the
  // arguments: host variables do not).
  const bool watched = CallWatched(def);
  TCallOutcome outcome = TCallOutcome::NotTaken;
  if (direct && form.plainArgs && def.distinctNames && !watched) {
    outcome = def.expression ? TryExpressionCall(line, def, result) : TCallOutcome::NotTaken;
    if (outcome == TCallOutcome::NotTaken && def.frameStamp != 0) outcome = TryRefilledCall(line, def, result);
    if (outcome == TCallOutcome::Made) return true;
    if (outcome == TCallOutcome::Failed) return ArgumentsFailed(form, result);
  }
  return MakeFrameCall(line, def, direct, watched, outcome == TCallOutcome::ArgumentsRead, result);
}

bool TBasicInterpreter::MakeFrameCall(const TLineTokens& line, TUserFunction& def, bool direct, bool watched,
                                      bool argumentsRead, TScriptValue& result) {
  const TDirectForm& form = line.direct;
  const size_t count = def.params.size();
  const bool watching = MayWatch();
  // The arguments go straight into the body's locals: until the call is
  // made they are the frame's alone, and a failed argument gives the list
  // back untouched by anyone else.
  TFrameLocals frame{*this, TakeFrameLocals()};
  TVariableList& locals = *frame.list;
  std::vector<std::pair<size_t, std::string>> references;
  try {
    for (size_t i = 0; i < count; ++i) {
      // Once a host stopped the run in a read, the reader reads the rest of
      // the (settled) arguments without evaluating them: a string literal
      // as written, anything else as 0.
      const bool halted = watching && !running_;
      auto value = [&](const TDirectPiece& piece, TScriptValue& scratch) {
        return halted ? (piece.expr ? &MissingValue() : &piece.literal) : DirectPieceValue(piece, scratch);
      };
      const TDirectForm::TCallArg& arg = form.callArgs[i];
      TUserFunction::TParam& param = def.params[i];
      if (arg.reference) references.emplace_back(i, arg.reference->text);
      if (def.distinctNames && arg.given && arg.pieces.size() == 1 && !watched) {
        // Names all differ: each argument is a new entry of the fresh list,
        // its text written in place (read once: a body expression that
        // failed has read them).
        TScriptValue scratch;
        const TScriptValue* v = argumentsRead ? &form.argValues[i] : value(arg.pieces[0], scratch);
        TVariable& var = locals.Append(param.name);
        AssignArgumentText(var.value, *v);
        var.varType = varString;
        var.isConstant = false;
        continue;
      }
      std::string text;
      if (!arg.given) {
        text = param.defaultValue;
      } else {
        for (const TDirectPiece& piece : arg.pieces) {
          TScriptValue scratch;
          AppendArgumentText(text, *value(piece, scratch));
        }
      }
      if (!param.name.empty()) BindParameter(locals, param, TScriptValue(std::move(text)));
    }
  } catch (const std::exception&) {
    return ArgumentsFailed(form, result);
  }
  // A host stopped the run while the arguments were read: no call is made.
  if (!running_) return ArgumentsFailed(form, result);
  // From here on the call is made: the reader state is that after the line
  // and its end mark.
  LeaveReaderAfterEndMark(form.endPos);
  if (direct) {
    RunDirectBody(def, frame.list, result, false);
  } else {
    InvokeFrame(def, frame.list, references, result);
  }
  return true;
}

void TBasicInterpreter::MakeBodyExpression(TUserFunction& def, const TLineTokens& line) {
  const TDirectForm& form = line.direct;
  if (form.elementTarget || !form.root || line.tokens[0].lower != "result" || !def.distinctNames) return;
  // The body stores `_endoncancel` before its line runs: a parameter of that
  // name would not hold its argument.
  for (const auto& param : def.params) {
    if (param.lower == "_endoncancel") return;
  }
  // The expression with its parameters read from the call's arguments:
  // any other name, and any element, is looked up in the frame.
  std::shared_ptr<const TExprUnit> unit = CompileUnit(PlaceAt(line, form.root.slot->start), {}, &def.params);
  if (!unit->direct) return;
  for (const TExprStep& step : unit->steps) {
    if (step.op == TStepOp::Variable || step.op == TStepOp::GetElement) return;
  }
  auto slot = std::make_shared<TExprSlot>();
  slot->start = form.root.slot->start;
  slot->first = unit.get();
  slot->units.push_back(std::move(unit));
  def.expression = std::move(slot);
}

bool TBasicInterpreter::ArgumentsFailed(const TDirectForm& form, TScriptValue& result) {
  directFailAt_ = nullptr;
  // A run halted by a watching host ends here, as the reader's reading of
  // the rest does (it evaluates nothing more and makes no call).
  if (!running_) {
    result = TScriptValue("0");
    LeaveReaderAfterEndMark(form.endPos);
    return true;
  }
  // No host saw anything: the reader reads the arguments again and takes
  // the default where one fails, recording the error.
  return false;
}

TBasicInterpreter::TCallOutcome TBasicInterpreter::TryExpressionCall(const TLineTokens& line, TUserFunction& def,
                                                                     TScriptValue& result) {
  // Without an event loop nothing runs between the body's statements, and
  // no event is set: the frame is seen by nobody. The constants must need
  // no storing, and `result` and `_endoncancel` must stay in the frame.
  if ((dialogs_ && dialogs_->HandlesMessages()) || !ConstantsHold()) return TCallOutcome::NotTaken;
  if (def.expressionStamp != globals_->Stamp()) {
    for (std::string_view name : {std::string_view("result"), std::string_view("_endoncancel")}) {
      if (name.compare(0, globalPrefix_.size(), globalPrefix_) == 0 || globals_->IndexOfLower(name) >= 0) {
        return TCallOutcome::NotTaken;
      }
    }
    def.expressionStamp = globals_->Stamp();
  }
  const TDirectForm& form = line.direct;
  const size_t count = def.params.size();
  std::vector<TScriptValue>& args = form.argValues;
  if (args.size() != count) args.resize(count);
  try {
    TScriptValue scratch;
    for (size_t i = 0; i < count; ++i) {
      AssignArgumentText(args[i], *DirectPieceValue(form.callArgs[i].pieces[0], scratch));
    }
  } catch (const std::exception&) {
    return TCallOutcome::Failed;
  }
  TExprSlot& slot = *def.expression;
  struct Restore {
    const TScriptValue*& bound;
    const TScriptValue* before;
    ~Restore() { bound = before; }
  } restore{paramValues_, paramValues_};
  paramValues_ = args.data();
  try {
    DirectValue(TDirectExpr{&slot, slot.first}, result);
  } catch (const std::exception&) {
    // The body runs in its frame and reports the error at its line.
    return TCallOutcome::ArgumentsRead;
  }
  LeaveReaderAfterEndMark(form.endPos);
  return TCallOutcome::Made;
}

TBasicInterpreter::TCallOutcome TBasicInterpreter::TryRefilledCall(const TLineTokens& line, TUserFunction& def,
                                                                   TScriptValue& result) {
  if (localsPool_.empty() || !EndOnCancelLocal() || !ConstantsHold()) return TCallOutcome::NotTaken;
  TFrameLocals frame{*this, TakeFrameLocals()};
  TVariableList& locals = *frame.list;
  const int count = static_cast<int>(def.params.size());
  if (!locals.RestoreKept(count + 1, def.frameStamp)) return TCallOutcome::NotTaken;
  const TDirectForm& form = line.direct;
  try {
    for (int i = 0; i < count; ++i) {
      TScriptValue scratch;
      const TScriptValue* v = DirectPieceValue(form.callArgs[i].pieces[0], scratch);
      TVariable& var = locals.Item(i);
      AssignArgumentText(var.value, *v);
      var.varType = varString;
      var.isConstant = false;
    }
  } catch (const std::exception&) {
    return TCallOutcome::Failed;
  }
  // What StoreRunVariables stores.
  TVariable& flag = locals.Item(count);
  if (!flag.value.IsInteger(1)) flag.value = TScriptValue(1);
  flag.varType = varInteger;
  flag.isConstant = false;
  LeaveReaderAfterEndMark(form.endPos);
  RunDirectBody(def, frame.list, result, true);
  return TCallOutcome::Made;
}

}  // namespace plenor
