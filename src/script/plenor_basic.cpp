// The form words, the shared variable store and the host slots.

#include "script/plenor_basic.h"

#include <cfloat>
#include <cmath>

#include "platform/codepage/ascii_case.h"
#include "platform/paths/paths.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"
#include "script/variable_file.h"

namespace plenor {

namespace {

// One pointer for the whole process, read by all engines. It stays null until SetHostSlots is
// called, so its readers test it first. It is only borrowed: nothing here deletes the object, so
// the host must set the pointer back to null before the object goes away.
TPlenorHostSlots* hostSlots = nullptr;

// Variables a script keeps for itself although their names begin with "_":
// a name that is a part of this text is never taken for a block.
constexpr std::string_view kEngineOwnNames = "_chkdest;_sktimeout;_endoncancel";

// Block names lose one leading "_" ("_Total" is block Total), unless they
// hold "__" anywhere ("__Total" and "_a__b" are names of their own).
std::string StripBlockName(const std::string& name) {
  // A lone "_" becomes the empty name, and a name without a leading "_" comes back unchanged.
  if (!name.empty() && name[0] == '_' && name.find("__") == std::string::npos) return name.substr(1);
  return name;
}

float ToSingle(const std::string& text) {
  double v = TScriptValue(text).AsFloat();
  // The test must come before the cast, because narrowing a finite double that float cannot hold
  // is undefined in C++. A value of 1e39 raises here, as FLT_MAX is about 3.4e38; infinities and
  // NaN pass on to the cast.
  if (std::isfinite(v) && std::fabs(v) > FLT_MAX) throw EVariantError(kFloatOverflow);
  return static_cast<float>(v);
}

// The result a form word has before its action runs. The script sees it when the action writes
// nothing, in a syntax check, and when no host is set. ZeroText and Zero differ in type: one is
// the text "0", the other a number.
enum class TInitial : uint8_t { Empty, ZeroText, Zero, One, ZeroFloat };

TScriptValue InitialValue(TInitial initial) {
  switch (initial) {
    case TInitial::Empty: return TScriptValue("");
    case TInitial::ZeroText: return TScriptValue("0");
    case TInitial::Zero: return TScriptValue(0);
    case TInitial::One: return TScriptValue(1);
    case TInitial::ZeroFloat: return TScriptValue(0.0);
  }
  return TScriptValue();
}

using TArgs = std::vector<std::string>;
using TAction = void (*)(TPlenorBasic& engine, TPlenorHostSlots& host, const std::string& word, const TArgs& args,
                         TScriptValue& result);

// One form word: its arguments (a null default is a required argument, any
// other an optional one with that default), its initial result and what it
// does with the host.
struct TFormWord {
  // FindFormWord compares this byte for byte, so an entry must be spelled just as DoFunction
  // receives the name.
  const char* name;
  // DoFormWord hands the action exactly as many arguments as there are entries here, so an action
  // may index up to that count without a check. Shortening a list means changing its action as
  // well.
  std::vector<const char*> args;
  TInitial initial;
  TAction action;
};

constexpr const char* R = nullptr;

void ShowObject(TPlenorBasic&, TPlenorHostSlots& host, const std::string& word, const TArgs& a, TScriptValue&) {
  // Four words share this action and only the prefix tells them apart: hidefield and hideobj pass
  // true, showfield and showobj pass false.
  host.ScriptShowObject(StripBlockName(a[0]), word.rfind("hide", 0) == 0);
}

// The form file's variables: the file as written, else the form file's own
// name with ".mem" (kept in its case: another case names another file).
std::string FormVarsFile(const TPlenorBasic& engine, const std::string& file) {
  // With the form file "default.fom" and no file argument this gives "default.mem".
  return file.empty() ? ChangeFileExt(engine.FormFileName(), ".mem") : file;
}

void LoadVarsWord(TPlenorBasic& e, TPlenorHostSlots&, const std::string&, const TArgs& a, TScriptValue& r) {
  r = TScriptValue(e.LoadFormVars(FormVarsFile(e, a[0]), AnsiUpperCase(a[1])) ? "1" : "0");
}

void SaveVarsWord(TPlenorBasic& e, TPlenorHostSlots&, const std::string&, const TArgs& a, TScriptValue& r) {
  // The answer is "0" when no field name matches the prefix, and then no file is written.
  r = TScriptValue(e.SaveFormVars(FormVarsFile(e, a[0]), a[1]) ? "1" : "0");
}

void SystemValue(TPlenorHostSlots& host, const std::string& specifier, TScriptValue& r) {
  // Starts empty and always replaces the result, so the "0" that getformname begins with is seen
  // only when this is not reached.
  std::string text;
  host.ScriptSystemValue(specifier, text);
  r = TScriptValue(std::move(text));
}

void MoveSize(TPlenorBasic&, TPlenorHostSlots& host, const std::string& word, const TArgs& a, TScriptValue&) {
  // Any word but moveobj counts as sizeobj, the only other table entry with this action. The first
  // argument goes to the host as written; only the block name loses its "_".
  host.ScriptMoveSizeObject(a[0], StripBlockName(a[1]), word == "moveobj" ? 'M' : 'S', ToSingle(a[2]), ToSingle(a[3]));
}

// addobj (on the design layer) and addobjex (layer first): the new
// block's name.
void AddObject(TPlenorBasic&, TPlenorHostSlots& host, const std::string& word, const TArgs& a, TScriptValue& r) {
  // The index of the first argument after the layer. For addobj it is 0: a[0] to a[2] are the
  // texts and a[3] to a[6] the numbers. For addobjex all of them move up by one, to a[1] to a[3]
  // and a[4] to a[7], which is why its table entry has eight arguments instead of seven.
  size_t at = word == "addobjex" ? 1 : 0;
  std::string layer = at ? a[0] : "D";
  std::string newName;
  host.ScriptAddObject(layer, a[at], a[at + 1], a[at + 2], ToSingle(a[at + 3]), ToSingle(a[at + 4]),
                       ToSingle(a[at + 5]), ToSingle(a[at + 6]), newName);
  r = TScriptValue(std::move(newName));
}

void Extended(TPlenorHostSlots& host, const std::string& word, const std::string& argument, const std::string& property,
              const std::string& value, TScriptValue& r) {
  // A host that writes nothing leaves an empty text, and that replaces the word's initial result.
  std::string out;
  host.ScriptExtendedCommand(word, argument, property, value, out);
  r = TScriptValue(std::move(out));
}

const std::vector<TFormWord>& FormWords() {
  // Built once, on first use, and const from then on, so the pointers FindFormWord returns stay
  // valid. The constructor registers its words from this same table, so a new row is both
  // registered and dispatched.
  static const std::vector<TFormWord> words = {
      {"showfield", {R}, TInitial::Empty, ShowObject},
      {"hidefield", {R}, TInitial::Empty, ShowObject},
      {"loadformvars", {"", ""}, TInitial::ZeroText, LoadVarsWord},
      {"saveformvars", {"", ""}, TInitial::ZeroText, SaveVarsWord},
      {"getformname",
       {},
       TInitial::ZeroText,
       [](TPlenorBasic&, TPlenorHostSlots& host, const std::string&, const TArgs&, TScriptValue& r) {
         SystemValue(host, "formname", r);
       }},
      {"plenorvar",
       {R},
       TInitial::Empty,
       [](TPlenorBasic&, TPlenorHostSlots& host, const std::string&, const TArgs& a, TScriptValue& r) {
         // Upper-cased so that scripts may write the specifier in any case. The host gets
         // plenordir's argument as written, and a fixed lower-case text from getformname.
         SystemValue(host, AnsiUpperCase(a[0]), r);
       }},
      {"moveobj", {R, R, R, R}, TInitial::Empty, MoveSize},
      {"sizeobj", {R, R, R, R}, TInitial::Empty, MoveSize},
      {"addobj", {R, R, R, R, R, "10000", "10000"}, TInitial::Empty, AddObject},
      {"addobjex", {R, R, R, R, R, R, "10000", "10000"}, TInitial::Empty, AddObject},
      {"deleteobj",
       {R},
       TInitial::Zero,
       [](TPlenorBasic&, TPlenorHostSlots& host, const std::string&, const TArgs& a, TScriptValue& r) {
         r = TScriptValue(host.ScriptDeleteObject(a[0]) ? 1 : 0);
       }},
      {"getobjdim",
       {R, R, R},
       TInitial::ZeroFloat,
       [](TPlenorBasic&, TPlenorHostSlots& host, const std::string&, const TArgs& a, TScriptValue& r) {
         // Only the first character counts, in the case it was written: "Width" gives 'W'. An
         // empty argument means 'L'.
         char what = a[2].empty() ? 'L' : a[2][0];
         r = TScriptValue(static_cast<double>(host.ScriptObjectDimension(a[0], StripBlockName(a[1]), what)));
       }},
      {"setobjprop",
       {R, R, R},
       TInitial::Zero,
       [](TPlenorBasic&, TPlenorHostSlots& host, const std::string&, const TArgs& a, TScriptValue& r) {
         std::string out;
         host.ScriptSetObjectProperty(StripBlockName(a[0]), a[1], a[2], out);
         r = TScriptValue(std::move(out));
       }},
      {"getobjval",
       {R},
       TInitial::Zero,
       [](TPlenorBasic&, TPlenorHostSlots& host, const std::string&, const TArgs& a, TScriptValue& r) {
         // The slot writes straight into the result, so the number 0 remains if it writes nothing.
         host.ScriptObjectValue(false, StripBlockName(a[0]), r);
       }},
      {"setobjval",
       {R, R},
       TInitial::One,
       [](TPlenorBasic&, TPlenorHostSlots& host, const std::string&, const TArgs& a, TScriptValue&) {
         // The slot takes its value by reference because it also serves reads, so setting needs a
         // local copy. Its answer is not looked at: the script gets 1 either way.
         TScriptValue value(a[1]);
         host.ScriptObjectValue(true, StripBlockName(a[0]), value);
       }},
      {"getobjpropex",
       {R, R},
       TInitial::One,
       [](TPlenorBasic&, TPlenorHostSlots& host, const std::string& w, const TArgs& a, TScriptValue& r) {
         Extended(host, w, StripBlockName(a[0]), a[1], "", r);
       }},
      {"setobjpropex",
       {R, R, R},
       TInitial::One,
       [](TPlenorBasic&, TPlenorHostSlots& host, const std::string& w, const TArgs& a, TScriptValue&) {
         // Takes the host's text so that it does not overwrite the word's result, which stays 1.
         TScriptValue dropped;
         Extended(host, w, StripBlockName(a[0]), a[1], a[2], dropped);
       }},
      {"showobj", {R}, TInitial::Empty, ShowObject},
      {"hideobj", {R}, TInitial::Empty, ShowObject},
      {"loadform",
       {R, "0"},
       TInitial::Zero,
       [](TPlenorBasic&, TPlenorHostSlots& host, const std::string&, const TArgs& a, TScriptValue& r) {
         r = TScriptValue(host.ScriptLoadForm(a[0], "", TScriptValue(a[1]).AsInt32()));
       }},
      {"plenordir",
       {"SPOOLER"},
       TInitial::Empty,
       [](TPlenorBasic&, TPlenorHostSlots& host, const std::string&, const TArgs& a, TScriptValue& r) {
         SystemValue(host, a[0], r);
       }},
      {"setpdfprop",
       {R, R},
       TInitial::One,
       [](TPlenorBasic&, TPlenorHostSlots& host, const std::string&, const TArgs& a, TScriptValue&) {
         TScriptValue value(a[1]);
         host.ScriptPdfProperty(true, a[0], value);
       }},
      {"getpdfprop",
       {R},
       TInitial::Empty,
       [](TPlenorBasic&, TPlenorHostSlots& host, const std::string&, const TArgs& a, TScriptValue& r) {
         host.ScriptPdfProperty(false, a[0], r);
       }},
      {"spoolercmd",
       {R},
       TInitial::ZeroText,
       [](TPlenorBasic&, TPlenorHostSlots& host, const std::string& w, const TArgs& a, TScriptValue& r) {
         Extended(host, w, AnsiLowerCase(a[0]), "", "", r);
       }},
      {"toqueuename",
       {R, R},
       TInitial::Empty,
       [](TPlenorBasic&, TPlenorHostSlots& host, const std::string& w, const TArgs& a, TScriptValue& r) {
         Extended(host, w, a[0], a[1], "", r);
       }},
      {"addrpcsstatus",
       {R, "", "", "", "", "", "", ""},
       TInitial::ZeroText,
       [](TPlenorBasic&, TPlenorHostSlots& host, const std::string& w, const TArgs& a, TScriptValue& r) {
         std::string status = a[0];
         for (size_t i = 1; i < a.size(); ++i) {
           // Empty arguments add no comma, so positions are not kept: "A", "", "C" gives "A,C".
           if (!a[i].empty()) status += "," + a[i];
         }
         Extended(host, w, status, "", "", r);
       }},
      {"clearrpcsstatus",
       {},
       TInitial::ZeroText,
       [](TPlenorBasic&, TPlenorHostSlots& host, const std::string& w, const TArgs&, TScriptValue& r) {
         Extended(host, w, "", "", "", r);
       }},
      // The package file keeps its case: another case names another file.
      {"loadfpk",
       {R},
       TInitial::ZeroText,
       [](TPlenorBasic&, TPlenorHostSlots& host, const std::string& w, const TArgs& a, TScriptValue& r) {
         Extended(host, w, a[0], "", "", r);
       }},
      {"formcmd",
       {R, "", "", ""},
       TInitial::ZeroText,
       [](TPlenorBasic&, TPlenorHostSlots& host, const std::string&, const TArgs& a, TScriptValue& r) {
         std::string out;
         // Only the command is folded to lower case; the other three arguments keep the case the
         // script gave them.
         host.ScriptFormCommand(AnsiLowerCase(a[0]), a[1], a[2], a[3], out);
         r = TScriptValue(std::move(out));
       }},
  };
  return words;
}

const TFormWord* FindFormWord(const std::string& name) {
  for (const TFormWord& word : FormWords()) {
    if (name == word.name) return &word;
  }
  return nullptr;
}

// "_" names that are no elements and not the engine's own are the form's
// block values.
bool IsBlockName(std::string_view name) {
  if (name.empty() || name[0] != '_' || name.find('[') != std::string_view::npos) return false;
  // This looks for the name anywhere in the text, not for a whole entry: "_chk" and a lone "_" are
  // found and so are no blocks, while "_Total" is not found and is one.
  return kEngineOwnNames.find(AsciiLowerCase(name)) == std::string_view::npos;
}

// The shared store first, then the blocks through the host slots. The
// store's stamp changes with its names, which is all a claim depends on.
class TSharedAndBlockVariables final : public THostVariables {
 public:
  TSharedAndBlockVariables() : THostVariables(TPlenorBasic::SharedVariables()) {}
  bool Claims(std::string_view name) const override {
    const TVariableList& store = TPlenorBasic::SharedVariables();
    // A block name is claimed even when no host is set; Access then answers false for it.
    return (store.Count() > 0 && store.IndexOf(name) >= 0) || IsBlockName(name);
  }
  bool MayClaimElements() const override {
    const TVariableList& store = TPlenorBasic::SharedVariables();
    // Only the shared store matters here, since IsBlockName refuses every name with a "[".
    return store.Count() > 0 && store.MayHoldElements();
  }
  bool Access(TBasicInterpreter& engine, const std::string& name, bool isSet, TScriptValue& value) override {
    // A syntax check must neither change shared variables nor reach the host.
    if (engine.SyntaxCheck()) return false;
    TVariableList& store = TPlenorBasic::SharedVariables();
    if (store.Count() > 0) {
      int i = store.IndexOf(name);
      // The store is asked before the blocks, as in Claims, so a shared variable named "_total"
      // hides the block Total.
      if (i >= 0) {
        // Only updated here: shared variables are made by GLOBAL and the host.
        if (isSet) {
          // Only the value is replaced; the other fields of the entry stay as they were when it
          // was added.
          store.Item(i).value = value;
        } else {
          value = store.Item(i).value;
        }
        return true;
      }
    }
    if (!IsBlockName(name)) return false;
    TPlenorHostSlots* host = TPlenorBasic::HostSlots();
    // The host knows blocks without the "_": reading _Total asks it for "Total". With no host the
    // answer is false.
    return host && host->ScriptObjectValue(isSet, name.substr(1), value);
  }
};

THostVariables& SharedAndBlockVariables() {
  // One object serves all top-level engines. Its constructor calls SharedVariables(), so the store
  // is built first and destroyed after it.
  static TSharedAndBlockVariables variables;
  return variables;
}

}  // namespace

void TPlenorBasic::SetHostSlots(TPlenorHostSlots* slots) { hostSlots = slots; }

TPlenorHostSlots* TPlenorBasic::HostSlots() { return hostSlots; }

TVariableList& TPlenorBasic::SharedVariables() {
  // One list for all engines in the process: what one declares, the others see, and clearing it
  // clears it for all.
  static TVariableList store;
  return store;
}

TPlenorBasic::TPlenorBasic(TPlenorBasic* parent) : TKestrixBasic(parent) {
  if (parent) {
    // A child copies the form file name as it stands now; later changes in the parent do not reach
    // it. The host variables and the form words are set up on the top-level engine only.
    formFileName_ = parent->formFileName_;
    return;
  }
  SetHostVariables(&SharedAndBlockVariables());
  for (const TFormWord& word : FormWords()) RegisterFunction(word.name);
  formFileName_ = "default.fom";
}

TPlenorBasic::~TPlenorBasic() {
  // The store outlives the engines, so a top-level engine empties it when it ends. A child must
  // not, as its parent may still be using the variables.
  if (!Parent()) SharedVariables().Clear();
}

void TPlenorBasic::DeclareGlobal() {
  // Steps on to the token that holds the variable's name.
  NextToken();
  std::string name = AsciiLowerCase(TokenText());
  if (name.empty()) return;
  TVariableList& store = SharedVariables();
  // A second GLOBAL for the same name changes nothing, so the variable keeps its value.
  // IndexOfLower is why the name was lower-cased above.
  if (store.IndexOfLower(name) < 0) {
    TScriptValue zero("0");
    store.Add(name, {zero, zero.VarType(), false});
  }
}

std::unique_ptr<TBasicInterpreter> TPlenorBasic::CreateChild() { return std::make_unique<TPlenorBasic>(this); }

void TPlenorBasic::ClearGlobals() {
  TKestrixBasic::ClearGlobals();
  // There is no test for a parent here, unlike in the destructor: a call on a child empties the
  // store as well.
  SharedVariables().Clear();
}

std::string TPlenorBasic::GetVersion() { return "p105." + TKestrixBasic::GetVersion(); }

void TPlenorBasic::SetSharedVariable(std::string_view name, const TScriptValue& value) {
  if (name.empty()) return;
  StoreVariable(SharedVariables(), name, value, false, true);
}

void TPlenorBasic::DeleteSharedVariable(std::string_view name) {
  TVariableList& store = SharedVariables();
  int gone = store.IndexOf(name);
  if (gone < 0) return;
  // The list has no removal: it is filled again without the variable, so
  // that the places of the names before it stay as they were.
  std::vector<std::pair<std::string, TVariable>> kept;
  kept.reserve(store.Count() - 1);
  for (int i = 0; i < store.Count(); ++i) {
    // The name is copied before Clear drops it, while the variable itself is moved out, so the
    // store is unusable until it has been refilled.
    if (i != gone) kept.emplace_back(store.Name(i), std::move(store.Item(i)));
  }
  store.Clear();
  // Deleting b from a, b, c leaves a at 0 and moves c from 2 to 1, so an index found earlier may
  // no longer fit.
  for (auto& [keptName, var] : kept) store.Add(keptName, std::move(var));
}

bool TPlenorBasic::DoFunction(const std::string& name, TScriptValue& result) {
  // The order matters: DoExtendedWord takes any name once a host is set, so it has to come last or
  // it would swallow the form words.
  if (TKestrixBasic::DoFunction(name, result)) return true;
  if (DoFormWord(name, result)) return true;
  return DoExtendedWord(name, result);
}

bool TPlenorBasic::DoFormWord(const std::string& name, TScriptValue& result) {
  const TFormWord* word = FindFormWord(name);
  if (!word) return false;
  TArgs args;
  args.reserve(word->args.size());
  for (const char* defaultValue : word->args) {
    // The arguments are read before the tests for a syntax check and a host, so the script's
    // position moves past them in every case. For addobj this makes five required reads and two
    // that fall back to "10000".
    args.push_back(defaultValue ? ReadOptionalArgument(defaultValue) : ReadArgument());
  }
  result = InitialValue(word->initial);
  TPlenorHostSlots* host = HostSlots();
  // The word still counts as taken, with its initial result: without a host, deleteobj gives 0.
  if (SyntaxCheck() || !host) return true;
  // A failing host or a bad number is the script's error, not the run's end.
  try {
    word->action(*this, *host, name, args, result);
  } catch (const std::exception& e) {
    RaiseError(e.what());
  }
  return true;
}

// A registered host word that no library takes goes to the host as an
// extended command, with up to three of its arguments.
bool TPlenorBasic::DoExtendedWord(const std::string& name, TScriptValue& result) {
  TPlenorHostSlots* host = HostSlots();
  // Leaves before any argument is read, so the script's position is untouched when the word is
  // refused.
  if (!host) return false;
  TArgs args;
  // Four arguments are read but three are passed on; a fourth is consumed and dropped.
  for (int i = 0; i < 4; ++i) args.push_back(ReadOptionalArgument(""));
  if (SyntaxCheck()) return true;
  try {
    Extended(*host, name, AnsiLowerCase(args[0]), args[1], args[2], result);
  } catch (const std::exception& e) {
    RaiseError(e.what());
  }
  return true;
}

bool TPlenorBasic::LoadFormVars(std::string_view fileName, std::string_view prefix) {
  std::string disk = NormalizeWindowsPath(fileName);
  // A missing file answers false before any variable is changed. An existing one answers true,
  // even if no line matches the prefix.
  if (!FileExists(disk)) return false;
  std::string lowerPrefix = AnsiLowerCase(prefix);
  for (TVariableFileLine& line : ReadVariableFile(disk)) {
    // The comparison ignores case and looks only at the start of the name: with prefix "inv",
    // InvNo is loaded and Total is skipped. An empty prefix loads every line.
    if (!lowerPrefix.empty() && AnsiLowerCase(line.name).rfind(lowerPrefix, 0) != 0) continue;
    // The file holds names without "_"; adding it makes Total the block variable _Total.
    SetVariable("_" + line.name, TScriptValue(std::move(line.value)));
  }
  return true;
}

bool TPlenorBasic::SaveFormVars(std::string_view fileName, std::string_view prefix) {
  TPlenorHostSlots* host = HostSlots();
  if (!host) return false;
  std::vector<std::string> names;
  host->ScriptFormFieldList("D", names);
  std::string lowerPrefix = AnsiLowerCase(prefix);
  std::string text;
  for (const std::string& name : names) {
    if (name.empty()) continue;
    if (!lowerPrefix.empty() && AnsiLowerCase(name).rfind(lowerPrefix, 0) != 0) continue;
    // Written without the "_" that LoadFormVars puts back: a Total of 12 becomes the line
    // "Total=12".
    text += name + "=" + EscapeVariableValue(GetVariable("_" + name).AsText()) + "\r\n";
  }
  // With nothing to save, a file from an earlier save is left as it is.
  if (text.empty()) return false;
  // The file is touched only after all values have been read, so an exception from GetVariable
  // leaves the old one in place.
  WriteFileAtomic(NormalizeWindowsPath(fileName), text);
  return true;
}

}  // namespace plenor
