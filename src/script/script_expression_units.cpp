// Expressions compiled once into units, and the one evaluator that runs
// them (see script_expression_units.h).

#include "script/script_expression_units.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>

#include "platform/rtl/sysutils.h"
#include "script/script_words.h"

namespace plenor {

namespace {

// Stops a compilation after a step that always fails: nothing after it runs.
struct TUnitClosed {};
// Unwinds the compilation to the optional argument a failed step was in.
struct TArgumentFailed {};

}  // namespace

// Compiles the expression at a start token by the reader's grammar: the
// steps are made where reading would act, and the compiler's place follows
// the reader's token by token.
class TExprCompiler {
 public:
  TExprCompiler(const TBasicInterpreter& engine, TExprUnit& unit,
                const std::vector<TUserFunction::TParam>* params = nullptr)
      : e_(engine), unit_(unit), params_(params) {}

  void Compile() {
    place_ = unit_.start;
    try {
      if (Text().empty() && Kind() != TTokenKind::String) {
        Emit(TStepOp::Raise).message = "Invalid Expression";
        Emit(TStepOp::EndZero);
        return;
      }
      bool number = Kind() == TTokenKind::Number;
      Additive();
      if (number) Emit(TStepOp::ToFloat);
      PutBack();
      Emit(TStepOp::End);
    } catch (const TUnitClosed&) {
    }
    if (unit_.plain) {
      MakeQuick();
      FuseQuick();
      FuseOperators();
    }
    // Direct: nothing is reported and no error mode changes, so the reader
    // is needed only where the unit fails (see NoteDirectFailure).
    unit_.direct = unit_.plain;
    for (const TExprStep& step : unit_.steps) {
      if (step.op == TStepOp::Raise || step.op == TStepOp::EndZero || step.op == TStepOp::NoErrorOn ||
          (step.op == TStepOp::CallWord && step.word->reach != TWordReach::Pure)) {
        unit_.direct = false;
      }
    }
    const std::vector<TExprStep>& q = unit_.quick;
    if (q.size() == 2 && q[1].op == TStepOp::End && !q[0].failsHere && !q[0].guarded &&
        (IsPush(q[0]) || (IsBinary(q[0].op) && q[0].left.op != TStepOp::Zero && q[0].right.op != TStepOp::Zero))) {
      unit_.shape = TUnitShape::OneStep;
    }
    for (std::vector<TExprStep>* list : {&unit_.steps, &unit_.quick}) {
      for (size_t i = 0; i + 1 < list->size(); ++i) {
        (*list)[i].beforeEnd = (*list)[i + 1].op == TStepOp::End && !(*list)[i].failsHere;
      }
    }
    // A step that stands for others ends the expression where the last of them does.
    for (size_t i = 0; i < q.size(); ++i) {
      if (q[i].skip) unit_.quick[i].beforeEnd = q[i + q[i].skip].beforeEnd;
    }
    if (!q.empty() && q[0].skip && q[0].skip + size_t{2} == q.size() && q.back().op == TStepOp::End) {
      const TExprStep& step = q[0];
      if (step.op == TStepOp::ElementOfWhole) {
        unit_.shape = TUnitShape::Element;
      } else if (step.op == TStepOp::WordOfPiece) {
        unit_.shape = TUnitShape::Word;
      } else {
        const bool floats = step.left.word && step.left.word->quickFloat && step.right.word &&
                            step.right.word->quickFloat &&
                            (step.inner == TStepOp::Add || step.inner == TStepOp::Sub || step.inner == TStepOp::Mul);
        unit_.shape = floats ? TUnitShape::FloatWords : TUnitShape::Fused;
      }
    }
  }

  // The steps of a unit without reader steps as they run when the levels
  // cannot reach the bound: no level steps, and an operator's operands read
  // in place when they are variables or literals read right before it (so
  // that nothing runs between the reads).
  void MakeQuick() {
    std::vector<TExprStep>& out = unit_.quick;
    for (const TExprStep& step : unit_.steps) {
      if (step.op == TStepOp::Enter || step.op == TStepOp::Leave) continue;
      if (step.op == TStepOp::ToFloat && !out.empty() && out.back().op == TStepOp::Number) {
        // A float already stays what it is.
        TLeaf& literal = out.back().left;
        if (!literal.toFloat) {
          literal.toFloat = true;
          literal.floatAt = step.at;
        }
        continue;
      }
      if (IsBinary(step.op) && !out.empty() && IsPush(out.back())) {
        TExprStep fused = step;
        fused.right = out.back().left;
        out.pop_back();
        if (!out.empty() && IsPush(out.back())) {
          fused.left = out.back().left;
          out.pop_back();
        }
        out.push_back(fused);
        continue;
      }
      if ((step.op == TStepOp::AppendPiece || step.op == TStepOp::AppendIndex) && !out.empty() && IsPush(out.back())) {
        // A piece appended where it is read.
        TExprStep fused = step;
        fused.left = out.back().left;
        out.pop_back();
        out.push_back(fused);
        continue;
      }
      out.push_back(step);
    }
  }
  // Quick steps for common groups of quick steps, put before them (see
  // WordOfPiece, ElementOfWhole).
  void FuseQuick() {
    // Steps are moved from q once looked at (patterns look ahead only).
    std::vector<TExprStep> q = std::move(unit_.quick);
    auto at = [&](size_t i, TStepOp op) {
      return i < q.size() && q[i].op == op && !q[i].failsHere && !q[i].guarded &&
             (op != TStepOp::Check || q[i].running);
    };
    std::vector<TExprStep> out;
    out.reserve(q.size() + 4);
    for (size_t i = 0; i < q.size(); ++i) {
      if (at(i, TStepOp::BeginText) && at(i + 1, TStepOp::Check)) {
        if (q[i].text.empty() && at(i + 2, TStepOp::AppendPiece) && q[i + 2].left.op != TStepOp::Zero &&
            at(i + 3, TStepOp::Check) && at(i + 4, TStepOp::CallWord) && q[i + 4].count == 1 && q[i + 4].given == 1 &&
            q[i + 4].word->reach == TWordReach::Pure) {
          TExprStep fused = q[i + 4];
          fused.op = TStepOp::WordOfPiece;
          fused.origin = q[i].origin;
          fused.left = q[i + 2].left;
          fused.skip = 5;
          fused.beforeEnd = false;
          out.push_back(std::move(fused));
        } else if (ElementGroup(q, i)) {
          TExprStep fused;
          const bool ofOperator = q[i + 3].op != TStepOp::AppendIndex;
          const TExprStep& get = q[i + (ofOperator ? 7 : 6)];
          fused.op = TStepOp::ElementOfWhole;
          fused.origin = q[i].origin;
          fused.at = get.at;
          fused.baseLength = get.baseLength;
          fused.text = q[i].text.substr(0, get.baseLength);
          fused.inner = ofOperator ? q[i + 3].op : TStepOp::Zero;
          fused.left = q[i + 3].left;
          fused.right = q[i + 3].right;
          fused.skip = static_cast<uint8_t>(ofOperator ? 8 : 7);
          fused.guarded = false;
          out.push_back(std::move(fused));
        }
      }
      out.push_back(std::move(q[i]));
    }
    unit_.quick = std::move(out);
  }
  // An operator whose operands are each an operand read in place or a word
  // of one piece of one (val(x), str(i)), as one step put before the steps
  // it stands for (which run when it cannot).
  void FuseOperators() {
    std::vector<TExprStep>& q = unit_.quick;
    auto wordGroup = [&](size_t i) { return q[i].op == TStepOp::WordOfPiece && q[i].skip == 5 && !q[i].guarded; };
    std::vector<std::pair<size_t, TExprStep>> fused;
    for (size_t k = 0; k < q.size(); ++k) {
      const TExprStep& op = q[k];
      if (!IsBinary(op.op) || op.failsHere || op.guarded ||
          (op.left.op != TStepOp::Zero && op.right.op != TStepOp::Zero)) {
        continue;
      }
      TExprStep step = op;
      step.op = TStepOp::FusedOperator;
      step.inner = op.op;
      size_t start = k;
      if (op.right.op == TStepOp::Zero) {
        if (start < 6 || !wordGroup(start - 6)) continue;
        start -= 6;
        step.right = q[start].left;
        step.right.word = q[start].word;
        step.right.wordAt = q[start].at;
      }
      if (op.left.op == TStepOp::Zero) {
        if (start >= 6 && wordGroup(start - 6)) {
          start -= 6;
          step.left = q[start].left;
          step.left.word = q[start].word;
          step.left.wordAt = q[start].at;
        } else if (start >= 1 && IsPush(q[start - 1]) && !q[start - 1].failsHere && !q[start - 1].guarded) {
          start -= 1;
          step.left = q[start].left;
        } else {
          continue;
        }
      }
      if (!step.left.word && !step.right.word) continue;
      step.skip = static_cast<uint8_t>(k - start + 1);
      step.origin = q[start].origin;
      fused.emplace_back(start, std::move(step));
    }
    if (fused.empty()) return;
    std::vector<TExprStep> out;
    out.reserve(q.size() + fused.size());
    size_t next = 0;
    for (size_t i = 0; i < q.size(); ++i) {
      while (next < fused.size() && fused[next].first == i) out.push_back(std::move(fused[next++].second));
      out.push_back(std::move(q[i]));
    }
    unit_.quick = std::move(out);
  }
  // At i: the quick steps of an element name of one index of one piece
  // that is an operand read in place, or "mod"/"div" of two.
  static bool ElementGroup(const std::vector<TExprStep>& q, size_t i) {
    auto at = [&](size_t k, TStepOp op) {
      return k < q.size() && q[k].op == op && !q[k].failsHere && !q[k].guarded &&
             (op != TStepOp::Check || q[k].running);
    };
    // (The index reader's check, then the expression's.)
    if (!at(i + 2, TStepOp::Check)) return false;
    size_t k = i + 3;
    if (at(k, TStepOp::AppendIndex)) {
      if (q[k].left.op == TStepOp::Zero) return false;
    } else if ((at(k, TStepOp::Mod) || at(k, TStepOp::IntDiv)) && q[k].left.op != TStepOp::Zero &&
               q[k].right.op != TStepOp::Zero && !q[k].left.toFloat && !q[k].right.toFloat) {
      ++k;
      if (!at(k, TStepOp::AppendIndex) || q[k].left.op != TStepOp::Zero) return false;
    } else {
      return false;
    }
    return at(k + 1, TStepOp::Check) && at(k + 2, TStepOp::AppendText) && q[k + 2].text == "]" &&
           at(k + 3, TStepOp::GetElement) && q[k + 3].baseLength != 0;
  }
  static bool IsBinary(TStepOp op) {
    return op == TStepOp::Add || op == TStepOp::Sub || op == TStepOp::Mul || op == TStepOp::Divide ||
           op == TStepOp::Mod || op == TStepOp::IntDiv || op == TStepOp::Power;
  }
  static bool IsPush(const TExprStep& step) {
    return step.op == TStepOp::Variable || step.op == TStepOp::Number || step.op == TStepOp::String ||
           step.op == TStepOp::Param;
  }

 private:
  TTokenKind Kind() const { return place_.kind; }
  const std::string& Text() const {
    static const std::string empty;
    return place_.line ? place_.line->tokens[place_.tok].text : empty;
  }
  bool IsDelim(char c) const {
    const std::string& t = Text();
    return Kind() == TTokenKind::Delimiter && t.size() == 1 && t[0] == c;
  }

  // The reader's NextToken. Past the last token of a line (one without an
  // end mark) the reader fetches the next line by its own rules (line
  // events, skipped lines): a reader step whose end is learned when it runs.
  void Next() {
    const TLineTokens* line = place_.line;
    if (!line) return;  // past the end of the script the reader stays there
    if (place_.next < line->tokens.size()) {
      place_ = PlaceOf(*line, place_.next);
      return;
    }
    EmitReader(TStepOp::Fetch, nullptr, NextLineStart(*line));
  }
  // Where fetching the line after `line` is assumed to leave the reader: at
  // the first token of the next line that is not passed over, as the
  // reader fetches it without line events; at the end of the script past
  // the last line, or when that line was not cut yet (learned when it runs).
  TReaderPlace NextLineStart(const TLineTokens& line) const {
    const auto& cache = e_.prog_->tokenCache;
    if (line.index < 0 || static_cast<size_t>(line.index) >= cache.size() || cache[line.index].get() != &line ||
        line.tokens.empty()) {
      return TReaderPlace{};
    }
    size_t next = static_cast<size_t>(line.tokens.back().srcLine) + 1;
    while (next < cache.size() && cache[next] && cache[next]->skip) ++next;
    if (next >= cache.size() || !cache[next] || cache[next]->tokens.empty()) return TReaderPlace{};
    return PlaceOf(*cache[next], 0);
  }
  void PutBack() {
    if (!place_.fromCur || !place_.line) return;
    place_.next = place_.tok;
    place_.fromCur = false;
  }
  TReaderPlace PlaceOf(const TLineTokens& line, uint32_t index) const { return e_.PlaceAt(line, index); }

  TExprStep& Emit(TStepOp op) {
    // A step that failed in an evaluation ends its argument: the argument
    // goes on from where it failed.
    if (failedAt_) throw TArgumentFailed{};
    TExprStep step;
    step.guarded = guarded_ > 0;
    step.op = op;
    step.origin = static_cast<uint32_t>(unit_.steps.size());
    step.at = place_;
    // What the step leaves on the value stack.
    if (IsBinary(op) || op == TStepOp::AppendPiece || op == TStepOp::AppendIndex) {
      --depth_;
    } else if (IsPush(step) || op == TStepOp::Zero || step.ReaderStep() || op == TStepOp::GetElement ||
               op == TStepOp::CallWord) {
      // A line fetched pushes nothing.
      if (op != TStepOp::Fetch && ++depth_ > unit_.maxStack) unit_.maxStack = depth_;
    }
    for (const TStepEnd& end : EndsAt(static_cast<uint32_t>(unit_.steps.size()))) {
      if (end.running == TStepEnd::kFailed) {
        failedAt_ = &end.end;
        step.failsHere = true;
      }
    }
    unit_.steps.push_back(std::move(step));
    return unit_.steps.back();
  }

  // The ends an evaluation found for the step made at index (the ends are
  // in step order, and steps are made in it).
  std::span<const TStepEnd> EndsAt(uint32_t index) {
    const std::vector<TStepEnd>& ends = unit_.ends;
    while (endsPassed_ < ends.size() && ends[endsPassed_].step < index) ++endsPassed_;
    size_t last = endsPassed_;
    while (last < ends.size() && ends[last].step == index) ++last;
    return std::span<const TStepEnd>(ends.data() + endsPassed_, last - endsPassed_);
  }

  // A reader step: the reader goes on from where it ended before, else
  // from where its tokens would leave it.
  void EmitReader(TStepOp op, const TRawToken* raw, TReaderPlace assumed) {
    const uint32_t index = static_cast<uint32_t>(unit_.steps.size());
    TExprStep& step = Emit(op);
    step.left.raw = raw;
    unit_.plain = false;
    for (const TStepEnd& end : EndsAt(index)) {
      if (end.running < 0) assumed = end.end;
    }
    step.end = assumed;
    place_ = assumed;
  }

  // The token after the one closing the bracket at `open` (")" or "]"),
  // delivered, as a call or an element name ends when its tokens are as
  // usual; unknown (learned when it runs) when the reader would go on past
  // the line.
  TReaderPlace AfterClose(uint32_t open, const char* opener, const char* closer, TLex lex) const {
    const TLineTokens& line = *place_.line;
    const uint32_t count = static_cast<uint32_t>(line.tokens.size());
    int depth = 0;
    for (uint32_t i = open; i < count; ++i) {
      const TRawToken& t = line.tokens[i];
      if (t.lex == TLex::EndOfLine) break;
      if (t.lex != lex) continue;
      if (t.text == opener)
        ++depth;
      else if (t.text == closer && --depth == 0)
        return i + 1 < count ? PlaceOf(line, i + 1) : TReaderPlace{};
    }
    return TReaderPlace{};
  }

  // A variable or literal pushed; a literal string's value is made here. A
  // body's parameter is read from the call's arguments.
  void EmitLeaf(TStepOp op, const TRawToken* raw) {
    uint32_t param = 0;
    if (op == TStepOp::Variable && params_) {
      while (param < params_->size() && (*params_)[param].lower != raw->lower) ++param;
      if (param < params_->size()) op = TStepOp::Param;
    }
    TExprStep& step = Emit(op);
    step.left.param = param;
    step.left.op = op;
    step.left.raw = raw;
    step.left.at = place_;
    if (op == TStepOp::String) step.left.value = TScriptValue(raw->text);
  }

  void Enter() {
    Emit(TStepOp::Enter);
    unit_.levels = std::max(unit_.levels, levels_ + 1);
    // With this many levels open the step fails for certain.
    if (++levels_ > kMaxExpressionDepth) throw TUnitClosed{};
  }
  void Leave() {
    Emit(TStepOp::Leave);
    --levels_;
  }
  void CountOperator() {
    if (++operators_ > kMaxExpressionOperators) {
      Emit(TStepOp::TooComplex);
      throw TUnitClosed{};
    }
  }

  // additive := term { ("+" | "-") term }; a term that starts with a number
  // literal is made a float.
  void Additive() {
    Enter();
    bool number = Kind() == TTokenKind::Number;
    Term();
    if (number) Emit(TStepOp::ToFloat);
    while (Kind() == TTokenKind::Delimiter && (Text() == "+" || Text() == "-")) {
      TStepOp op = Text() == "+" ? TStepOp::Add : TStepOp::Sub;
      CountOperator();
      Next();
      number = Kind() == TTokenKind::Number;
      Term();
      if (number) Emit(TStepOp::ToFloat);
      Emit(op);
    }
    Leave();
  }

  // term := power { ("*" | "/" | "mod" | "div") power }
  void Term() {
    Power();
    while (true) {
      TStepOp op;
      if (IsDelim('*'))
        op = TStepOp::Mul;
      else if (IsDelim('/'))
        op = TStepOp::Divide;
      else if (Kind() == TTokenKind::Variable && Text() == "mod")
        op = TStepOp::Mod;
      else if (Kind() == TTokenKind::Variable && Text() == "div")
        op = TStepOp::IntDiv;
      else
        break;
      CountOperator();
      Next();
      Power();
      Emit(op);
    }
  }

  // power := signed factor [ "^" power ]
  void Power() {
    Enter();
    SignedFactor();
    if (IsDelim('^')) {
      CountOperator();
      Next();
      Power();
      Emit(TStepOp::Power);
    }
    Leave();
  }

  void SignedFactor() {
    bool negate = false;
    if (Kind() == TTokenKind::Delimiter && (Text() == "+" || Text() == "-")) {
      negate = Text() == "-";
      Next();
    }
    Factor();
    if (negate) Emit(TStepOp::Negate);
  }

  void Factor() {
    if (IsDelim('(')) {
      Next();
      Additive();
      if (!IsDelim(')')) {
        Emit(TStepOp::Raise).message = "Unbalanced \"(\" or \")\"";
        return;
      }
      Next();
      return;
    }
    Primary();
  }

  void Primary() {
    const TRawToken* raw = place_.Token();
    switch (Kind()) {
      case TTokenKind::Variable:
        Next();
        if (Kind() == TTokenKind::Other && Text() == "[") {
          ElementValue(*raw);
          return;
        }
        EmitLeaf(TStepOp::Variable, raw);
        return;
      case TTokenKind::Number:
        EmitLeaf(TStepOp::Number, raw);
        Next();
        return;
      case TTokenKind::String:
        EmitLeaf(TStepOp::String, raw);
        Next();
        return;
      case TTokenKind::Function:
      case TTokenKind::UserFunction: {
        if (InlineWord()) return;
        TStepOp op = Kind() == TTokenKind::Function ? TStepOp::Word : TStepOp::Call;
        const TLineTokens& line = *place_.line;
        const uint32_t open = place_.next;
        TReaderPlace assumed;
        if (open < line.tokens.size()) {
          const TRawToken& t = line.tokens[open];
          assumed = t.lex == TLex::Delimiter && t.text == "(" ? AfterClose(open, "(", ")", TLex::Delimiter)
                                                              : PlaceOf(line, open);
        }
        EmitReader(op, raw, assumed);
        return;
      }
      default: Emit(TStepOp::Zero); return;
    }
  }

  static bool AtLineEnd(TTokenKind kind) { return kind == TTokenKind::EndOfLine || kind == TTokenKind::EndOfScript; }

  // Where the reader's loops ask whether the run goes on: the rest is
  // compiled for the state the unit assumes there (running, unless an
  // evaluation found the run halted at that step).
  void Check() {
    for (const TStepEnd& end : EndsAt(static_cast<uint32_t>(unit_.steps.size()))) {
      if (end.running >= 0) halted_ = end.running == 0;
    }
    Emit(TStepOp::Check).running = !halted_;
  }

  // An expression read inside an argument or an index: its own operator
  // count, and 0 without reading on when the run is over or nothing is
  // written.
  void SubExpression() {
    Next();
    Check();
    if (halted_) {
      Emit(TStepOp::Zero);
      return;
    }
    if (Text().empty() && Kind() != TTokenKind::String) {
      Emit(TStepOp::Raise).message = "Invalid Expression";
      Emit(TStepOp::Zero);
      return;
    }
    const int outer = operators_;
    operators_ = 0;
    bool number = Kind() == TTokenKind::Number;
    Additive();
    if (number) Emit(TStepOp::ToFloat);
    PutBack();
    operators_ = outer;
  }

  // After the "[" of an element name: name "[" index { "," index } "]" and
  // the element's value; the token after "]" is current.
  void ElementValue(const TRawToken& base) {
    Emit(TStepOp::BeginText).text = base.text + "[";
    ++texts_;
    const int outerPieces = indexPieces_;
    int indexes = 0;
    indexPieces_ = 0;
    bool first = true;
    while (true) {
      if (!first) Emit(TStepOp::AppendText).text = ",";
      first = false;
      ++indexes;
      Index();
      // An error inside an index halts the run: no further index is read.
      Check();
      if (halted_) break;
      if ((Kind() == TTokenKind::Other || Kind() == TTokenKind::Delimiter) && Text() == ",") continue;
      break;
    }
    Emit(TStepOp::AppendText).text = "]";
    if (Kind() == TTokenKind::Other && Text() == "]") Next();
    // The element of one index of one piece is found by that piece's text.
    if (indexes == 1 && indexPieces_ == 1) {
      Emit(TStepOp::GetElement).baseLength = static_cast<uint32_t>(base.text.size());
    } else {
      Emit(TStepOp::GetElement);
    }
    indexPieces_ = outerPieces;
    --texts_;
  }

  // One piece of an argument or an index at the current token: a string
  // literal as written, else an expression's value appended as `append`
  // says; the token after it is current.
  void Piece(TStepOp append, bool reference = false) {
    if (Kind() == TTokenKind::String) {
      Emit(TStepOp::AppendText).text = Text();
      Next();
      return;
    }
    // "&name": the name is read as the expression.
    if (reference && Kind() == TTokenKind::Other && Text() == "&") Next();
    PutBack();
    SubExpression();
    Next();
    Emit(append);
  }

  // One index: pieces joined as in an argument, up to "," or "]" (taken).
  void Index() {
    while (true) {
      Check();
      if (halted_) return;
      Next();
      ++indexPieces_;
      Piece(TStepOp::AppendIndex);
      const std::string& t = Text();
      if (t == "," || t == "]" || AtLineEnd(Kind())) return;
    }
  }

  // A built-in word whose arguments are all required, followed by "(":
  // its arguments are read as the argument reader reads them, the word
  // runs, and ")" and the token after it are read. Others keep the reader.
  bool InlineWord() {
    if (Kind() != TTokenKind::Function || place_.code == tc::HostFunction || place_.code == tc::Include) {
      return false;
    }
    const TWordRow* word = WordOfCode(place_.code);
    const TLineTokens& line = *place_.line;
    if (!word || place_.next >= line.tokens.size() || line.tokens[place_.next].lex != TLex::Delimiter ||
        line.tokens[place_.next].text != "(") {
      return false;
    }
    for (const TWordArg& arg : word->args) {
      if (arg.kind == TArgKind::Name) return false;
    }
    Next();
    uint32_t given = 0;
    for (size_t i = 0; i < word->args.size(); ++i) {
      Emit(TStepOp::BeginText);
      ++texts_;
      if (word->args[i].kind == TArgKind::Required) {
        Pieces();
        given |= 1u << i;
      } else if (OptionalPieces(word->args[i].defaultValue)) {
        given |= 1u << i;
      }
    }
    TExprStep& call = Emit(TStepOp::CallWord);
    call.word = word;
    call.count = static_cast<uint8_t>(word->args.size());
    call.given = given;
    texts_ -= call.count;
    Next();
    Next();
    return true;
  }

  // One required argument: pieces joined as text, a string literal as
  // written, else an expression's value; any single token between pieces
  // joins them.
  void Pieces() {
    while (true) {
      Next();
      if (IsDelim(')') || AtLineEnd(Kind())) {
        Emit(TStepOp::Throw).message = "Syntax Error";
        throw TUnitClosed{};
      }
      Piece(TStepOp::AppendPiece);
      if (ArgumentEnds()) return;
    }
  }

  // After a piece: whether the argument ends (a halted run, "," taken, ")"
  // put back, or the end of the line); else the token is a joint.
  bool ArgumentEnds() {
    Check();
    if (halted_) return true;
    const std::string& t = Text();
    if (t == "," && Kind() != TTokenKind::String) return true;
    if (IsDelim(')')) {
      PutBack();
      return true;
    }
    return AtLineEnd(Kind());
  }

  // One optional argument, absent when ")" or the end of the line comes
  // next: errors inside it are only recorded, and one that fails it ends
  // it where it failed, with the default. True: written and read.
  bool OptionalPieces(const char* defaultValue) {
    if (IsDelim(')') || AtLineEnd(Kind())) {
      Emit(TStepOp::SetText).text = defaultValue;
      return false;
    }
    Emit(TStepOp::NoErrorOn);
    const uint32_t values = depth_;
    const uint32_t texts = texts_;
    const int levels = levels_;
    const int operators = operators_;
    const int guarded = guarded_++;
    bool anyPiece = false;
    try {
      try {
        while (true) {
          Next();
          if (IsDelim(')') || Kind() == TTokenKind::EndOfLine) {
            PutBack();
            break;
          }
          if (Kind() == TTokenKind::EndOfScript) break;
          anyPiece = true;
          Piece(TStepOp::AppendPiece, true);
          if (ArgumentEnds()) break;
        }
        // The argument's last step failed.
        if (failedAt_) throw TArgumentFailed{};
      } catch (const TUnitClosed&) {
        // A step that always fails, unless it failed in the argument.
        if (!failedAt_) throw;
        throw TArgumentFailed{};
      }
    } catch (const TArgumentFailed&) {
      guarded_ = guarded;
      const TReaderPlace failedAt = *failedAt_;
      failedAt_ = nullptr;
      depth_ = values;
      texts_ = texts;
      levels_ = levels;
      operators_ = operators;
      TExprStep& failed = Emit(TStepOp::ArgFailed);
      failed.text = defaultValue;
      failed.values = values;
      failed.texts = texts;
      failed.levels = levels;
      place_ = failedAt;
      PutBack();
      return false;
    }
    guarded_ = guarded;
    if (!anyPiece) Emit(TStepOp::SetText).text = defaultValue;
    Emit(TStepOp::NoErrorOff);
    return anyPiece;
  }

  const TBasicInterpreter& e_;
  TExprUnit& unit_;
  const std::vector<TUserFunction::TParam>* params_;
  TReaderPlace place_;
  uint32_t depth_ = 0;  // values on the stack
  int levels_ = 0;
  int operators_ = 0;
  bool halted_ = false;  // the run is halted from here on (as an evaluation found)
  uint32_t texts_ = 0;   // argument texts and element names begun
  int guarded_ = 0;      // optional arguments open
  int indexPieces_ = 0;  // pieces of the indexes of the element name being read
  // Where the reader stood when the step just made failed in an evaluation.
  const TReaderPlace* failedAt_ = nullptr;
  size_t endsPassed_ = 0;  // ends of the steps made
};

TReaderPlace TBasicInterpreter::PlaceAt(const TLineTokens& line, uint32_t index) const {
  TReaderPlace p;
  p.line = &line;
  p.tok = index;
  p.fromCur = true;
  TokenClass(line.tokens[index], p.kind, p.code, p.userIndex);
  p.next = index + 1;
  // A label's ":" is taken with it.
  if (p.kind == TTokenKind::Label && p.next < line.tokens.size() && line.tokens[p.next].text == ":") ++p.next;
  return p;
}

TReaderPlace TBasicInterpreter::CurrentPlace() const {
  TReaderPlace p;
  if (!cur_) return p;
  p.line = cur_;
  p.tok = static_cast<uint32_t>(tokPos_);
  p.next = static_cast<uint32_t>(pos_);
  p.fromCur = tokFromCur_;
  p.kind = tokKind_;
  p.code = tokCode_;
  p.userIndex = tokUserIndex_;
  return p;
}

void TBasicInterpreter::PlaceReader(const TReaderPlace& p, int lineIndex) {
  if (!p.line) {
    SetEndOfScript();
    return;
  }
  const TRawToken& t = p.line->tokens[p.tok];
  cur_ = p.line;
  tokPos_ = p.tok;
  pos_ = p.next;
  tokFromCur_ = p.fromCur;
  tokExtraLines_ = p.fromCur ? t.extraLines : 0;
  tokText_ = &t.text;
  tokRaw_ = &t;
  tokKind_ = p.kind;
  tokCode_ = p.code;
  tokUserIndex_ = p.userIndex;
  lineIndex_ = lineIndex;
}

std::shared_ptr<const TExprUnit> TBasicInterpreter::CompileUnit(const TReaderPlace& start, std::vector<TStepEnd> ends,
                                                                const std::vector<TUserFunction::TParam>* params) {
  auto unit = std::make_shared<TExprUnit>();
  unit->gen = prog_->generation;
  unit->start = start;
  std::stable_sort(ends.begin(), ends.end(), [](const TStepEnd& a, const TStepEnd& b) { return a.step < b.step; });
  unit->ends = std::move(ends);
  TExprCompiler(*this, *unit, params).Compile();
  return unit;
}

TScriptValue TBasicInterpreter::EvalExpression() {
  NextToken();
  if (!running_) return TScriptValue(0);
  if (!cur_) {
    // The end of the script reads as no expression.
    RaiseError("Invalid Expression");
    return TScriptValue(0);
  }
  return RunUnitAtReader();
}

// The unit of the expression that begins at the reader's token, made for
// the program's words when it is not, run.
TScriptValue TBasicInterpreter::RunUnitAtReader() {
  TExprSlot& slot = SlotAt(*cur_, static_cast<uint32_t>(tokPos_));
  if (!slot.first || slot.first->gen != prog_->generation) {
    std::shared_ptr<const TExprUnit> local;
    const TExprUnit& unit = UnitWithEnds(slot, CurrentPlace(), {}, local);
    return RunUnit(slot, unit);
  }
  return RunUnit(slot, *slot.first);
}

// An assignment "name = expression" whose tokens are on its line: the value
// of the expression, read as the statement reads it (the tokens up to it
// are passed over as the reader passes them); false for any other shape.
bool TBasicInterpreter::EvalAssignedExpression(TScriptValue& value) {
  if (!cur_ || !tokFromCur_) return false;
  const TLineTokens& line = *cur_;
  const size_t at = tokPos_ + 2;
  if (pos_ != tokPos_ + 1 || at >= line.tokens.size()) return false;
  const TRawToken& is = line.tokens[at - 1];
  if (is.lex != TLex::Delimiter || is.text != "=" || line.tokens[at].lex == TLex::EndOfLine) return false;
  // The expression's first token delivered, as reading up to it delivers it.
  pos_ = at;
  Deliver();
  value = RunUnitAtReader();
  return true;
}

// Slots stay as long as their line: an evaluation may run inside another of
// the same start token (a SUB/FUNC calling itself).
TExprSlot& TBasicInterpreter::SlotAt(const TLineTokens& line, uint32_t start) {
  for (const auto& s : line.exprSlots) {
    if (s->start == start) return *s;
  }
  line.exprSlots.push_back(std::make_shared<TExprSlot>());
  TExprSlot& slot = *line.exprSlots.back();
  slot.start = start;
  return slot;
}

// The unit of the expression at a slot of line for a direct path, made for
// the program's words: null when it is not direct (or not kept), and the
// statement is left to the reader.
const TExprUnit* TBasicInterpreter::DirectUnit(TExprSlot& slot, const TLineTokens& line) {
  const TExprUnit* unit = slot.first;
  if (!unit || unit->gen != prog_->generation || !unit->ends.empty()) {
    std::shared_ptr<const TExprUnit> local;
    unit = &UnitWithEnds(slot, PlaceAt(line, slot.start), {}, local);
    if (slot.first != unit) return nullptr;
  }
  return unit->direct ? unit : nullptr;
}

// The unit of the program's words for a start place and the ends of its
// reader steps: kept in the slot (and begun with next time), or made for
// this evaluation (held by `local`) once the slot is full.
const TExprUnit& TBasicInterpreter::UnitWithEnds(TExprSlot& slot, const TReaderPlace& start, std::vector<TStepEnd> ends,
                                                 std::shared_ptr<const TExprUnit>& local) {
  for (const auto& u : slot.units) {
    if (u->gen != prog_->generation || u->ends.size() != ends.size()) continue;
    bool same = true;
    for (size_t i = 0; same && i < ends.size(); ++i) same = u->ends[i].SameAs(ends[i]);
    if (same) {
      slot.first = u.get();
      return *u;
    }
  }
  local = CompileUnit(start, std::move(ends));
  const size_t steps = local->steps.size() + local->quick.size();
  if (slot.units.size() < TExprSlot::kMaxUnits && prog_->keptSteps + steps <= TExprSlot::kMaxKeptSteps) {
    prog_->keptSteps += steps;
    slot.units.push_back(local);
    slot.first = local.get();
  }
  return *local;
}

// One evaluation: the unit and the list of its steps it is in, where, and
// what it has open on the engine's stacks.
struct TUnitRun {
  TExprSlot& slot;
  const TExprUnit* unit;
  const TExprStep* steps;
  uint32_t pc = 0;
  size_t base;  // its values on the value stack
  size_t sp = 0;
  int levels = 0;  // nesting levels it has open
  bool quick;
  std::shared_ptr<const TExprUnit> local;  // a unit no slot keeps
};

inline void TBasicInterpreter::ReserveValues(size_t base, size_t count) {
  if (valueStack_.size() < base + count) valueStack_.resize(base + count);
  valueTop_ = base + count;
}

// The rest is read as the unit for this end of the step at pc reads it: the
// steps so far are the same in both, in either list. Without an end: the
// unit for the step ending as usual.
void TBasicInterpreter::GoOn(TUnitRun& run, const TStepEnd* end) {
  const uint32_t origin = run.steps[run.pc].origin;
  std::vector<TStepEnd> ends;
  for (const TStepEnd& e : run.unit->ends) {
    if (e.step < origin) ends.push_back(e);
  }
  if (end) {
    ends.push_back(*end);
    ends.back().step = origin;
  }
  const TExprUnit* unit = &UnitWithEnds(run.slot, run.unit->start, std::move(ends), run.local);
  run.unit = unit;
  uint32_t at = 0;
  if (run.quick && unit->plain && prog_->exprNesting + unit->levels <= kMaxExpressionDepth) {
    while (at < unit->quick.size() && unit->quick[at].origin != origin) ++at;
  }
  if (run.quick && at < unit->quick.size()) {
    run.steps = unit->quick.data();
    run.pc = at;
  } else {
    if (run.quick) {
      // The levels open at this step, which the quick steps leave out.
      int open = 0;
      for (uint32_t i = 0; i < origin; ++i) {
        if (unit->steps[i].op == TStepOp::Enter)
          ++open;
        else if (unit->steps[i].op == TStepOp::Leave)
          --open;
      }
      prog_->exprNesting += open;
      exprDepth_ += open;
      run.levels = open;
      run.quick = false;
    }
    run.steps = unit->steps.data();
    run.pc = origin;
  }
  ReserveValues(run.base, std::max<size_t>(unit->maxStack, run.sp));
}

namespace {

// An operator of the language on its operands, the result written to out
// (which may be either of them: it is made first).
[[gnu::always_inline]] inline void ApplyOperator(TStepOp op, const TScriptValue& x, const TScriptValue& y,
                                                 TScriptValue& out) {
  if (x.Kind() == TValueKind::Float && y.Kind() == TValueKind::Float &&
      (op == TStepOp::Add || op == TStepOp::Sub || op == TStepOp::Mul)) {
    // Two floats as the variant operators add, subtract or multiply them;
    // an overflow is left to them, which report it.
    const double a = x.AsFloat(), b = y.AsFloat();
    const double r = op == TStepOp::Add ? a + b : op == TStepOp::Sub ? a - b : a * b;
    if (!std::isinf(r)) {
      out.AssignFloat(r);
      return;
    }
  }
  switch (op) {
    case TStepOp::Add:
      // Two texts joined in the storage the result goes to.
      if (x.IsText() && y.IsText())
        out.AssignJoined(x.TextRef(), y.TextRef());
      else
        out = VarAdd(x, y);
      break;
    case TStepOp::Sub: out = VarSub(x, y); break;
    case TStepOp::Mul: out = VarMul(x, y); break;
    case TStepOp::Divide: out = VarDivide(x, y); break;
    case TStepOp::Mod: out = VarMod(x, y); break;
    case TStepOp::IntDiv: out = VarIntDiv(x, y); break;
    default: out = VarPower(x, y); break;
  }
}

}  // namespace

// A number literal's value under the separator now in use (made once per
// separator).
void TBasicInterpreter::MakeLiteral(const TLeaf& leaf) {
  const TRawToken& raw = *leaf.raw;
  const char sep = DecimalSeparator();
  if (raw.numberSep != sep) {
    raw.numberOk = TryScriptTextToFloat(raw.text, raw.number);
    raw.numberSep = sep;
  }
  leaf.value = raw.numberOk ? TScriptValue::TextWithNumber(raw.text, raw.number) : TScriptValue(raw.text);
  leaf.floatOk = leaf.toFloat && raw.numberOk;
  if (leaf.floatOk) leaf.value = VarToFloat(leaf.value);
  leaf.sep = sep;
}

namespace {

// A word's float straight from its argument's value (val, the commonest,
// without a call); false: the word works from the text.
[[gnu::always_inline]] inline bool QuickFloat(const TWordRow& word, const TScriptValue& v, double& r) {
  return word.quickFloat == QuickValOf ? QuickValOf(v, r) : word.quickFloat(v, r);
}

}  // namespace

// The operands of a fused operator, read in place. Words' values are made
// in the value stack at `at` and the one after, the left operand first.
// False: they are not there to be read so (a watched read; nothing was
// made): the steps it stands for run.
[[gnu::always_inline]] inline bool TBasicInterpreter::FusedOperands(const TExprStep& step, size_t at, TFusedOperands& o,
                                                                    const TReaderPlace*& failAt) {
  o.x = LeafInPlace(step.left);
  o.y = o.x ? LeafInPlace(step.right) : nullptr;
  if (!o.y) return false;
  if (step.left.word) {
    failAt = &step.left.wordAt;
    WordOfValue(*step.left.word, *o.x, valueStack_[at]);
  }
  if (step.right.word) {
    failAt = &step.right.wordAt;
    WordOfValue(*step.right.word, *o.y, valueStack_[at + 1]);
    o.y = &valueStack_[at + 1];
  }
  // (The host may have run code that moved the stack.)
  if (step.left.word) o.x = &valueStack_[at];
  failAt = &step.at;
  return true;
}

// A word of one argument (that only computes its result) of the value of
// its one piece, written to out (which is not the value).
[[gnu::always_inline]] inline void TBasicInterpreter::WordOfValue(const TWordRow& word, const TScriptValue& v,
                                                                  TScriptValue& out) {
  double quick;
  if (word.quickFloat && QuickFloat(word, v, quick)) {
    out.AssignFloat(quick);
    return;
  }
  // The piece's text as the argument reader appends it.
  const std::string* piece = &v.TextRef();
  if (!v.IsText()) {
    if (textStack_.size() <= textTop_) textStack_.resize(textTop_ + 1);
    std::string& made = textStack_[textTop_];
    made.clear();
    if (!v.IsNull()) made = v.AsText();
    piece = &made;
  }
  TWordArgs args;
  args.text[0] = piece;
  args.given = 1;
  word.fn(*this, args, out);
}

// A unit of one step (an operand, or an operator on two operands read where
// they are) needs none of the evaluation's state: the step runs straight
// away when its operands are there to be read; false: they are not.
[[gnu::always_inline]] inline bool TBasicInterpreter::RunOneStep(const TExprUnit& unit, TScriptValue& into,
                                                                 bool direct) {
  const TExprStep& step = unit.quick[0];
  auto place = [&](const TReaderPlace& p) { PlaceReader(p, lineIndex_ + p.LineCount() - unit.start.LineCount()); };
  if (unit.shape == TUnitShape::OneStep) {
    const TScriptValue* x = LeafInPlace(step.left);
    const bool push = step.op == TStepOp::Variable || step.op == TStepOp::Number || step.op == TStepOp::String ||
                      step.op == TStepOp::Param;
    const TScriptValue* y = x && !push ? LeafInPlace(step.right) : nullptr;
    if (!x || (!push && !y)) {
      // A direct path's operands that need making (a watched read) are made
      // as the evaluation makes them; the reader's evaluation makes them in
      // its own order of steps.
      if (!direct) return false;
      return RunOneStepMade(step, into);
    }
    if (push) {
      into = *x;
    } else {
      try {
        ApplyOperator(step.op, *x, *y, into);
      } catch (...) {
        StepFailed(step.at, lineIndex_ + step.at.LineCount() - unit.start.LineCount(), direct);
        throw;
      }
    }
    if (!direct) place(unit.quick[1].at);
    return true;
  }
  if (unit.shape == TUnitShape::FloatWords) {
    // Two words' floats (val(x) + val(y)) added, subtracted or multiplied
    // as the operator does.
    const TScriptValue* x = LeafInPlace(step.left);
    const TScriptValue* y = x ? LeafInPlace(step.right) : nullptr;
    double a, b;
    if (y && QuickFloat(*step.left.word, *x, a) && QuickFloat(*step.right.word, *y, b)) {
      const double r = step.inner == TStepOp::Add ? a + b : step.inner == TStepOp::Sub ? a - b : a * b;
      if (!std::isinf(r)) {
        into.AssignFloat(r);
        if (!direct) place(unit.quick.back().at);
        return true;
      }
    }
    return RunFusedOperator(unit, into, direct);
  }
  if (unit.shape == TUnitShape::Fused) return RunFusedOperator(unit, into, direct);
  if (unit.shape == TUnitShape::Element) {
    const TScriptValue* element = ElementOfWhole(step);
    if (!element) return false;
    into = *element;
    if (!direct) place(unit.quick.back().at);
    return true;
  }
  if (unit.shape == TUnitShape::Word) {
    const TScriptValue* v = LeafInPlace(step.left);
    if (!v) return false;
    // A word may set its result before it fails: where the value goes is
    // written once it has succeeded.
    TScriptValue result;
    try {
      WordOfValue(*step.word, *v, result);
    } catch (...) {
      StepFailed(step.at, lineIndex_ + step.at.LineCount() - unit.start.LineCount(), direct);
      throw;
    }
    into = std::move(result);
    if (!direct) place(unit.quick.back().at);
    return true;
  }
  return false;
}

void TBasicInterpreter::StepFailed(const TReaderPlace& at, int lineIndex, bool direct) {
  if (direct)
    NoteDirectFailure(at);
  else
    PlaceReader(at, lineIndex);
}

// A leaf made where it cannot be read in place: a variable read through
// the variable event, a number literal made a float.
TScriptValue TBasicInterpreter::MadeLeaf(const TLeaf& leaf) {
  try {
    if (leaf.op == TStepOp::Variable) return GetVariableCached(leaf.raw->text, leaf.raw->lower, leaf.raw->varCache);
    return VarToFloat(leaf.value);
  } catch (...) {
    NoteDirectFailure(leaf.op == TStepOp::Variable ? leaf.at : leaf.floatAt);
    throw;
  }
}

// RunOneStep of a unit of one fused operator.
bool TBasicInterpreter::RunFusedOperator(const TExprUnit& unit, TScriptValue& into, bool direct) {
  const TExprStep& step = unit.quick[0];
  // Words' values are made above the value stack's top, where an evaluation
  // the host runs while a variable is read does not reach them.
  const TValuesAbove above(*this, 2);
  const TReaderPlace* failAt = &step.at;
  try {
    TFusedOperands o;
    if (!FusedOperands(step, above.top, o, failAt)) return false;
    ApplyOperator(step.inner, *o.x, *o.y, into);
  } catch (...) {
    StepFailed(*failAt, lineIndex_ + failAt->LineCount() - unit.start.LineCount(), direct);
    throw;
  }
  if (!direct)
    PlaceReader(unit.quick.back().at, lineIndex_ + unit.quick.back().at.LineCount() - unit.start.LineCount());
  return true;
}

// RunOneStep of a direct path whose operands are not all there to be read
// in place. Made operands are kept above the value stack's top, where an
// evaluation the host runs while a variable is read does not reach them.
bool TBasicInterpreter::RunOneStepMade(const TExprStep& step, TScriptValue& into) {
  if (step.op != TStepOp::Add && step.op != TStepOp::Sub && step.op != TStepOp::Mul && step.op != TStepOp::Divide &&
      step.op != TStepOp::Mod && step.op != TStepOp::IntDiv && step.op != TStepOp::Power) {
    const TScriptValue* x = LeafInPlace(step.left);
    if (x)
      into = *x;
    else
      into = MadeLeaf(step.left);
    return true;
  }
  const TValuesAbove above(*this, 2);
  const size_t top = above.top;
  // The left operand is read first; a watched right one may run host code,
  // so the left one is then kept.
  bool leftMade = false;
  const TScriptValue* x = LeafInPlace(step.left);
  if (!x) {
    TScriptValue v = MadeLeaf(step.left);
    valueStack_[top] = std::move(v);
    leftMade = true;
  } else if (step.right.op == TStepOp::Variable && MayWatch()) {
    valueStack_[top] = *x;
    leftMade = true;
  }
  const TScriptValue* y = LeafInPlace(step.right);
  if (!y) {
    TScriptValue v = MadeLeaf(step.right);
    valueStack_[top + 1] = std::move(v);
    y = &valueStack_[top + 1];
  }
  if (leftMade) x = &valueStack_[top];
  try {
    ApplyOperator(step.op, *x, *y, into);
  } catch (...) {
    NoteDirectFailure(step.at);
    throw;
  }
  return true;
}

// The value of a direct line's expression written to into (an error is
// thrown, the place where it failed noted).
void TBasicInterpreter::DirectValue(const TDirectExpr& expr, TScriptValue& into) {
  const TExprUnit& unit = *expr.unit;
  if (unit.shape == TUnitShape::General || prog_->exprNesting + unit.levels > kMaxExpressionDepth ||
      !RunOneStep(unit, into, true)) {
    RunUnitInto(*expr.slot, unit, into, true);
  }
}

namespace {

// The whole number an index of an operand, or of "mod"/"div" of two, reads
// as, when that is known without making its text; false for anything else.
[[gnu::always_inline]] inline bool WholeIndex(TStepOp op, const TScriptValue* x, const TScriptValue* y,
                                              int64_t& whole) {
  if (!x) return false;
  if (op == TStepOp::Zero) {
    if (x->Kind() != TValueKind::Integer && !x->IsWholeNumberText()) return false;
    whole = x->AsInteger();
    return true;
  }
  // A divisor of 0 or -1 is left to the operator for its error or edge.
  int64_t a, b;
  if (!y || !x->QuickWhole(a) || !y->QuickWhole(b) || b == 0 || b == -1) return false;
  whole = op == TStepOp::Mod ? a % b : a / b;
  return true;
}

}  // namespace

// The whole number a direct line's expression reads as in an index, when
// it is an operand, or "mod"/"div" of two, read in place.
bool TBasicInterpreter::DirectWhole(const TDirectExpr& expr, int64_t& whole) {
  if (expr.unit->shape != TUnitShape::OneStep) return false;
  const TExprStep& step = expr.unit->quick[0];
  switch (step.op) {
    case TStepOp::Variable:
    case TStepOp::Number:
    case TStepOp::String:
    case TStepOp::Param: return WholeIndex(TStepOp::Zero, LeafInPlace(step.left), nullptr, whole);
    case TStepOp::Mod:
    case TStepOp::IntDiv:
      if (step.left.toFloat || step.right.toFloat) return false;
      return WholeIndex(step.op, LeafInPlace(step.left), LeafInPlace(step.right), whole);
    default: return false;
  }
}

// The element an ElementOfWhole step finds (by its whole index, in place),
// null when the steps it stands for are to find it.
[[gnu::always_inline]] inline const TScriptValue* TBasicInterpreter::ElementOfWhole(const TExprStep& step) {
  if (syntaxCheck_ || WatchesElements()) return nullptr;
  int64_t whole;
  if (!WholeIndex(step.inner, LeafInPlace(step.left), step.inner == TStepOp::Zero ? nullptr : LeafInPlace(step.right),
                  whole)) {
    return nullptr;
  }
  TElementPlace& place = step.places.For(whole);
  if (!PlaceCurrent(place, whole)) {
    char digits[24];
    LocateIndexedElement(step.text, WholeText(whole, digits), place);
    place.byWhole = true;
    place.whole = whole;
  }
  return place.position < 0 ? &MissingValue() : &PlacedValue(place);
}

TScriptValue TBasicInterpreter::RunUnit(TExprSlot& slot, const TExprUnit& unit) {
  TScriptValue result;
  RunUnitInto(slot, unit, result, false);
  return result;
}

void TBasicInterpreter::RunUnitInto(TExprSlot& slot, const TExprUnit& firstUnit, TScriptValue& into, bool direct) {
  // Without reader steps, and with room for every level, the levels cannot
  // fail and nothing sees them.
  const bool quick = firstUnit.plain && prog_->exprNesting + firstUnit.levels <= kMaxExpressionDepth;
  if (quick && firstUnit.shape != TUnitShape::General && RunOneStep(firstUnit, into, direct)) return;
  TUnitRun run{slot,  &firstUnit, quick ? firstUnit.quick.data() : firstUnit.steps.data(), 0, valueTop_, 0, 0,
               quick, nullptr};
  ReserveValues(run.base, firstUnit.maxStack);
  const size_t textBase = textTop_;
  auto text = [&]() -> std::string& { return textStack_[textTop_ - 1]; };
  // The run's place, kept here and handed to GoOn when another unit takes
  // over.
  const size_t base = run.base;
  const TExprStep* steps = run.steps;
  uint32_t pc = 0;
  size_t sp = 0;
  auto goOn = [&](const TStepEnd* end) {
    run.steps = steps;
    run.pc = pc;
    run.sp = sp;
    GoOn(run, end);
    steps = run.steps;
    pc = run.pc;
  };
  auto value = [&](size_t i) __attribute__((always_inline))->TScriptValue& { return valueStack_[base + i]; };
  // Places are turned into the reader's line count from the last place the
  // reader itself stood at.
  TReaderPlace ref = firstUnit.start;
  int refLine = lineIndex_;
  auto lineAt = [&](const TReaderPlace& p) __attribute__((always_inline)) {
    return refLine + p.LineCount() - ref.LineCount();
  };
  // Where the reader stands should the step fail.
  const TReaderPlace* failAt = nullptr;
  // A quick step's watched piece read on a direct path, when the host
  // stopped the run in the read: the steps it stands for go on from the
  // piece read (its text begun and the piece appended, as the step at
  // `append` does), halted, as the reader's evaluation does.
  auto readPiece = [&](const TScriptValue& piece, uint32_t append) {
    if (textStack_.size() <= textTop_) textStack_.resize(textTop_ + 1);
    textStack_[textTop_++].assign(steps[append - 2].text);
    if (piece.IsText())
      text() += piece.TextRef();
    else if (!piece.IsNull())
      text() += piece.AsText();
    pc = append;
  };
  // An operand read where it is; one that needs making (a watched read, a
  // literal made a float) is made in the value stack at `made`, where the
  // steps before quick steps were made pushed it.
  auto leafValue = [&](const TLeaf& leaf, size_t made) __attribute__((always_inline))->const TScriptValue* {
    if (const TScriptValue* v = LeafInPlace(leaf)) return v;
    const TRawToken& raw = *leaf.raw;
    if (leaf.op == TStepOp::Variable) {
      // A host that watches may look at the line being run.
      failAt = &leaf.at;
      if (MayWatch() && !direct) PlaceReader(leaf.at, lineAt(leaf.at));
      TScriptValue read = GetVariableCached(raw.text, raw.lower, raw.varCache);
      // The host may have run code that moved the stack.
      value(made) = std::move(read);
      return &value(made);
    }
    // A number literal made a float that does not read as a number.
    failAt = &leaf.floatAt;
    value(made) = VarToFloat(leaf.value);
    return &value(made);
  };
  // The value made by the last operator, written where the result goes.
  bool resultMade = false;
  // The error modes optional arguments saved, innermost last (they nest
  // through levels, so no deeper than those).
  bool savedModes[kMaxExpressionDepth + 8];
  int modes = 0;
  try {
    for (;; ++pc) {
      const TExprStep& step = steps[pc];
      // (Another unit taking over inside the step may free this one.)
      const bool failsHere = step.failsHere;
      failAt = &step.at;
      try {
        switch (step.op) {
          case TStepOp::Variable:
          case TStepOp::Number:
          case TStepOp::String:
          case TStepOp::Param: {
            const TScriptValue* v = leafValue(step.left, sp);
            if (v != &value(sp)) value(sp) = *v;
            ++sp;
            break;
          }
          case TStepOp::Zero: value(sp++) = TScriptValue(0); break;
          case TStepOp::Fetch:
          case TStepOp::Word:
          case TStepOp::Call: {
            PlaceReader(step.at, lineAt(step.at));
            failAt = nullptr;  // the reader stays where it failed
            TScriptValue result;
            if (step.op == TStepOp::Fetch) {
              NextToken();
            } else if (step.op == TStepOp::Word) {
              CallBuiltin(step.at.code, result);
            } else {
              result = TScriptValue(0);
              if (running_) CallUserFunction(step.at.userIndex, result);
            }
            if (step.op != TStepOp::Fetch) value(sp++) = std::move(result);
            TReaderPlace actual = CurrentPlace();
            // The rest is read from where the reader ended.
            if (!actual.SameAs(step.end)) {
              const TStepEnd end{0, actual, -1};
              goOn(&end);
            }
            ref = actual;
            refLine = lineIndex_;
            break;
          }
          case TStepOp::Check:
            if (running_ != step.running) {
              // (A host's variable event stopped the run: reading goes on
              // halted.)
              const TStepEnd end{0, {}, static_cast<int8_t>(running_ ? 1 : 0)};
              goOn(&end);
            }
            break;
          case TStepOp::BeginText:
            if (textStack_.size() <= textTop_) textStack_.resize(textTop_ + 1);
            textStack_[textTop_++].assign(step.text);
            break;
          case TStepOp::AppendText: text() += step.text; break;
          case TStepOp::AppendPiece:
          case TStepOp::AppendIndex: {
            const TScriptValue& v = step.left.op != TStepOp::Zero ? *leafValue(step.left, sp) : value(--sp);
            failAt = &step.at;
            if (step.op == TStepOp::AppendIndex)
              text() += v.AsText();
            else if (v.IsText())
              text() += v.TextRef();
            else if (!v.IsNull())
              text() += v.AsText();
            break;
          }
          case TStepOp::GetElement: {
            if (step.baseLength && !syntaxCheck_ && !WatchesElements()) {
              // Where the element of this index was found, while no list
              // has changed.
              const std::string_view name = text();
              const std::string_view index = name.substr(step.baseLength + 1, name.size() - step.baseLength - 2);
              TElementPlace& place = step.places.For(index);
              if (!PlaceCurrent(place, index)) LocateIndexedElement(name.substr(0, step.baseLength), index, place);
              value(sp++) = place.position < 0 ? MissingValue() : PlacedValue(place);
              --textTop_;
              break;
            }
            if (MayWatch() && !direct) PlaceReader(step.at, lineAt(step.at));
            TScriptValue v = GetVariable(text(), kDefaultMarker);
            --textTop_;
            value(sp++) = std::move(v);
            break;
          }
          case TStepOp::CallWord: {
            // A word may report through the engine: the reader stands where
            // it runs (a word that only computes its result does not).
            if (step.word->reach != TWordReach::Pure) PlaceReader(step.at, lineAt(step.at));
            TWordArgs args;
            for (uint8_t i = 0; i < step.count; ++i) args.text[i] = &textStack_[textTop_ - step.count + i];
            args.given = step.given;
            TScriptValue result;
            step.word->fn(*this, args, result);
            textTop_ -= step.count;
            value(sp++) = std::move(result);
            break;
          }
          case TStepOp::WordOfPiece: {
            // A watched argument: the reader's evaluation reads it in the
            // steps after this one, a direct path here.
            const TScriptValue* v = LeafInPlace(step.left);
            TScriptValue made;
            if (!v) {
              // (A stopped run reads on in the steps, as halted.)
              if (!direct || !running_) break;
              made = MadeLeaf(step.left);
              if (!running_) {
                readPiece(made, pc + 3);
                break;
              }
              v = &made;
            }
            // (A word may set its result before it fails: it is made in the
            // stack, not where the expression's value goes.)
            WordOfValue(*step.word, *v, value(sp));
            ++sp;
            pc += step.skip;
            break;
          }
          case TStepOp::FusedOperator: {
            TFusedOperands o;
            TScriptValue madeX, madeY;
            if (!FusedOperands(step, base + sp, o, failAt)) {
              // Watched operands: the reader's evaluation reads them in the
              // steps after this one (the left one's, then the right one's,
              // then the operator), a direct path here (a stopped run reads
              // on in the steps, as halted).
              if (!direct || !running_) break;
              const uint32_t leftSteps = step.left.word ? 6 : 1;
              o.x = LeafInPlace(step.left);
              if (!o.x) {
                madeX = MadeLeaf(step.left);
                o.x = &madeX;
                if (!running_) {
                  if (step.left.word) {
                    readPiece(madeX, pc + 4);
                  } else {
                    value(sp++) = madeX;
                    ++pc;
                  }
                  break;
                }
              }
              if (step.left.word) {
                failAt = &step.left.wordAt;
                WordOfValue(*step.left.word, *o.x, value(sp));
              } else if (o.x != &madeX && step.right.op == TStepOp::Variable) {
                // A watched read of the right one may run host code.
                madeX = *o.x;
                o.x = &madeX;
              }
              o.y = LeafInPlace(step.right);
              if (!o.y) {
                madeY = MadeLeaf(step.right);
                o.y = &madeY;
                // (A right operand read by the operator itself goes on to it
                // also when the run has stopped.)
                if (!running_ && step.right.word) {
                  if (!step.left.word) value(sp) = *o.x;
                  ++sp;
                  readPiece(madeY, pc + leftSteps + 4);
                  break;
                }
              }
              if (step.right.word) {
                failAt = &step.right.wordAt;
                WordOfValue(*step.right.word, *o.y, value(sp + 1));
                o.y = &value(sp + 1);
              }
              if (step.left.word) o.x = &value(sp);
            }
            const TScriptValue* x = o.x;
            const TScriptValue* y = o.y;
            failAt = &step.at;
            const bool last = sp == 0 && step.beforeEnd;
            ApplyOperator(step.inner, *x, *y, last ? into : value(sp));
            ++sp;
            resultMade = last;
            pc += step.skip;
            break;
          }
          case TStepOp::ElementOfWhole: {
            const TScriptValue* element = ElementOfWhole(step);
            if (!element) break;  // a watched index or element: the steps read it
            const bool last = sp == 0 && step.beforeEnd;
            (last ? into : value(sp)) = *element;
            ++sp;
            resultMade = last;
            pc += step.skip;
            break;
          }
          case TStepOp::Throw: throw EScriptError(step.message);
          case TStepOp::NoErrorOn:
            savedModes[modes++] = noErrorMode_;
            noErrorMode_ = true;
            break;
          case TStepOp::NoErrorOff: noErrorMode_ = savedModes[--modes]; break;
          case TStepOp::SetText: text() = step.text; break;
          case TStepOp::ArgFailed:
            noErrorMode_ = savedModes[--modes];
            sp = step.values;
            if (!run.quick) {
              prog_->exprNesting -= run.levels - step.levels;
              exprDepth_ -= run.levels - step.levels;
              run.levels = step.levels;
            }
            textTop_ = textBase + step.texts;
            text() = step.text;
            break;
          case TStepOp::ToFloat: value(sp - 1) = VarToFloat(value(sp - 1)); break;
          case TStepOp::Negate: value(sp - 1) = VarNegate(value(sp - 1)); break;
          case TStepOp::Add:
          case TStepOp::Sub:
          case TStepOp::Mul:
          case TStepOp::Divide:
          case TStepOp::Mod:
          case TStepOp::IntDiv:
          case TStepOp::Power: {
            // Operands read in place are read left to right, as written; a
            // watched read may run host code, so the left one is then kept.
            // Made operands go where the steps before quick steps were made
            // pushed them.
            const TScriptValue* x = nullptr;
            size_t target = sp;
            bool leftMade = false;
            if (step.left.op != TStepOp::Zero) {
              x = leafValue(step.left, target);
              leftMade = x == &value(target);
              if (!leftMade && step.right.op == TStepOp::Variable && (syntaxCheck_ || MayWatch())) {
                value(target) = *x;
                leftMade = true;
              }
            }
            const TScriptValue* y = nullptr;
            if (step.right.op != TStepOp::Zero) y = leafValue(step.right, target + (x ? 1 : 0));
            if (leftMade) x = &value(target);
            failAt = &step.at;
            if (!y) y = &value(--target);
            if (!x) x = &value(--target);
            // The result may take the place of an operand: it is made first.
            // The last operator makes it where the expression's value goes.
            const bool last = target == 0 && step.beforeEnd;
            TScriptValue& out = last ? into : value(target);
            ApplyOperator(step.op, *x, *y, out);
            sp = target + 1;
            resultMade = last;
            break;
          }
          case TStepOp::Enter:
            // The nesting along the engine chain: a body called inside an
            // expression runs on the same stack.
            if (prog_->exprNesting >= kMaxExpressionDepth) throw EScriptTooComplex(kExpressionTooComplex);
            ++prog_->exprNesting;
            ++exprDepth_;
            ++run.levels;
            break;
          case TStepOp::Leave:
            --prog_->exprNesting;
            --exprDepth_;
            --run.levels;
            break;
          case TStepOp::Raise:
            PlaceReader(step.at, lineAt(step.at));
            RaiseError(step.message);
            break;
          case TStepOp::TooComplex: throw EScriptTooComplex(kExpressionTooComplex);
          case TStepOp::End: {
            if (!direct) PlaceReader(step.at, lineAt(step.at));
            if (!resultMade) into = std::move(value(sp - 1));
            valueTop_ = base;
            textTop_ = textBase;
            return;
          }
          case TStepOp::EndZero:
            valueTop_ = base;
            textTop_ = textBase;
            into = TScriptValue(0);
            return;
        }
        // (A step another unit took over in has no failure to go past.)
        if (failsHere && steps[pc].failsHere) [[unlikely]]
          goOn(nullptr);
      } catch (const EScriptTooComplex&) {
        throw;
      } catch (const std::exception&) {
        // A failure inside an optional argument ends the argument where the
        // reader stood.
        if (!steps[pc].guarded) throw;
        if (!failAt) {
          // A reader step left the reader where it failed.
          ref = CurrentPlace();
          refLine = lineIndex_;
        }
        const TStepEnd end{0, failAt ? *failAt : ref, TStepEnd::kFailed};
        goOn(&end);
      }
    }
  } catch (...) {
    if (modes > 0) noErrorMode_ = savedModes[0];
    if (failAt) StepFailed(*failAt, lineAt(*failAt), direct);
    prog_->exprNesting -= run.levels;
    exprDepth_ -= run.levels;
    valueTop_ = base;
    textTop_ = textBase;
    throw;
  }
}

}  // namespace plenor
