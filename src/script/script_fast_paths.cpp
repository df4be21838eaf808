// Direct path of plain assignment lines: "name = expression" ended by the
// end mark, where the expression holds only variables, literals, operators
// and parentheses. Such a line is taken apart once (per program generation)
// and then runs without the token reader. Anything else, and every error,
// goes through the token reader so that messages, line numbers and events
// stay those of the reader.

#include <cmath>

#include "platform/rtl/sysutils.h"
#include "script/basic_interpreter.h"
#include "script/script_tokens.h"

namespace plenor {

namespace {

using TOp = TFastExpr::TOp;

bool ValidTarget(const std::string& name) {
  return !name.empty() && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z') ||
                           name[0] == '_');
}

const TScriptValue& ZeroText() {
  static const TScriptValue zero("0");
  return zero;
}

// Builds the nodes the way the expression reader walks the tokens; any
// token it would treat differently from a pure operand or operator stops
// the build (the line then stays with the reader).
class TFastBuilder {
 public:
  TFastBuilder(const std::vector<TRawToken>& tokens, const std::vector<TTokenKind>& kinds, TFastExpr& out)
      : tokens_(tokens), kinds_(kinds), out_(out) {}

  // From token 2 (after "name =") up to the end mark.
  bool Build() {
    pos_ = 2;
    if (pos_ >= End()) return false;
    bool number = Kind() == TTokenKind::Number;
    int root = Additive();
    if (!ok_ || pos_ != End()) return false;
    if (number) out_.nodes[root].toFloat = true;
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
    out_.nodes.push_back(std::move(node));
    return static_cast<int>(out_.nodes.size()) - 1;
  }
  bool Enter() {
    if (++depth_ > kMaxExpressionDepth) ok_ = false;
    return ok_;
  }

  int Additive() {
    if (!Enter()) return -1;
    bool number = Kind() == TTokenKind::Number;
    int v = Term();
    if (!ok_) return -1;
    if (number) out_.nodes[v].toFloat = true;
    while (ok_ && (IsDelim('+') || IsDelim('-'))) {
      TOp op = IsDelim('+') ? TOp::Add : TOp::Sub;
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
        // An element name ("a[...]") stays with the reader.
        if (pos_ + 1 < End() && kinds_[pos_ + 1] == TTokenKind::Other && tokens_[pos_ + 1].text == "[") {
          ok_ = false;
          return -1;
        }
        op = TOp::Variable;
        break;
      case TTokenKind::Number: op = TOp::Number; break;
      case TTokenKind::String: op = TOp::String; break;
      default:
        ok_ = false;
        return -1;
    }
    ++pos_;
    int n = Add(op, -1, -1, raw);
    if (op == TOp::String) out_.nodes[n].value = TScriptValue(raw->text);
    return n;
  }

  const std::vector<TRawToken>& tokens_;
  const std::vector<TTokenKind>& kinds_;
  TFastExpr& out_;
  size_t pos_ = 0;
  int depth_ = 0;
  bool ok_ = true;
};

}  // namespace

void TBasicInterpreter::CompileFastLine(const TLineTokens& line) const {
  TFastExpr& fast = line.fast;
  fast.gen = prog_->generation;
  fast.usable = false;
  fast.endFor = false;
  fast.nodes.clear();
  fast.root = -1;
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
  if (tokens.size() == 2 && kinds[0] == TTokenKind::Keyword && tokens[0].code == tc::EndFor &&
      tokens[1].lex == TLex::EndOfLine) {
    fast.endFor = true;
    return;
  }
  if (kinds[0] != TTokenKind::Variable || !ValidTarget(tokens[0].text)) return;
  if (tokens.size() < 4 || kinds[1] != TTokenKind::Delimiter || tokens[1].text != "=") return;
  TFastBuilder builder(tokens, kinds, fast);
  if (!builder.Build()) {
    fast.nodes.clear();
    return;
  }
  fast.endPos = tokens.size() - 1;
  fast.usable = true;
}

// The value of a leaf that needs no conversion, null for anything else.
const TScriptValue* TBasicInterpreter::FastLeaf(const TFastExpr::TNode& node) {
  switch (node.op) {
    case TOp::Variable:
      if (node.toFloat) return nullptr;
      if (const TScriptValue* v = FindVariableCached(node.raw->lower, node.raw->varCache)) return v;
      return &ZeroText();
    case TOp::Number:
      if (node.numberSep != FormatSettings().DecimalSeparator || node.raw->numberSep != node.numberSep) return nullptr;
      if (node.toFloat) return node.floatOk ? &node.floatValue : nullptr;
      return &node.value;
    case TOp::String:
      return node.toFloat ? nullptr : &node.value;
    default:
      return nullptr;
  }
}

const TScriptValue& TBasicInterpreter::FastOperand(const TFastExpr& expr, int index, TScriptValue& scratch) {
  const TFastExpr::TNode& node = expr.nodes[index];
  const TScriptValue* leaf = nullptr;
  switch (node.op) {
    case TOp::Variable: {
      leaf = FindVariableCached(node.raw->lower, node.raw->varCache);
      if (!leaf) leaf = &ZeroText();
      break;
    }
    case TOp::Number: {
      const TRawToken* raw = node.raw;
      char sep = FormatSettings().DecimalSeparator;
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
    case TOp::Negate: {
      TScriptValue a;
      scratch = VarNegate(FastOperand(expr, node.left, a));
      break;
    }
    case TOp::Power: {
      TScriptValue a, b;
      const TScriptValue& v = FastOperand(expr, node.left, a);
      const TScriptValue& r = FastOperand(expr, node.right, b);
      if (v.IsNull() || r.IsNull()) {
        scratch = TScriptValue::MakeNull();
      } else {
        int64_t exponent = r.AsInteger();
        scratch = TScriptValue(std::pow(v.AsFloat(), static_cast<double>(exponent)));
      }
      break;
    }
    default: {
      TScriptValue a, b;
      const TScriptValue* px = FastLeaf(expr.nodes[node.left]);
      const TScriptValue& x = px ? *px : FastOperand(expr, node.left, a);
      const TScriptValue* py = FastLeaf(expr.nodes[node.right]);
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

bool TBasicInterpreter::TryFastAssignment() {
  if (!cur_ || !tokFromCur_ || tokPos_ != 0 || syntaxCheck_ || OnVariable || exprDepth_ != 0) return false;
  const TLineTokens& line = *cur_;
  if (line.fast.gen != prog_->generation) CompileFastLine(line);
  const TFastExpr& fast = line.fast;
  if (!fast.usable) return false;
  TScriptValue value;
  try {
    TScriptValue scratch;
    const TScriptValue& result = FastOperand(fast, fast.root, scratch);
    value = &result == &scratch ? std::move(scratch) : result;
  } catch (const std::exception&) {
    // The reader evaluates the line again (nothing was changed) and reports
    // the error at the token where it arises.
    return false;
  }
  const TRawToken& target = line.tokens[0];
  if (TScriptValue* slot = StoredSlotCached(target.text, target.lower, target.varCache)) {
    *slot = std::move(value);
  } else {
    SetVariableCached(target.text, target.lower, target.varCache, std::move(value));
  }
  // Leave the state of the reader after an assignment: the end mark read
  // and put back.
  const TRawToken& mark = line.tokens[fast.endPos];
  pos_ = fast.endPos;
  tokPos_ = fast.endPos;
  tokFromCur_ = false;
  tokExtraLines_ = 0;
  tokText_ = &mark.text;
  tokRaw_ = &mark;
  tokUserIndex_ = -1;
  tokKind_ = TTokenKind::EndOfLine;
  tokCode_ = tc::EndOfLine;
  return true;
}

bool TBasicInterpreter::DeliverDirectLine() {
  if (cur_ && pos_ < cur_->tokens.size()) {
    // The end mark as the line's last token: what Deliver does for it.
    if (pos_ + 1 != cur_->tokens.size()) return false;
    const TRawToken& mark = cur_->tokens[pos_];
    if (mark.lex != TLex::EndOfLine || mark.extraLines != 0) return false;
    tokPos_ = pos_;
    ++pos_;
    tokFromCur_ = true;
    tokExtraLines_ = 0;
    tokText_ = &mark.text;
    tokRaw_ = &mark;
    tokUserIndex_ = -1;
    tokKind_ = TTokenKind::EndOfLine;
    tokCode_ = tc::EndOfLine;
    return true;
  }
  if (syntaxCheck_ || OnVariable || (onLineActive_ && OnLine)) return false;
  const auto& cache = prog_->tokenCache;
  int count = static_cast<int>(prog_->lines.size());
  if (static_cast<int>(cache.size()) != count) return false;
  int index = lineIndex_;
  while (index >= 0 && index < count) {
    const auto& slot = cache[index];
    if (!slot) return false;
    if (!slot->skip) break;
    ++index;
  }
  if (index < 0 || index >= count) return false;
  const auto& slot = cache[index];
  const TFastExpr& fast = slot->fast;
  if (fast.gen != prog_->generation) CompileFastLine(*slot);
  if (!fast.usable && !fast.endFor) return false;
  // The state FetchLine and Deliver leave for the line's first token (no
  // line event: none is set).
  cur_ = slot.get();
  lineIndex_ = index + 1;
  const TRawToken& first = slot->tokens[0];
  tokPos_ = 0;
  pos_ = 1;
  tokFromCur_ = true;
  tokExtraLines_ = 0;
  tokText_ = &first.text;
  tokRaw_ = &first;
  tokUserIndex_ = -1;
  tokKind_ = fast.endFor ? TTokenKind::Keyword : TTokenKind::Variable;
  tokCode_ = fast.endFor ? tc::EndFor : 0;
  return true;
}

}  // namespace plenor
