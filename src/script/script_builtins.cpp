// Built-in function table, call mechanics and the text functions.

#include "script/script_builtins.h"

#include <array>

#include "foundation/app_strings.h"
#include "platform/rtl/sysutils.h"

namespace plenor {

const std::vector<TLookupToken>& BuiltinFunctionTable() {
  static const std::vector<TLookupToken> table = {
      {"abs", 87},         {"allcommands", 74}, {"asc", 32},        {"chr", 33},         {"chdir", 47},
      {"curdir", 48},      {"date", 76},        {"direxists", 54},  {"errorlog", 75},    {"fclose", 70},
      {"feof", 63},        {"fgets", 61},       {"find", 34},       {"fopen", 57},       {"fputs", 62},
      {"fileexists", 55},  {"filedelete", 56},  {"filecopy", 58},   {"filegetattr", 67}, {"fileinfo", 60},
      {"filerename", 59},  {"filesetattr", 68}, {"fileversion", 64}, {"filename", 69},   {"fclose", 70},
      {"loadfromfile", 71}, {"savetofile", 73}, {"addbackslash", 79}, {"getdir", 65},    {"getfile", 66},
      {"left", 35},        {"leftpad", 41},     {"length", 36},     {"loadvars", 77},    {"lower", 37},
      {"mid", 38},         {"mkdir", 49},       {"msgbox", 78},     {"noerror", 80},     {"now", 81},
      {"output", 92},      {"pos", 34},         {"parse", 39},      {"right", 40},       {"rmdir", 50},
      {"round", 83},       {"rightpad", 42},    {"random", 82},     {"savevars", 84},    {"scriptdir", 51},
      {"setvarbyname", 89}, {"homedir", 52},    {"tempdir", 53},    {"str", 43},         {"sqrt", 93},
      {"time", 86},        {"trim", 44},        {"trunc", 85},      {"upper", 45},       {"val", 46},
      {"dtval", 90},       {"dtstr", 91},       {"varbyname", 88},  {"version", 101},    {"basecnv", 96},
      {"lasterror", 97},   {"clearerror", 98},  {"sysdir", 72},     {"tickcount", 99},   {"varexists", 100},
  };
  return table;
}

int64_t ArgInteger(const std::string& text) { return TScriptValue(text).AsInteger(); }

double ArgFloat(const std::string& text) { return TScriptValue(text).AsFloat(); }

namespace {

int ArgInt(const std::string& text) {
  int64_t v = ArgInteger(text);
  if (v < INT32_MIN || v > INT32_MAX) throw EScriptError("Invalid Value");
  return static_cast<int>(v);
}

// asc(text): code of the first character
void FnAsc(TBasicInterpreter& e, TScriptValue& r) {
  r = TScriptValue(0);
  std::string t = e.ReadArgument();
  if (e.SyntaxCheck() || t.empty()) return;
  r = TScriptValue(static_cast<int>(static_cast<unsigned char>(t[0])));
}

// chr(code): the one-character text of a character code
void FnChr(TBasicInterpreter& e, TScriptValue& r) {
  r = TScriptValue("");
  std::string code = e.ReadArgument();
  if (e.SyntaxCheck()) return;
  r = TScriptValue(std::string(1, static_cast<char>(ArgInteger(code) & 0xFF)));
}

// find/pos(text, sought [, mode]): 1-based position, mode 1 ignores case
void FnFind(TBasicInterpreter& e, TScriptValue& r) {
  r = TScriptValue(0);
  std::string text = e.ReadArgument();
  std::string sought = e.ReadArgument();
  std::string mode = e.ReadOptionalArgument("0");
  if (e.SyntaxCheck()) return;
  r = TScriptValue(ArgInteger(mode) == 1 ? PosNoCase(sought, text) : Pos(sought, text));
}

// left(text, count): the first count characters
void FnLeft(TBasicInterpreter& e, TScriptValue& r) {
  r = TScriptValue("");
  std::string text = e.ReadArgument();
  std::string count = e.ReadArgument();
  if (e.SyntaxCheck()) return;
  r = TScriptValue(LeftText(text, ArgInt(count)));
}

// right(text, count): the last count characters
void FnRight(TBasicInterpreter& e, TScriptValue& r) {
  r = TScriptValue("");
  std::string text = e.ReadArgument();
  std::string count = e.ReadArgument();
  if (e.SyntaxCheck()) return;
  r = TScriptValue(RightText(text, ArgInt(count)));
}

// length(text): number of characters
void FnLength(TBasicInterpreter& e, TScriptValue& r) {
  r = TScriptValue(0);
  std::string text = e.ReadArgument();
  if (e.SyntaxCheck()) return;
  r = TScriptValue(static_cast<int64_t>(text.size()));
}

// lower(text)
void FnLower(TBasicInterpreter& e, TScriptValue& r) {
  r = TScriptValue("");
  std::string text = e.ReadArgument();
  if (e.SyntaxCheck()) return;
  r = TScriptValue(AnsiLowerCase(text));
}

// upper(text)
void FnUpper(TBasicInterpreter& e, TScriptValue& r) {
  r = TScriptValue("");
  std::string text = e.ReadArgument();
  if (e.SyntaxCheck()) return;
  r = TScriptValue(AnsiUpperCase(text));
}

// mid(text, start, count): count characters from the 1-based start
void FnMid(TBasicInterpreter& e, TScriptValue& r) {
  r = TScriptValue("");
  std::string text = e.ReadArgument();
  std::string start = e.ReadArgument();
  std::string count = e.ReadArgument();
  if (e.SyntaxCheck()) return;
  r = TScriptValue(Copy(text, ArgInteger(start), ArgInteger(count)));
}

// parse(variable, delimiter [, mode]): cuts the variable's value at the
// delimiter; answers the head, the variable keeps the tail
void FnParse(TBasicInterpreter& e, TScriptValue& r) {
  r = TScriptValue("");
  e.NextToken();
  std::string name = e.TokenText();
  e.NextToken();
  if (e.TokenText() != ",") throw EScriptError("Syntax Error");
  std::string delimiter = e.ReadArgument();
  std::string mode = e.ReadOptionalArgument("0");
  if (e.SyntaxCheck()) return;
  std::string value = e.GetVariable(name, kDefaultMarker).AsText();
  std::string head = ArgInteger(mode) == 1 ? CutAtTextNoCase(value, delimiter, true)
                                           : CutAtText(value, delimiter, true);
  e.SetVariable(name, TScriptValue(value));
  r = TScriptValue(head);
}

void Pad(TBasicInterpreter& e, TScriptValue& r, int side) {
  r = TScriptValue("");
  std::string text = e.ReadArgument();
  std::string length = e.ReadArgument();
  std::string pad = e.ReadArgument();
  if (e.SyntaxCheck()) return;
  r = TScriptValue(PadText(text, ArgInt(length), side, pad.empty() ? ' ' : pad[0]));
}

// leftpad(text, length, pad): padded on the left
void FnLeftPad(TBasicInterpreter& e, TScriptValue& r) { Pad(e, r, 0); }
// rightpad(text, length, pad): padded on the right
void FnRightPad(TBasicInterpreter& e, TScriptValue& r) { Pad(e, r, 1); }

// str(value): the value as text
void FnStr(TBasicInterpreter& e, TScriptValue& r) {
  r = TScriptValue("");
  std::string text = e.ReadArgument();
  if (e.SyntaxCheck()) return;
  r = TScriptValue(text);
}

// trim(text): without leading and trailing blanks and control characters
void FnTrim(TBasicInterpreter& e, TScriptValue& r) {
  r = TScriptValue("");
  std::string text = e.ReadArgument();
  if (e.SyntaxCheck()) return;
  r = TScriptValue(Trim(text));
}

// val(text): the text as a floating number, 0 when it is none
void FnVal(TBasicInterpreter& e, TScriptValue& r) {
  r = TScriptValue(0.0);
  std::string text = e.ReadArgument();
  if (e.SyntaxCheck()) return;
  double d = 0;
  if (!TryScriptTextToFloat(text, d)) d = 0;
  r = TScriptValue(d);
}

using TDispatch = std::array<TBuiltinFn, 103>;

const TDispatch& Dispatch() {
  static const TDispatch table = [] {
    TDispatch t{};
    for (const auto* family : {&TextBuiltins(), &FileBuiltins(), &EngineBuiltins()}) {
      for (const auto& row : *family) t[row.code] = row.fn;
    }
    return t;
  }();
  return table;
}

}  // namespace

const std::vector<TBuiltinRow>& TextBuiltins() {
  static const std::vector<TBuiltinRow> rows = {
      {32, FnAsc},    {33, FnChr},    {34, FnFind},     {35, FnLeft},     {36, FnLength},
      {37, FnLower},  {38, FnMid},    {39, FnParse},    {40, FnRight},    {41, FnLeftPad},
      {42, FnRightPad}, {43, FnStr},  {44, FnTrim},     {45, FnUpper},    {46, FnVal},
  };
  return rows;
}

// Call of a built-in word: "(" arguments ")"; the token after ")" is current
// on return.
void TBasicInterpreter::CallBuiltin(uint8_t code, TScriptValue& result) {
  std::string word = TokenText();
  NextToken();
  if (!(tokKind_ == TTokenKind::Delimiter && TokenText() == "(")) {
    RaiseError("Unbalanced \"(\" or \")\"");
    return;
  }
  if (code == tc::HostFunction) {
    for (char& c : word) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    DoFunction(word, result);
  } else if (code == tc::Include) {
    ReadArgument();
    result = TScriptValue("");
  } else if (code < Dispatch().size() && Dispatch()[code]) {
    Dispatch()[code](*this, result);
  }
  NextToken();
  NextToken();
}

}  // namespace plenor
