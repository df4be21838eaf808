// Direct paths of common lines: assignments ("name = expression", also to
// an element) whose expression holds variables, elements, literals,
// operators, parentheses and words that only compute from their arguments;
// SUB/FUNC calls as a statement or as a whole right side; WHILE and IF
// conditions; GOSUB to a label; ENDFOR, ENDWHILE, RETURN, ENDSUB and
// ENDFUNC; lines holding only a label. Such a line is taken apart once (per
// program generation) and then runs without the token reader; the
// statement loop runs such lines one after another (RunDirectLines).
// Anything else, every error, a variable event and line
// events go through the token reader, so that messages, line numbers and
// events stay those of the reader. Direct evaluation has no effects until
// it has succeeded, so a line that fails is simply read again.

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/rtl/sysutils.h"
#include "script/basic_interpreter.h"
#include "script/script_tokens.h"
#include "script/script_words.h"

namespace plenor {

namespace {

using TOp = TFastExpr::TOp;

// The process-wide decimal separator through a kept reference: the
// settings never move, and a host may change them between statements.
[[gnu::always_inline]] inline char DecimalSeparator() {
  static const TFormatSettings& settings = FormatSettings();
  return settings.DecimalSeparator;
}

const TScriptValue& ZeroText() {
  static const TScriptValue zero("0");
  return zero;
}

// The digits of n as AsText gives them, at the end of digits.
std::string_view WholeText(int64_t n, char (&digits)[24]) {
  uint64_t u = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  char* p = digits + sizeof digits;
  do {
    *--p = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (n < 0) *--p = '-';
  return std::string_view(p, static_cast<size_t>(digits + sizeof digits - p));
}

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

// The number that val reads from the text AssignArgumentText makes of v,
// when that text is the digits of a whole number below 10^15 (exact as a
// float); false for anything else.
[[gnu::always_inline]] inline bool ShortWholeNumberOf(const TScriptValue& v, double& out) {
  constexpr double kLimit = 1e15;
  switch (v.Kind()) {
    case TValueKind::Float: {
      double d = v.AsFloat();
      if (!(d >= 0 && d < kLimit)) return false;
      int64_t whole = static_cast<int64_t>(d);
      if (static_cast<double>(whole) != d) return false;
      out = static_cast<double>(whole);  // -0.0 is written "0"
      return true;
    }
    case TValueKind::Integer: {
      int64_t n = v.AsInteger();
      if (n < 0 || n >= static_cast<int64_t>(kLimit)) return false;
      out = static_cast<double>(n);
      return true;
    }
    default:
      return v.ShortWholeNumber(out);
  }
}

// Direct evaluation recurses over the tree, so a deeper tree (a long chain
// of operators) stays with the reader, which loops over such chains.
constexpr int kMaxTreeDepth = 256;
// Expression levels the reader is in when it calls the SUB/FUNC that is the
// whole right side of an assignment.
constexpr int kCallInAssignment = 2;

// Builds the nodes the way the expression reader walks the tokens; any
// token it would treat differently from a pure operand or operator stops
// the build (the line then stays with the reader), and so does an
// expression past the reader's bounds, which the reader reports.
// A word the direct paths compute: its result comes from its required
// arguments alone (at most three).
bool FastWord(const TWordRow* word) {
  if (!word || word->reach != TWordReach::Pure || word->args.size() > 3) return false;
  for (const TWordArg& arg : word->args) {
    if (arg.kind != TArgKind::Required) return false;
  }
  return true;
}

class TFastBuilder {
 public:
  TFastBuilder(const std::vector<TRawToken>& tokens, const std::vector<TTokenKind>& kinds, TFastExpr& out)
      : tokens_(tokens), kinds_(kinds), out_(out) {}

  // Arguments of a SUB/FUNC call from the "(" at `open`, one per parameter,
  // then ")" and the end mark.
  bool BuildCall(size_t open, size_t paramCount) {
    pos_ = open;
    if (!IsDelim('(')) return false;
    bool putBack = false;  // the current token was read and put back
    for (size_t i = 0; i < paramCount && ok_; ++i) {
      TFastExpr::TCallArg arg;
      if (!IsDelim(')') && Kind() != TTokenKind::EndOfLine) {
        putBack = false;
        while (ok_) {
          ++pos_;
          if (IsDelim(')')) {
            putBack = true;
            break;
          }
          if (Kind() == TTokenKind::EndOfLine) return false;
          arg.given = true;
          if (Kind() == TTokenKind::String) {
            int n = Add(TOp::String, -1, -1, &tokens_[pos_]);
            out_.nodes[n].value = TScriptValue(tokens_[pos_].text);
            arg.pieces.push_back(n);
            ++pos_;
          } else {
            if (Kind() == TTokenKind::Other && tokens_[pos_].text == "&") {
              ++pos_;
              if (Kind() != TTokenKind::Variable) return false;
              arg.reference = &tokens_[pos_];
            }
            if (tokens_[pos_].text.empty()) return false;
            int v = Expression();
            if (!ok_) return false;
            arg.pieces.push_back(v);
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
    if (!ok_) return false;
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
    while (ok_) {
      TFastExpr::TComparison c;
      c.connectorAnd = connectorAnd;
      if (Kind() == TTokenKind::EndOfLine || tokens_[pos_].text.empty()) return false;
      c.left = Expression();
      if (!ok_ || Kind() != TTokenKind::Delimiter) return false;
      const std::string& op = tokens_[pos_].text;
      if (op == "=") c.op = '=';
      else if (op == "<>") c.op = '#';
      else if (op == "<") c.op = '<';
      else if (op == ">") c.op = '>';
      else if (op == "<=") c.op = 'l';
      else if (op == ">=") c.op = 'g';
      else return false;
      ++pos_;
      if (Kind() == TTokenKind::EndOfLine || tokens_[pos_].text.empty()) return false;
      c.right = Expression();
      if (!ok_) return false;
      out_.comparisons.push_back(c);
      if (Kind() == TTokenKind::EndOfLine) return pos_ == End();
      if (thenEnds && Kind() == TTokenKind::Keyword && tokens_[pos_].code == tc::Then) return pos_ + 1 == End();
      if (Kind() != TTokenKind::Variable) return false;
      std::string word = tokens_[pos_].lower;
      if (word != "and" && word != "or") return false;
      connectorAnd = word == "and";
      ++pos_;
    }
    return false;
  }

  // After the "[" at pos: index { "," index } "]", each index pieces
  // joined by single tokens as the index reader reads them.
  bool Indexes(std::vector<std::vector<int>>& out) {
    while (ok_) {
      std::vector<int> pieces;
      while (true) {
        ++pos_;
        if (pos_ >= End()) return false;
        if (Kind() == TTokenKind::String) {
          int n = Add(TOp::String, -1, -1, &tokens_[pos_]);
          out_.nodes[n].value = TScriptValue(tokens_[pos_].text);
          pieces.push_back(n);
          ++pos_;
        } else {
          if (tokens_[pos_].text.empty()) return false;
          int v = Expression();
          if (!ok_) return false;
          pieces.push_back(v);
        }
        if (Kind() == TTokenKind::EndOfLine) return false;
        const std::string& t = tokens_[pos_].text;
        if (t == "," || t == "]") {
          if (Kind() == TTokenKind::String) return false;
          break;
        }
      }
      out.push_back(std::move(pieces));
      if (IsDelim(',')) continue;
      if (Kind() != TTokenKind::Other) return false;  // "]"
      ++pos_;
      return true;
    }
    return false;
  }

  // "name [ indexes ] = expression" from token 1 up to the end mark.
  bool BuildElementAssignment() {
    pos_ = 1;
    if (!Indexes(out_.targetIndexes) || !IsDelim('=')) return false;
    ++pos_;
    if (Kind() == TTokenKind::EndOfLine) return false;
    int root = Expression();
    if (!ok_ || pos_ != End()) return false;
    out_.root = root;
    return true;
  }

  // From token 2 (after "name =") up to the end mark.
  bool Build() {
    pos_ = 2;
    if (pos_ >= End()) return false;
    int root = Expression();
    if (!ok_ || pos_ != End()) return false;
    out_.root = root;
    return true;
  }

 private:
  size_t End() const { return tokens_.size() - 1; }  // the end mark
  TTokenKind Kind() const { return pos_ < End() ? kinds_[pos_] : TTokenKind::EndOfLine; }
  bool IsDelim(char c) const {
    return Kind() == TTokenKind::Delimiter && tokens_[pos_].text.size() == 1 && tokens_[pos_].text[0] == c;
  }
  bool IsWordOp(const char* word) const {
    return Kind() == TTokenKind::Variable && tokens_[pos_].text == word;
  }
  int Add(TOp op, int left, int right, const TRawToken* raw) {
    TFastExpr::TNode node;
    node.op = op;
    node.left = left;
    node.right = right;
    node.raw = raw;
    return Push(std::move(node));
  }
  // Appends a node whose operands are in place.
  int Push(TFastExpr::TNode&& node) {
    int depth = 0;
    for (int operand : {node.left, node.right}) {
      if (operand >= 0) depth = std::max(depth, depths_[operand]);
    }
    for (const auto& pieces : node.args) {
      for (int piece : pieces) depth = std::max(depth, depths_[piece]);
    }
    if (++depth > kMaxTreeDepth) ok_ = false;
    depths_.push_back(depth);
    out_.nodes.push_back(std::move(node));
    return static_cast<int>(out_.nodes.size()) - 1;
  }
  bool Enter() {
    if (++depth_ > kMaxExpressionDepth) ok_ = false;
    out_.nesting = std::max(out_.nesting, depth_);
    return ok_;
  }
  void CountOperator() {
    if (++operators_ > kMaxExpressionOperators) ok_ = false;
  }

  // expression: an additive level, a float when it starts with a number
  int Expression() {
    bool number = Kind() == TTokenKind::Number;
    int outer = operators_;
    operators_ = 0;
    int v = Additive();
    operators_ = outer;
    if (ok_ && number) out_.nodes[v].toFloat = true;
    return ok_ ? v : -1;
  }

  int Additive() {
    if (!Enter()) return -1;
    bool number = Kind() == TTokenKind::Number;
    int v = Term();
    if (!ok_) return -1;
    if (number) out_.nodes[v].toFloat = true;
    while (ok_ && (IsDelim('+') || IsDelim('-'))) {
      TOp op = IsDelim('+') ? TOp::Add : TOp::Sub;
      CountOperator();
      ++pos_;
      number = Kind() == TTokenKind::Number;
      int r = Term();
      if (!ok_) return -1;
      if (number) out_.nodes[r].toFloat = true;
      v = Add(op, v, r, nullptr);
    }
    --depth_;
    return v;
  }

  int Term() {
    int v = Power();
    while (ok_) {
      TOp op;
      if (IsDelim('*')) op = TOp::Mul;
      else if (IsDelim('/')) op = TOp::Divide;
      else if (IsWordOp("mod")) op = TOp::Mod;
      else if (IsWordOp("div")) op = TOp::IntDiv;
      else break;
      CountOperator();
      ++pos_;
      int r = Power();
      if (!ok_) return -1;
      v = Add(op, v, r, nullptr);
    }
    return ok_ ? v : -1;
  }

  int Power() {
    if (!Enter()) return -1;
    int v = SignedFactor();
    if (ok_ && IsDelim('^')) {
      CountOperator();
      ++pos_;
      int r = Power();
      if (!ok_) return -1;
      v = Add(TOp::Power, v, r, nullptr);
    }
    --depth_;
    return ok_ ? v : -1;
  }

  int SignedFactor() {
    bool negate = false;
    if (IsDelim('+') || IsDelim('-')) {
      negate = IsDelim('-');
      ++pos_;
    }
    int v = Factor();
    if (!ok_) return -1;
    return negate ? Add(TOp::Negate, v, -1, nullptr) : v;
  }

  int Factor() {
    if (IsDelim('(')) {
      ++pos_;
      int v = Additive();
      if (!ok_ || !IsDelim(')')) {
        ok_ = false;
        return -1;
      }
      ++pos_;
      return v;
    }
    return Primary();
  }

  int Primary() {
    const TRawToken* raw = pos_ < End() ? &tokens_[pos_] : nullptr;
    TOp op;
    switch (Kind()) {
      case TTokenKind::Variable:
        if (pos_ + 1 < End() && kinds_[pos_ + 1] == TTokenKind::Other && tokens_[pos_ + 1].text == "[") {
          TFastExpr::TNode node;
          node.op = TOp::Element;
          node.raw = raw;
          ++pos_;
          if (!Enter() || !Indexes(node.args)) {
            ok_ = false;
            return -1;
          }
          --depth_;
          return Push(std::move(node));
        }
        op = TOp::Variable;
        break;
      case TTokenKind::Number: op = TOp::Number; break;
      case TTokenKind::String: op = TOp::String; break;
      case TTokenKind::Function: return Builtin();
      default:
        ok_ = false;
        return -1;
    }
    ++pos_;
    int n = Add(op, -1, -1, raw);
    if (op == TOp::String) out_.nodes[n].value = TScriptValue(raw->text);
    return n;
  }

  // word "(" argument { "," argument } ")", the arguments read as the
  // argument reader reads required ones: pieces joined by any single token.
  int Builtin() {
    const TWordRow* word = WordOfCode(tokens_[pos_].code);
    ++pos_;
    if (!FastWord(word) || !IsDelim('(') || !Enter()) {
      ok_ = false;
      return -1;
    }
    TFastExpr::TNode node;
    node.op = TOp::Builtin;
    node.builtin = word;
    const int argCount = static_cast<int>(word->args.size());
    for (int a = 0; a < argCount && ok_; ++a) {
      ++pos_;  // "(" or ","
      std::vector<int> pieces;
      while (ok_) {
        if (IsDelim(')') || Kind() == TTokenKind::EndOfLine) {
          ok_ = false;  // a missing argument: the reader reports it
          break;
        }
        if (Kind() == TTokenKind::String) {
          pieces.push_back(Add(TOp::String, -1, -1, &tokens_[pos_]));
          out_.nodes[pieces.back()].value = TScriptValue(tokens_[pos_].text);
          ++pos_;
        } else {
          if (tokens_[pos_].text.empty()) ok_ = false;
          int v = ok_ ? Expression() : -1;
          if (!ok_) break;
          pieces.push_back(v);
        }
        if (IsDelim(',') || IsDelim(')')) break;
        if (Kind() == TTokenKind::EndOfLine) {
          ok_ = false;
          break;
        }
        ++pos_;  // a joining token
      }
      if (a + 1 < argCount && !IsDelim(',')) ok_ = false;
      node.args.push_back(std::move(pieces));
    }
    if (!ok_ || !IsDelim(')')) {
      ok_ = false;
      return -1;
    }
    ++pos_;
    --depth_;
    return Push(std::move(node));
  }

  const std::vector<TRawToken>& tokens_;
  const std::vector<TTokenKind>& kinds_;
  TFastExpr& out_;
  size_t pos_ = 0;
  int depth_ = 0;
  int operators_ = 0;        // of the expression being built
  std::vector<int> depths_;  // of each node's tree
  bool ok_ = true;
};

}  // namespace

void TBasicInterpreter::CompileFastLine(const TLineTokens& line) {
  TFastExpr& fast = line.fast;
  fast.gen = prog_->generation;
  fast.usable = false;
  fast.closer = 0;
  fast.nodes.clear();
  fast.root = -1;
  fast.callSub = -1;
  fast.callStatement = false;
  fast.plainArgs = false;
  fast.anyReference = false;
  fast.callArgs.clear();
  fast.argNodes.clear();
  fast.comparisons.clear();
  fast.elementTarget = false;
  fast.targetIndexes.clear();
  fast.labelOnly = false;
  fast.gosubLine = -1;
  fast.nesting = 0;
  const auto& tokens = line.tokens;
  if (tokens.size() < 2 || tokens.back().lex != TLex::EndOfLine) return;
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
    fast.closer = tokens[0].code;
    return;
  }
  if (kinds[0] == TTokenKind::Label && tokens.size() == 3 && tokens[1].text == ":") {
    fast.labelOnly = true;
    return;
  }
  if (kinds[0] == TTokenKind::Keyword && tokens[0].code == tc::Gosub && tokens.size() >= 3 &&
      tokens[1].lex != TLex::EndOfLine) {
    auto label = prog_->labels.find(tokens[1].lex == TLex::Word ? tokens[1].lower : std::string());
    if (label != prog_->labels.end()) {
      fast.gosubLine = label->second;
      fast.usable = true;
    }
    return;
  }
  if (kinds[0] == TTokenKind::Keyword && (tokens[0].code == tc::While || tokens[0].code == tc::If)) {
    TFastBuilder builder(tokens, kinds, fast);
    if (builder.BuildCondition(tokens[0].code == tc::If)) {
      fast.usable = true;
    } else {
      fast.nodes.clear();
      fast.comparisons.clear();
    }
    return;
  }
  size_t callAt = 0;
  if (kinds[0] == TTokenKind::UserFunction) {
    fast.callStatement = true;
  } else {
    if (kinds[0] != TTokenKind::Variable || !ValidVariableName(tokens[0].text) || tokens.size() < 4) return;
    fast.elementTarget = kinds[1] == TTokenKind::Other && tokens[1].text == "[";
    if (!fast.elementTarget && (kinds[1] != TTokenKind::Delimiter || tokens[1].text != "=")) return;
    callAt = !fast.elementTarget && kinds[2] == TTokenKind::UserFunction ? 2 : 0;
  }
  TFastBuilder builder(tokens, kinds, fast);
  bool built = false;
  if (fast.callStatement || callAt != 0) {
    int index = tokens[callAt].userIndex;
    if (index >= 0 && index < static_cast<int>(prog_->subs.size())) {
      TUserFunction& def = prog_->subs[index];
      if (!def.paramsParsed) ParseParameters(def);
      built = builder.BuildCall(callAt + 1, def.params.size());
      if (built) {
        // The reader calls the right side of an assignment two levels deep
        // in its expression (additive level, power).
        if (!fast.callStatement) fast.nesting += kCallInAssignment;
        fast.callSub = index;
        fast.plainArgs = true;
        for (const auto& arg : fast.callArgs) {
          if (arg.reference) fast.anyReference = true;
          if (!arg.given || arg.pieces.size() != 1 || arg.reference) fast.plainArgs = false;
        }
        if (fast.plainArgs) {
          for (const auto& arg : fast.callArgs) fast.argNodes.push_back(arg.pieces[0]);
        }
      }
    }
  } else {
    built = fast.elementTarget ? builder.BuildElementAssignment() : builder.Build();
  }
  if (!built) {
    fast.nodes.clear();
    fast.callArgs.clear();
    fast.callStatement = false;
    fast.elementTarget = false;
    fast.targetIndexes.clear();
    return;
  }
  fast.endPos = tokens.size() - 1;
  fast.usable = true;
}

// The value of a leaf that needs no conversion, null for anything else. A
// variable found at its remembered place and a literal are answered inline.
[[gnu::always_inline]] inline const TScriptValue* TBasicInterpreter::FastLeaf(const TFastExpr::TNode& node) {
  switch (node.op) {
    case TOp::Variable: {
      // A watched variable is read through the event, in the order the
      // reader reads it, by FastOperand.
      const TVarCache& cache = node.raw->varCache;
      if (node.toFloat || OnVariable || !HostLeaves(cache)) return nullptr;
      if (cache.globalStamp == globals_->Stamp() && cache.localStamp == locals_->Stamp()) {
        if (cache.globalIndex >= 0) return &globals_->Item(cache.globalIndex).value;
        if (cache.localIndex >= 0) return &locals_->Item(cache.localIndex).value;
        return &ZeroText();
      }
      if (const TScriptValue* v = FindVariableUncached(node.raw->lower, node.raw->varCache)) return v;
      return &ZeroText();
    }
    case TOp::Number:
      if (node.numberSep != DecimalSeparator() || node.raw->numberSep != node.numberSep) return nullptr;
      if (node.toFloat) return node.floatOk ? &node.floatValue : nullptr;
      return &node.value;
    case TOp::String:
      return node.toFloat ? nullptr : &node.value;
    case TOp::Param:
    case TOp::ParamNumber:
      return node.toFloat ? nullptr : &paramValues_[node.left];
    default:
      return nullptr;
  }
}

// The value of any node: a leaf where it is, anything else evaluated.
[[gnu::always_inline]] inline const TScriptValue& TBasicInterpreter::FastValue(const TFastExpr& expr, int index,
                                                                               TScriptValue& scratch) {
  const TScriptValue* leaf = FastLeaf(expr.nodes[index]);
  return leaf ? *leaf : FastOperand(expr, index, scratch);
}

[[gnu::always_inline]] inline bool TBasicInterpreter::FastQuickFloat(const TFastExpr& expr, const TFastExprNode& node,
                                                                      double& out) {
  if (node.op != TOp::Builtin || !node.builtin->quickFloat || node.args[0].size() != 1) return false;
  const TScriptValue* v = FastLeaf(expr.nodes[node.args[0][0]]);
  if (!v) return false;
  // val, the commonest, without a call
  return node.builtin->quickFloat == QuickValOf ? QuickValOf(*v, out) : node.builtin->quickFloat(*v, out);
}

const TScriptValue& TBasicInterpreter::FastOperand(const TFastExpr& expr, int index, TScriptValue& scratch) {
  const TFastExpr::TNode& node = expr.nodes[index];
  const TScriptValue* leaf = nullptr;
  switch (node.op) {
    case TOp::Variable: {
      if (Watches(node.raw->varCache, node.raw->lower)) {
        leaf = WatchedLeaf(*node.raw, scratch);
        break;
      }
      leaf = FindVariableCached(node.raw->lower, node.raw->varCache);
      if (!leaf) leaf = &ZeroText();
      break;
    }
    case TOp::Number: {
      const TRawToken* raw = node.raw;
      char sep = DecimalSeparator();
      if (node.numberSep != sep || raw->numberSep != sep) {
        if (raw->numberSep != sep) {
          raw->numberOk = TryScriptTextToFloat(raw->text, raw->number);
          raw->numberSep = sep;
        }
        auto& mutableNode = const_cast<TFastExpr::TNode&>(node);
        mutableNode.value =
            raw->numberOk ? TScriptValue::TextWithNumber(raw->text, raw->number) : TScriptValue(raw->text);
        mutableNode.floatOk = raw->numberOk;
        if (raw->numberOk) mutableNode.floatValue = VarToFloat(mutableNode.value);
        mutableNode.numberSep = sep;
      }
      if (node.toFloat && node.floatOk) return node.floatValue;
      leaf = &node.value;
      break;
    }
    case TOp::String:
      leaf = &node.value;
      break;
    case TOp::Param:
    case TOp::ParamNumber:
      leaf = &paramValues_[node.left];
      break;
    case TOp::Negate: {
      TScriptValue a;
      scratch = VarNegate(FastOperand(expr, node.left, a));
      break;
    }
    case TOp::Element: {
      if (syntaxCheck_ || WatchesElements()) {
        TElementNameScope scope{elementName_, elementName_.size()};
        FastElementName(expr, node.raw->text, node.args);
        scratch = GetVariable(scope.Name(), kDefaultMarker);
        break;
      }
      leaf = &FastElement(expr, node);
      break;
    }
    case TOp::Builtin:
      FastBuiltin(expr, node, scratch);
      break;
    case TOp::Power: {
      TScriptValue a, b;
      const TScriptValue& v = FastOperand(expr, node.left, a);
      const TScriptValue& r = FastOperand(expr, node.right, b);
      scratch = VarPower(v, r);
      break;
    }
    default: {
      // Leaves and quick words neither throw nor change anything, so both
      // are looked at before the left side is evaluated. Two floats are
      // added, subtracted or multiplied here, as the variant operators do.
      const TFastExprNode& left = expr.nodes[node.left];
      const TFastExprNode& right = expr.nodes[node.right];
      const TScriptValue* px = left.op == TOp::Builtin ? nullptr : FastLeaf(left);
      const TScriptValue* py = right.op == TOp::Builtin ? nullptr : FastLeaf(right);
      if (node.op == TOp::Add || node.op == TOp::Sub || node.op == TOp::Mul) {
        double x, y;
        bool fx = px ? px->Kind() == TValueKind::Float && (x = px->AsFloat(), true) : FastQuickFloat(expr, left, x);
        bool fy = fx && (py ? py->Kind() == TValueKind::Float && (y = py->AsFloat(), true)
                            : FastQuickFloat(expr, right, y));
        if (fy) {
          double r = node.op == TOp::Add ? x + y : node.op == TOp::Sub ? x - y : x * y;
          // An overflow is left to the variant operators, which report it.
          if (!std::isinf(r)) {
            scratch.AssignFloat(r);
            break;
          }
        }
      }
      TScriptValue a, b;
      const TScriptValue& x = px ? *px : FastOperand(expr, node.left, a);
      const TScriptValue& y = py ? *py : FastOperand(expr, node.right, b);
      switch (node.op) {
        case TOp::Add: scratch = VarAdd(x, y); break;
        case TOp::Sub: scratch = VarSub(x, y); break;
        case TOp::Mul: scratch = VarMul(x, y); break;
        case TOp::Divide: scratch = VarDivide(x, y); break;
        case TOp::Mod: scratch = VarMod(x, y); break;
        default: scratch = VarIntDiv(x, y); break;
      }
      break;
    }
  }
  if (leaf) {
    if (!node.toFloat) return *leaf;
    scratch = VarToFloat(*leaf);
  } else if (node.toFloat) {
    scratch = VarToFloat(scratch);
  }
  return scratch;
}

[[gnu::always_inline]] inline void TBasicInterpreter::FastBuiltin(const TFastExpr& expr, const TFastExprNode& node,
                                                                   TScriptValue& scratch) {
  // A one-argument word may answer from the value itself, before any
  // argument text is set up.
  if (double quick; FastQuickFloat(expr, node, quick)) {
    scratch.AssignFloat(quick);
    return;
  }
  // A text variable or literal alone is read where it is; other
  // arguments are joined from their pieces.
  std::optional<std::string> joined[3];
  const std::string* args[3] = {};
  for (size_t a = 0; a < node.args.size(); ++a) {
    const std::vector<int>& pieces = node.args[a];
    if (pieces.size() == 1) {
      const TScriptValue* v = FastLeaf(expr.nodes[pieces[0]]);
      if (v && v->IsText()) {
        args[a] = &v->TextRef();
        continue;
      }
    }
    std::string& text = joined[a].emplace();
    for (int piece : pieces) {
      TScriptValue pieceScratch;
      const TScriptValue& v = FastOperand(expr, piece, pieceScratch);
      if (v.IsText()) text += v.TextRef();
      else if (!v.IsNull()) text += v.AsText();
    }
    args[a] = &text;
  }
  TWordArgs wordArgs;
  for (size_t a = 0; a < node.args.size(); ++a) wordArgs.text[a] = args[a];
  wordArgs.given = (1u << node.args.size()) - 1;
  node.builtin->fn(*this, wordArgs, scratch);
}

bool TBasicInterpreter::FastWholeIndex(const TFastExpr& expr, int piece, int64_t& out) {
  const TFastExprNode& node = expr.nodes[piece];
  if (node.op == TOp::Mod || node.op == TOp::IntDiv) {
    // A "mod"/"div" of two whole leaves (a[i mod 10]) needs no value. A
    // divisor of 0 or -1 is left to VarMod/VarIntDiv for its error or edge.
    if (node.toFloat) return false;
    const TScriptValue* px = FastLeaf(expr.nodes[node.left]);
    const TScriptValue* py = px ? FastLeaf(expr.nodes[node.right]) : nullptr;
    int64_t x = 0, y = 0;
    if (!py || !px->QuickWhole(x) || !py->QuickWhole(y) || y == 0 || y == -1) return false;
    out = node.op == TOp::Mod ? x % y : x / y;
    return true;
  }
  // A whole number, or a text of a whole number's plain digits (a[i]).
  const TScriptValue* v = FastLeaf(node);
  if (!v || !(v->Kind() == TValueKind::Integer || v->IsWholeNumberText())) return false;
  out = v->AsInteger();
  return true;
}

std::string_view TBasicInterpreter::FastIndexText(const TFastExpr& expr, int piece, TScriptValue& scratch,
                                                  char (&digits)[24], std::string& text) {
  const TFastExprNode& node = expr.nodes[piece];
  int64_t whole;
  if ((node.op == TOp::Mod || node.op == TOp::IntDiv) && FastWholeIndex(expr, piece, whole)) {
    return WholeText(whole, digits);
  }
  return IndexText(FastOperand(expr, piece, scratch), digits, text);
}

void TBasicInterpreter::FastElementName(const TFastExpr& expr, const std::string& base,
                                        const std::vector<std::vector<int>>& indexes) {
  elementName_ += base;
  elementName_ += '[';
  for (size_t i = 0; i < indexes.size(); ++i) {
    if (i) elementName_ += ',';
    for (int piece : indexes[i]) {
      TScriptValue scratch;
      char digits[24];
      std::string text;
      elementName_ += FastIndexText(expr, piece, scratch, digits, text);
    }
  }
  elementName_ += ']';
}

const TScriptValue& TBasicInterpreter::FastElement(const TFastExpr& expr, const TFastExprNode& node) {
  if (node.args.size() == 1 && node.args[0].size() == 1) {
    // One index of one piece: its place is remembered by its whole number
    // or its text.
    int piece = node.args[0][0];
    int64_t whole;
    TElementPlace* place;
    if (FastWholeIndex(expr, piece, whole)) {
      place = &node.places.For(whole);
      if (!PlaceCurrent(*place, whole)) {
        char digits[24];
        LocateIndexedElement(node.raw->text, WholeText(whole, digits), *place);
        place->byWhole = true;
        place->whole = whole;
      }
    } else {
      TScriptValue scratch;
      char digits[24];
      std::string text;
      std::string_view index = FastIndexText(expr, piece, scratch, digits, text);
      place = &node.places.For(index);
      if (!PlaceCurrent(*place, index)) LocateIndexedElement(node.raw->text, index, *place);
    }
    return place->position < 0 ? ZeroText() : PlacedValue(*place);
  }
  TElementNameScope scope{elementName_, elementName_.size()};
  TElementPlace found;
  FastElementName(expr, node.raw->text, node.args);
  LocateElement(scope.Name(), found);
  return found.position < 0 ? ZeroText() : PlacedValue(found);
}

// The value of an assignment's expression; a plain variable or literal is
// read where it is.
[[gnu::always_inline]] inline const TScriptValue* TBasicInterpreter::FastRoot(const TFastExpr& fast,
                                                                              TScriptValue& scratch) {
  const TFastExprNode& root = fast.nodes[fast.root];
  if (root.op == TOp::Variable || root.op == TOp::Number || root.op == TOp::String) {
    if (const TScriptValue* leaf = FastLeaf(root)) return leaf;
  }
  return &FastOperand(fast, fast.root, scratch);
}

[[gnu::always_inline]] inline bool TBasicInterpreter::FastAssignInline(const TLineTokens& line) {
  const TFastExpr& fast = line.fast;
  TScriptValue scratch;
  const TScriptValue* result = nullptr;
  const TRawToken& target = line.tokens[0];
  // On an error the reader evaluates the line again (nothing was changed)
  // and reports it at the token where it arises.
  TDirectEvents events(*this);
  if (fast.elementTarget) {
    if (!FastElementAssignment(fast, target)) return false;
  } else {
    // Evaluation changes no variable, so the place found first stays valid.
    const TFastExpr::TNode& root = fast.nodes[fast.root];
    TScriptValue* slot = StoredSlotCached(target.text, target.lower, target.varCache);
    try {
      if (slot && slot->IsText() && root.op == TOp::Add && !root.toFloat) {
        // Text building ("s = s + t", "s = t + u"): joined in the target's
        // own storage.
        TScriptValue left;
        const TScriptValue& x = FastOperand(fast, root.left, left);
        const TScriptValue& y = FastOperand(fast, root.right, scratch);
        if (x.IsText() && y.IsText()) {
          slot->AssignJoined(x.TextRef(), y.TextRef());
          events.Keep();
          return true;
        }
        scratch = VarAdd(x, y);
        result = &scratch;
      } else {
        result = &FastOperand(fast, fast.root, scratch);
      }
    } catch (const std::exception&) {
      return false;
    }
    events.Keep();
    if (slot) {
      if (result == &scratch) *slot = std::move(scratch);
      else *slot = *result;
    } else if (TVarCache& cache = target.varCache;
               !OnVariable && HostLeaves(cache) && cache.plain == 1 && cache.globalStamp == globals_->Stamp() &&
               cache.localStamp == locals_->Stamp() && cache.globalIndex < 0 && cache.localIndex < 0) {
      // In neither list (a body's `result` on every call): added as
      // SetVariableCached would, its kept entry taking the value in place.
      TVariable* kept = locals_->AppendKept(cache.appendStamp);
      if (!kept) {
        // A new entry may move the list's entries, and the value may be one
        // of them (x = y): it is copied first.
        if (result != &scratch) {
          scratch = *result;
          result = &scratch;
        }
        kept = &locals_->Append(target.text);
        cache.appendStamp = locals_->Stamp();
      }
      TVariable& var = *kept;
      var.varType = result->VarType();
      if (result == &scratch) var.value = std::move(scratch);
      else var.value = *result;
      var.isConstant = false;
    } else {
      SetVariableCached(target.text, target.lower, target.varCache, *result);
    }
  }
  events.Keep();
  return true;
}

bool TBasicInterpreter::FastAssign(const TLineTokens& line) { return FastAssignInline(line); }

bool TBasicInterpreter::FastNestingFits(const TFastExpr& fast) const {
  return prog_->exprNesting + fast.nesting <= kMaxExpressionDepth;
}

bool TBasicInterpreter::TryFastAssignment() {
  if (!cur_ || !tokFromCur_ || tokPos_ != 0 || syntaxCheck_ || !directPaths_ || exprDepth_ != 0) return false;
  const TLineTokens& line = *cur_;
  if (line.fast.gen != prog_->generation) CompileFastLine(line);
  const TFastExpr& fast = line.fast;
  if (!fast.usable || !FastNestingFits(fast)) return false;
  if (fast.callSub >= 0) return TryFastCall();
  if (fast.root < 0 || !FastAssignInline(line)) return false;
  // Leave the state of the reader after the assignment and the end mark
  // that the statement loop reads next and passes over.
  LeaveReaderAfterEndMark(fast.endPos);
  return true;
}

bool TBasicInterpreter::FastElementAssignment(const TFastExpr& fast, const TRawToken& target) {
  TScriptValue scratch;
  const TScriptValue* result = nullptr;
  const auto& indexes = fast.targetIndexes;
  if (indexes.size() == 1 && indexes[0].size() == 1 && !WatchesElements()) {
    int64_t whole;
    if (FastWholeIndex(fast, indexes[0][0], whole)) {
      // An existing element of a whole index takes the value in place, its
      // place remembered by the number. Evaluation changes no variable, so
      // the place looked at first stays valid.
      TElementPlace& place = fast.targetPlaces.For(whole);
      bool current = PlaceCurrent(place, whole);
      try {
        result = FastRoot(fast, scratch);
      } catch (const std::exception&) {
        return false;
      }
      if (current) {
        PlacedValue(place) = *result;
        return true;
      }
      TElementNameScope scope{elementName_, elementName_.size()};
      char digits[24];
      if (LocateIndexedStore(target, WholeText(whole, digits), place)) {
        place.byWhole = true;
        place.whole = whole;
        PlacedValue(place) = *result;
      } else {
        SetVariable(scope.Name(), *result);
      }
      return true;
    }
  }
  TElementNameScope scope{elementName_, elementName_.size()};
  bool onePiece = indexes.size() == 1 && indexes[0].size() == 1;
  TScriptValue indexScratch;
  char digits[24];
  std::string text;
  std::string_view index;
  try {
    if (onePiece) index = FastIndexText(fast, indexes[0][0], indexScratch, digits, text);
    else FastElementName(fast, target.text, indexes);
    result = FastRoot(fast, scratch);
  } catch (const std::exception&) {
    return false;
  }
  // An existing element takes the value in place (one index of one piece:
  // its place is remembered by its text); anything else, and every store
  // the event watches, takes SetVariable.
  TElementPlace found;
  TElementPlace* place = &found;
  if (WatchesElements()) {
    place = nullptr;
    if (onePiece) AppendElementName(target.text, index);
  } else if (onePiece) {
    place = &fast.targetPlaces.For(index);
    if (!PlaceCurrent(*place, index) && !LocateIndexedStore(target, index, *place)) place = nullptr;
  } else if (!LocateStoredElement(scope.Name(), target, found)) {
    place = nullptr;
  }
  if (place) {
    PlacedValue(*place) = *result;
  } else {
    SetVariable(scope.Name(), *result);
  }
  return true;
}

bool TBasicInterpreter::TryFastGosub() {
  if (!cur_ || !tokFromCur_ || tokPos_ != 0 || syntaxCheck_ || !directPaths_) return false;
  const TLineTokens& line = *cur_;
  if (line.fast.gen != prog_->generation) CompileFastLine(line);
  if (line.fast.gosubLine < 0 || GosubStackFull()) return false;
  gosubStack_.push_back(lineIndex_);
  lineIndex_ = line.fast.gosubLine;
  DropLineRest();
  return true;
}

bool TBasicInterpreter::TryFastCondition() {
  if (!cur_ || !tokFromCur_ || tokPos_ != 0 || syntaxCheck_ || !directPaths_ || exprDepth_ != 0 || !running_) {
    return false;
  }
  const TLineTokens& line = *cur_;
  if (line.fast.gen != prog_->generation) CompileFastLine(line);
  const TFastExpr& fast = line.fast;
  if (!fast.usable || fast.comparisons.empty() || !FastNestingFits(fast)) return false;
  bool result = true;
  TDirectEvents events(*this);
  try {
    for (const auto& c : fast.comparisons) {
      TScriptValue a, b;
      const TScriptValue* px = FastLeaf(fast.nodes[c.left]);
      const TScriptValue& x = px ? *px : FastOperand(fast, c.left, a);
      const TScriptValue* py = FastLeaf(fast.nodes[c.right]);
      const TScriptValue& y = py ? *py : FastOperand(fast, c.right, b);
      int order = VarCompare(x, y);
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
  } catch (const std::exception&) {
    // The reader evaluates again and reports at the token where it fails.
    return false;
  }
  events.Keep();
  // The state after the condition: the line read up to its end mark.
  LeaveReaderAfterEndMark(line.tokens.size() - 1);
  if (line.tokens[0].code == tc::While) {
    if (result) whileStack_.push_back(lineIndex_ - 1);
    else SkipTokens(tc::While, -1, -1, tc::EndWhile);
  } else if (!result) {
    SkipTokens(tc::If, tc::Else, -1, tc::EndIf);
  }
  return true;
}

inline void TBasicInterpreter::StoreCallResult(const TLineTokens& line, TScriptValue&& result) {
  if (line.fast.callStatement || !running_) return;
  const TRawToken& target = line.tokens[0];
  if (TScriptValue* slot = StoredSlotCached(target.text, target.lower, target.varCache)) {
    *slot = std::move(result);
  } else {
    SetVariableCached(target.text, target.lower, target.varCache, std::move(result));
  }
}

bool TBasicInterpreter::TryFastCall() {
  if (!cur_ || !tokFromCur_ || tokPos_ != 0) return false;
  return FastCallLine(*cur_);
}

bool TBasicInterpreter::FastCallLine(const TLineTokens& line) {
  if (syntaxCheck_ || !directPaths_ || exprDepth_ != 0 || !running_) return false;
  if (line.fast.gen != prog_->generation) CompileFastLine(line);
  const TFastExpr& fast = line.fast;
  if (!fast.usable || fast.callSub < 0 || !FastNestingFits(fast)) return false;
  if (prog_->subDepth >= kMaxSubDepth) return false;
  // The body runs as deep in expressions as the reader would run it.
  struct TNesting {
    int& nesting;
    int by;
    ~TNesting() { nesting -= by; }
  } nesting{prog_->exprNesting, fast.callStatement ? 0 : kCallInAssignment};
  nesting.nesting += nesting.by;
  // The call goes through CallUserFunction, so that a host that overrides
  // it sees it; the engine's own finds this line pending and makes the call
  // directly, or reads the arguments at the name as the reader would.
  const size_t namePos = fast.callStatement ? 0 : 2;
  DeliverToken(line, namePos);
  // Inside an assignment the reader would be two expressions deep.
  struct TDepth {
    int& depth;
    int by;
    ~TDepth() { depth -= by; }
  } depth{exprDepth_, fast.callStatement ? 0 : kCallInAssignment};
  depth.depth += depth.by;
  struct TPending {
    const TLineTokens*& call;
    ~TPending() { call = nullptr; }  // an override that never called ours leaves it
  } pending{pendingCall_};
  pendingCall_ = &line;
  callMade_ = false;
  callEntered_ = true;
  TScriptValue result;
  CallUserFunction(fast.callSub, result);
  if (callMade_) {
    StoreCallResult(line, std::move(result));
    return true;
  }
  // The reader's way: the assignment ends as the reader's would, with the
  // token after ")" given back.
  if (!fast.callStatement) {
    PutBack();
    if (!running_) return true;
    const TRawToken& target = line.tokens[0];
    SetVariableCached(target.text, target.lower, target.varCache, std::move(result));
  }
  return true;
}

bool TBasicInterpreter::MakePendingCall(const TLineTokens& line, TScriptValue& result) {
  const TFastExpr& fast = line.fast;
  TUserFunction& def = prog_->subs[fast.callSub];
  size_t count = def.params.size();
  if (fast.callArgs.size() != count) return false;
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
  bool direct = !fast.anyReference && !OnLine && !(OnIncludeSwitch && onLineActive_) &&
                (def.bodyGen == prog_->generation ? def.bodyEnd >= 0 : DirectBody(def));
  // Both ways fill the frame without the events a watching host sees.
  const bool watched = CallWatched(def);
  if (direct && fast.plainArgs && def.distinctNames && !watched) {
    TCallOutcome outcome = def.expression ? TryExpressionCall(line, def, result) : TCallOutcome::NotTaken;
    if (outcome == TCallOutcome::NotTaken && def.frameStamp != 0) outcome = TryRefilledCall(line, def, result);
    if (outcome == TCallOutcome::Made) return true;
    if (outcome == TCallOutcome::Failed) return false;
  }
  // The arguments go straight into the body's locals: until the call is
  // made they are the frame's alone, and a failed argument gives the list
  // back untouched by anyone else.
  TFrameLocals frame{*this, TakeFrameLocals()};
  TVariableList& locals = *frame.list;
  std::vector<std::pair<size_t, std::string>> references;
  TDirectEvents events(*this);
  try {
    for (size_t i = 0; i < count; ++i) {
      const TFastExpr::TCallArg& arg = fast.callArgs[i];
      TUserFunction::TParam& param = def.params[i];
      if (arg.reference) references.emplace_back(i, arg.reference->text);
      if (def.distinctNames && arg.given && arg.pieces.size() == 1 && !watched) {
        // Names all differ: each argument is a new entry of the fresh list,
        // its text written in place.
        TScriptValue scratch;
        const TScriptValue& v = FastValue(fast, arg.pieces[0], scratch);
        TVariable& var = locals.Append(param.name);
        AssignArgumentText(var.value, v);
        var.varType = varString;
        var.isConstant = false;
        continue;
      }
      std::string text;
      if (!arg.given) {
        text = param.defaultValue;
      } else {
        for (int piece : arg.pieces) {
          if (const TScriptValue* leaf = FastLeaf(fast.nodes[piece])) {
            AppendArgumentText(text, *leaf);
            continue;
          }
          TScriptValue scratch;
          AppendArgumentText(text, FastOperand(fast, piece, scratch));
        }
      }
      if (!param.name.empty()) BindParameter(locals, param, TScriptValue(std::move(text)));
    }
  } catch (const std::exception&) {
    // The reader reads the arguments again and takes the default where one
    // fails, recording the error.
    return false;
  }
  // From here on the call is made: the reader state is that after the line
  // and its end mark.
  events.Keep();
  LeaveReaderAfterEndMark(fast.endPos);
  if (direct) {
    RunDirectBody(def, frame.list, result, false);
  } else {
    InvokeFrame(def, frame.list, references, result);
  }
  return true;
}

void TBasicInterpreter::MakeBodyExpression(TUserFunction& def, const TLineTokens& line) {
  const TFastExpr& fast = line.fast;
  if (fast.elementTarget || fast.root < 0 || line.tokens[0].lower != "result" || !def.distinctNames) return;
  // The body stores `_endoncancel` before its line runs: a parameter of that
  // name would not hold its argument.
  for (const auto& param : def.params) {
    if (param.lower == "_endoncancel") return;
  }
  auto expr = std::make_shared<TFastExpr>();
  expr->gen = fast.gen;
  expr->usable = true;
  expr->root = fast.root;
  expr->endPos = fast.endPos;
  expr->nesting = fast.nesting;
  expr->nodes.reserve(fast.nodes.size());
  for (const TFastExprNode& node : fast.nodes) {
    if (node.op == TOp::Element) return;
    TFastExprNode copy = node;
    if (node.op == TOp::Variable) {
      // Parameters only: any other name is looked up in the frame.
      int index = -1;
      for (size_t i = 0; i < def.params.size(); ++i) {
        if (def.params[i].lower == node.raw->lower) index = static_cast<int>(i);
      }
      if (index < 0) return;
      copy.op = TOp::Param;
      copy.left = index;
    }
    expr->nodes.push_back(std::move(copy));
  }
  // Parameters read only as val(parameter) are passed as that number: the
  // val nodes become ParamNumber nodes.
  auto valOfParam = [&](const TFastExprNode& node) {
    return node.op == TOp::Builtin && node.builtin->quickFloat == QuickValOf && node.args.size() == 1 &&
           node.args[0].size() == 1 && expr->nodes[node.args[0][0]].op == TOp::Param;
  };
  std::vector<bool> wrapped(expr->nodes.size(), false);  // Param nodes that are val's argument
  for (const TFastExprNode& node : expr->nodes) {
    if (valOfParam(node)) wrapped[node.args[0][0]] = true;
  }
  std::vector<bool> numeric(def.params.size(), true);
  for (size_t n = 0; n < expr->nodes.size(); ++n) {
    if (expr->nodes[n].op == TOp::Param && !wrapped[n]) numeric[expr->nodes[n].left] = false;
  }
  def.valParams.assign(def.params.size(), nullptr);
  for (TFastExprNode& node : expr->nodes) {
    if (!valOfParam(node)) continue;
    int param = expr->nodes[node.args[0][0]].left;
    if (!numeric[param]) continue;
    def.valParams[param] = node.builtin;
    node.op = TOp::ParamNumber;
    node.left = param;
  }
  def.expression = std::move(expr);
}

TBasicInterpreter::TCallOutcome TBasicInterpreter::TryExpressionCall(const TLineTokens& line, TUserFunction& def,
                                                                     TScriptValue& result) {
  // Without an event loop nothing runs between the body's statements, and
  // no event is set: the frame is seen by nobody. The constants must need
  // no storing, and `result` and `_endoncancel` must stay in the frame.
  if ((dialogs_ && dialogs_->HandlesMessages()) || !ConstantsHold() || !FastNestingFits(*def.expression)) {
    return TCallOutcome::NotTaken;
  }
  if (def.expressionStamp != globals_->Stamp()) {
    for (std::string_view name : {std::string_view("result"), std::string_view("_endoncancel")}) {
      if (name.compare(0, globalPrefix_.size(), globalPrefix_) == 0 || globals_->IndexOfLower(name) >= 0) {
        return TCallOutcome::NotTaken;
      }
    }
    def.expressionStamp = globals_->Stamp();
  }
  const TFastExpr& fast = line.fast;
  const size_t count = def.params.size();
  std::vector<TScriptValue>& args = fast.argValues;
  if (args.size() != count) args.resize(count);
  try {
    TScriptValue scratch;
    for (size_t i = 0; i < count; ++i) {
      const TScriptValue& v = FastValue(fast, fast.argNodes[i], scratch);
      const TWordRow* val = def.valParams[i];
      if (!val) {
        AssignArgumentText(args[i], v);
        continue;
      }
      // val of the argument's text: a whole number below 10^15 is written
      // as its digits, which read back as that number exactly.
      double number;
      if (!ShortWholeNumberOf(v, number)) {
        TScriptValue text;
        AssignArgumentText(text, v);
        TWordArgs texts;
        texts.text[0] = &text.TextRef();
        texts.given = 1;
        TScriptValue read;
        val->fn(*this, texts, read);
        number = read.AsFloat();
      }
      args[i].AssignFloat(number);
    }
  } catch (const std::exception&) {
    return TCallOutcome::Failed;
  }
  const TFastExpr& expr = *def.expression;
  TScriptValue scratch;
  const TScriptValue* value = nullptr;
  {
    struct Restore {
      const TScriptValue*& bound;
      const TScriptValue* before;
      ~Restore() { bound = before; }
    } restore{paramValues_, paramValues_};
    paramValues_ = args.data();
    try {
      value = &FastOperand(expr, expr.root, scratch);
    } catch (const std::exception&) {
      // The body runs in its frame and reports the error at its line.
      return TCallOutcome::NotTaken;
    }
  }
  LeaveReaderAfterEndMark(fast.endPos);
  // The body's `result`, as text (as ReadResult reads it).
  if (value == &scratch)
    result = std::move(scratch);
  else
    result = *value;
  return TCallOutcome::Made;
}

TBasicInterpreter::TCallOutcome TBasicInterpreter::TryRefilledCall(const TLineTokens& line, TUserFunction& def,
                                                                   TScriptValue& result) {
  if (localsPool_.empty() || !EndOnCancelLocal() || !ConstantsHold()) return TCallOutcome::NotTaken;
  TFrameLocals frame{*this, TakeFrameLocals()};
  TVariableList& locals = *frame.list;
  const int count = static_cast<int>(def.params.size());
  if (!locals.RestoreKept(count + 1, def.frameStamp)) return TCallOutcome::NotTaken;
  const TFastExpr& fast = line.fast;
  try {
    for (int i = 0; i < count; ++i) {
      TScriptValue scratch;
      const TScriptValue& v = FastValue(fast, fast.argNodes[i], scratch);
      TVariable& var = locals.Item(i);
      AssignArgumentText(var.value, v);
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
  LeaveReaderAfterEndMark(fast.endPos);
  RunDirectBody(def, frame.list, result, true);
  return TCallOutcome::Made;
}

}  // namespace plenor
