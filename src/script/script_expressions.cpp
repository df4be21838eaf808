// Element names, conditions and the argument readers (expressions are
// compiled: script_expression_units.cpp).

#include "platform/codepage/ascii_case.h"
#include "platform/rtl/sysutils.h"
#include "script/basic_interpreter.h"
#include "script/script_tokens.h"

namespace plenor {

namespace {

bool IsDelim(TTokenKind kind, const std::string& text, char c) {
  return kind == TTokenKind::Delimiter && text.size() == 1 && text[0] == c;
}

bool AtLineEnd(TTokenKind kind) { return kind == TTokenKind::EndOfLine || kind == TTokenKind::EndOfScript; }

}  // namespace

// After the "[" of an element name: name "[" index { "," index } "]"; the
// token after "]" is current on return.
std::string TBasicInterpreter::ReadElementName(const std::string& base) {
  std::string name = base + "[";
  bool first = true;
  while (true) {
    std::string index = ReadIndex();
    if (!first) name += ",";
    name += index;
    first = false;
    // An error inside an index halts the run: no further index is read.
    if (!running_) break;
    if (tokKind_ == TTokenKind::Other && TokenText() == ",") continue;
    if (tokKind_ == TTokenKind::Delimiter && TokenText() == ",") continue;
    break;
  }
  name += "]";
  if (tokKind_ == TTokenKind::Other && TokenText() == "]") NextToken();
  return name;
}

// One index: pieces joined as in an argument, up to "," or "]" (taken).
std::string TBasicInterpreter::ReadIndex() {
  std::string value;
  while (running_) {
    NextToken();
    if (tokKind_ == TTokenKind::String) {
      value += TokenText();
      NextToken();
    } else {
      PutBack();
      TScriptValue v = EvalExpression();
      NextToken();
      value += v.AsText();
    }
    const std::string& t = TokenText();
    if (t == "," || t == "]" || AtLineEnd(tokKind_)) break;
  }
  return value;
}

// condition := comparison { ("and" | "or") comparison }, folded strictly left
// to right, up to the end code or end character.
bool TBasicInterpreter::ReadCondition(int endCode, std::string_view endChar) {
  bool result = true;
  bool connectorAnd = true;
  while (true) {
    TScriptValue left = EvalExpression();
    NextToken();
    std::string op = TokenText();
    static const std::string_view kOperators = ">=<=<>";
    if (op.empty() || kOperators.find(op) == std::string_view::npos) {
      // (A run stopped inside the left side may have left it unread.)
      if (running_) RaiseError("Invalid Comparison symbols");
      return result;
    }
    TScriptValue right = EvalExpression();
    if (!running_) return false;
    bool comparison = false;
    if (!syntaxCheck_) {
      try {
        int c = VarCompare(left, right);
        if (op.find("<>") != std::string::npos) comparison = c != 0;
        else if (op.find(">=") != std::string::npos) comparison = c >= 0;
        else if (op.find("<=") != std::string::npos) comparison = c <= 0;
        else if (op.find('=') != std::string::npos) comparison = c == 0;
        else if (op.find('<') != std::string::npos) comparison = c < 0;
        else comparison = c > 0;
      } catch (const std::exception&) {
        RaiseError("Invalid Comparison");
        return false;
      }
    }
    result = connectorAnd ? (result && comparison) : (result || comparison);
    NextToken();
    if (tokCode_ == endCode || (!endChar.empty() && TokenText() == endChar)) return result;
    std::string word = AsciiLowerCase(TokenText());
    bool isWord = tokKind_ == TTokenKind::Variable || tokKind_ == TTokenKind::Label ||
                  tokKind_ == TTokenKind::Keyword || tokKind_ == TTokenKind::Function ||
                  tokKind_ == TTokenKind::UserFunction;
    if (!isWord || (word != "and" && word != "or")) {
      RaiseError("Missing \"and\" or \"or\"");
      return result;
    }
    connectorAnd = word == "and";
    if (!running_) return result;
  }
}

// Pieces of one argument joined as text: a string literal as written, else an
// expression's value; any single token between pieces joins them.
std::string TBasicInterpreter::ReadPieces(bool optional, std::string_view defaultValue, std::string* referenceName,
                                          bool* written) {
  std::string value;
  bool anyPiece = false;
  while (true) {
    NextToken();
    if ((IsDelim(tokKind_, TokenText(), ')')) || tokKind_ == TTokenKind::EndOfLine) {
      if (!optional) throw EScriptError("Syntax Error");
      PutBack();
      break;
    }
    if (tokKind_ == TTokenKind::EndOfScript) {
      if (!optional) throw EScriptError("Syntax Error");
      break;
    }
    anyPiece = true;
    if (tokKind_ == TTokenKind::String) {
      value += TokenText();
      NextToken();
    } else {
      if (referenceName && tokKind_ == TTokenKind::Other && TokenText() == "&") {
        NextToken();
        *referenceName = TokenText();
      }
      PutBack();
      TScriptValue v = EvalExpression();
      NextToken();
      if (!v.IsNull()) value += v.AsText();
    }
    if (!running_) break;
    const std::string& t = TokenText();
    if (t == "," && tokKind_ != TTokenKind::String) break;
    if (IsDelim(tokKind_, t, ')')) {
      PutBack();
      break;
    }
    if (AtLineEnd(tokKind_)) break;
  }
  if (optional && !anyPiece) return std::string(defaultValue);
  if (written) *written = true;
  return value;
}

std::string TBasicInterpreter::ReadArgument() { return ReadPieces(false, {}, nullptr); }

std::string TBasicInterpreter::ReadOptionalArgument(std::string_view defaultValue) {
  std::string dummy;
  return ReadReferenceArgument(defaultValue, dummy);
}

std::string TBasicInterpreter::ReadReferenceArgument(std::string_view defaultValue, std::string& referenceName) {
  bool written;
  return ReadOptionalPieces(defaultValue, referenceName, written);
}

std::string TBasicInterpreter::ReadOptionalPieces(std::string_view defaultValue, std::string& referenceName,
                                                  bool& written) {
  written = false;
  referenceName.clear();
  if (IsDelim(tokKind_, TokenText(), ')') || tokKind_ == TTokenKind::EndOfLine ||
      tokKind_ == TTokenKind::EndOfScript) {
    return std::string(defaultValue);
  }
  bool saved = noErrorMode_;
  noErrorMode_ = true;
  std::string value;
  try {
    value = ReadPieces(true, defaultValue, &referenceName, &written);
  } catch (const EScriptTooComplex&) {
    noErrorMode_ = saved;
    throw;
  } catch (const std::exception&) {
    // The argument ends where it failed: the token read ahead is the first
    // one it did not use, and the caller reads it next.
    PutBack();
    value = std::string(defaultValue);
    written = false;
  }
  noErrorMode_ = saved;
  return value;
}

}  // namespace plenor
