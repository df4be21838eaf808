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

// Words that only turn argument texts into a value. Each reads its
// arguments, keeps its initial result in a syntax check and computes from
// the texts; the expression fast path computes from the same texts.

// asc(text): code of the first character
void AscOf(const std::string* const* a, TScriptValue& r) {
  r = a[0]->empty() ? TScriptValue(0) : TScriptValue(static_cast<int>(static_cast<unsigned char>((*a[0])[0])));
}
// chr(code): the one-character text of a character code
void ChrOf(const std::string* const* a, TScriptValue& r) {
  r = TScriptValue(std::string(1, static_cast<char>(ArgInteger(*a[0]) & 0xFF)));
}
// left(text, count): the first count characters
void LeftOf(const std::string* const* a, TScriptValue& r) { r = TScriptValue(LeftText(*a[0], ArgInt(*a[1]))); }
// right(text, count): the last count characters
void RightOf(const std::string* const* a, TScriptValue& r) { r = TScriptValue(RightText(*a[0], ArgInt(*a[1]))); }
// length(text): number of characters
void LengthOf(const std::string* const* a, TScriptValue& r) { r = TScriptValue(static_cast<int64_t>(a[0]->size())); }
// lower(text)
void LowerOf(const std::string* const* a, TScriptValue& r) { r = TScriptValue(AnsiLowerCase(*a[0])); }
// upper(text)
void UpperOf(const std::string* const* a, TScriptValue& r) { r = TScriptValue(AnsiUpperCase(*a[0])); }
// mid(text, start, count): count characters from the 1-based start
void MidOf(const std::string* const* a, TScriptValue& r) {
  r = TScriptValue(Copy(*a[0], ArgInteger(*a[1]), ArgInteger(*a[2])));
}
// leftpad(text, length, pad): padded on the left
void LeftPadOf(const std::string* const* a, TScriptValue& r) {
  r = TScriptValue(PadText(*a[0], ArgInt(*a[1]), 0, a[2]->empty() ? ' ' : (*a[2])[0]));
}
// rightpad(text, length, pad): padded on the right
void RightPadOf(const std::string* const* a, TScriptValue& r) {
  r = TScriptValue(PadText(*a[0], ArgInt(*a[1]), 1, a[2]->empty() ? ' ' : (*a[2])[0]));
}
// str(value): the value as text
void StrOf(const std::string* const* a, TScriptValue& r) { r.AssignText(*a[0]); }
// trim(text): without leading and trailing blanks and control characters
void TrimOf(const std::string* const* a, TScriptValue& r) { r = TScriptValue(Trim(*a[0])); }
// val(text): the text as a floating number, 0 when it is none
void ValOf(const std::string* const* a, TScriptValue& r) {
  double d = 0;
  if (!TryScriptTextToFloat(*a[0], d)) d = 0;
  r = TScriptValue(d);
}

// code, argument count, initial result, computation
const TPureBuiltin kPureBuiltins[] = {
    {32, 1, 0, AscOf},     {33, 1, 1, ChrOf},      {35, 2, 1, LeftOf},     {36, 1, 0, LengthOf},
    {37, 1, 1, LowerOf},   {38, 3, 1, MidOf},      {40, 2, 1, RightOf},    {41, 3, 1, LeftPadOf},
    {42, 3, 1, RightPadOf}, {43, 1, 1, StrOf},     {44, 1, 1, TrimOf},     {45, 1, 1, UpperOf},
    {46, 1, 2, ValOf, QuickValOf},
};

const TPureBuiltin* FindPure(uint8_t code) {
  for (const auto& row : kPureBuiltins) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

template <uint8_t Code>
void FnPure(TBasicInterpreter& e, TScriptValue& r) {
  static const TPureBuiltin& row = *FindPure(Code);
  switch (row.initial) {
    case 0: r = TScriptValue(0); break;
    case 1: r = TScriptValue(""); break;
    default: r = TScriptValue(0.0); break;
  }
  std::string args[3];
  for (int i = 0; i < row.argCount; ++i) args[i] = e.ReadArgument();
  if (e.SyntaxCheck()) return;
  const std::string* texts[3] = {&args[0], &args[1], &args[2]};
  row.compute(texts, r);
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

const TPureBuiltin* PureBuiltin(uint8_t code) { return FindPure(code); }

const std::vector<TBuiltinRow>& TextBuiltins() {
  static const std::vector<TBuiltinRow> rows = {
      {32, FnPure<32>}, {33, FnPure<33>}, {34, FnFind},     {35, FnPure<35>}, {36, FnPure<36>},
      {37, FnPure<37>}, {38, FnPure<38>}, {39, FnParse},    {40, FnPure<40>}, {41, FnPure<41>},
      {42, FnPure<42>}, {43, FnPure<43>}, {44, FnPure<44>}, {45, FnPure<45>}, {46, FnPure<46>},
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
