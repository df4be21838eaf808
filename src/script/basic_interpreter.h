#pragma once
// TBasicInterpreter: the engine of the system's line-oriented BASIC dialect.
//
// One engine holds one loaded program (lines of a script file, a packed
// script or a host's text) and runs it statement by statement on the calling
// thread. Hosts extend it by subclassing (virtual operations) and through its
// events. A child engine made by CreateChild shares its parent's program,
// labels, SUB/FUNC table, globals, host word lists and open files
// (TProgramData, owned jointly), copies some settings and events, and has
// locals of its own. A SUB/FUNC runs in a call frame of the calling engine
// that behaves as such a child would (see CallUserFunction).
//
// Script errors never escape as exceptions: they are reported through
// RaiseError ("[%s] Error: %s on line: %d"), which halts the run unless the
// script switched on no-error mode. Exceptions thrown by a statement (bad
// conversions, file errors) are caught by the statement loop and reported
// the same way. Loading errors (unreadable or bad packed files) are reported
// as script errors too.
//
// Tokens of each program line are cut once and kept until the program
// changes, and each expression is compiled once where it begins
// (script_expression_units.h); line numbers, line events and every other
// observable behaviour are those of reading the text anew each time.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/rtl/exception.h"
#include "script/script_dialogs.h"
#include "script/script_value.h"

namespace plenor {

PLENOR_DECLARE_EXCEPTION(EScriptError, Exception);
// An expression past the engine's bounds: the statement fails, also inside an
// optional argument (which would otherwise just end).
PLENOR_DECLARE_EXCEPTION(EScriptTooComplex, EScriptError);

// Passed as the default of GetVariable: a missing variable then reads "0".
inline constexpr std::string_view kDefaultMarker = "$D$O%R^V&E@K*A~L";
inline constexpr std::string_view kGlobalPrefix = "_global";
inline constexpr int kMaxSubDepth = 20;
// GOSUB frames one body (or the main program) may hold: a GOSUB that never
// returns ends with an error instead of growing without bound.
inline constexpr size_t kMaxGosubDepth = 10000;
inline constexpr const char* kGosubLevelReached = "Maximum GOSUB Level of 10000 has been Reached";
// Nesting limit of parentheses, powers and calls of the expressions being
// evaluated, those of SUB/FUNC bodies called inside them included.
inline constexpr int kMaxExpressionDepth = 200;
// Limit of the operators of one expression (its parentheses included, the
// arguments and indexes inside it being expressions of their own).
inline constexpr int kMaxExpressionOperators = 1000;
inline constexpr const char* kExpressionTooComplex = "Expression too complex";

// Token codes: keywords 2-29, 30 host block, 31 host command, 32-101 built-in
// functions, 102 host function.
namespace tc {
inline constexpr uint8_t None = 0, Include = 2, Print = 3, Input = 4, If = 5, Then = 6, For = 7, EndFor = 8,
                         ExitFor = 9, ExitWhile = 10, To = 11, Goto = 12, While = 13, EndWhile = 14,
                         CaseOf = 15, Case = 16, Otherwise = 17, EndCase = 18, Gosub = 19, Return = 20,
                         EndOfLine = 21, EndOfScript = 22, End = 23, EndIf = 24, Global = 25, Clear = 26,
                         Sub = 27, EndSub = 28, Else = 29, HostBlock = 30, HostCommand = 31,
                         HostFunction = 102;
}

enum class TTokenKind : uint8_t {
  None, Delimiter, EndOfLine, EndOfScript, Number, String, Keyword, Function, Label, UserFunction,
  Variable, Other
};

struct TLookupToken {
  const char* name;
  uint8_t code;
};

// The keyword table (30 rows) and the built-in function table (70 rows).
const std::vector<TLookupToken>& KeywordTable();
const std::vector<TLookupToken>& BuiltinFunctionTable();

// One variable: its value, the type code it was created with, constant flag.
struct TVariable {
  TScriptValue value;
  uint16_t varType = varEmpty;
  bool isConstant = false;
};

// Variables in creation order, found by name without regard to case; each
// keeps its name as first written. Short lists (the locals of a SUB/FUNC)
// are searched in order, longer ones through a hash index.
class TVariableList {
 public:
  TVariableList() : emptyStamp_(NextStamp()), stamp_(emptyStamp_) {}
  // Stands for the names in their order, unique among lists: changes
  // whenever an index could change (Add, Clear), and comes back when a
  // cleared list is filled with the same names again (a SUB/FUNC's locals
  // on every call), so that remembered places stay valid.
  uint64_t Stamp() const { return stamp_; }
  int IndexOf(std::string_view name) const;
  int IndexOfLower(std::string_view lowerName) const;
  int Count() const { return count_; }
  // False when no name is an element ("a[1]"): element lookups then pass
  // the list by. Longer lists always answer true (one look per change).
  bool MayHoldElements() const;
  const std::string& Name(int index) const { return items_[index].name; }
  TVariable& Item(int index) { return items_[index].var; }
  const TVariable& Item(int index) const { return items_[index].var; }
  void Add(std::string_view name, TVariable var) { Append(name) = std::move(var); }
  // Adds a variable of that name and answers it: its value, type and
  // constant flag are the caller's to set.
  TVariable& Append(std::string_view name) {
    // The same name at the same place as before the Clear: the entry and
    // the stamp of that fill are taken again (names are short: no call).
    if (static_cast<size_t>(count_) < kLinearSearch && static_cast<size_t>(count_) < items_.size()) {
      Entry& kept = items_[count_];
      bool same = kept.name.size() == name.size();
      if (same && name.size() <= 8) {
        for (size_t i = 0; same && i < name.size(); ++i) same = kept.name[i] == name[i];
      } else if (same) {
        same = std::memcmp(kept.name.data(), name.data(), name.size()) == 0;
      }
      if (same) {
        ++count_;
        stamp_ = kept.stamp;
        return kept.var;
      }
    }
    return AppendOther(name);
  }
  void Clear() {
    if (count_ > kKeptEntries) {
      ClearAll();
      return;
    }
    // Kept entries hold no large texts: those are freed as by a real clear.
    for (int i = 0; i < count_; ++i) {
      TScriptValue& value = items_[i].var.value;
      if (value.IsText() && value.TextRef().capacity() > kSmallText) value = TScriptValue();
    }
    count_ = 0;
    if (!index_.empty()) index_.clear();
    stamp_ = emptyStamp_;
  }
  // Takes back the first n entries a Clear kept, when the n-th still has
  // `stamp`: the list then holds exactly the names it held when that stamp
  // was given, and is as if they had been added again (their values, types
  // and constant flags are the caller's to set). False: nothing changed.
  // Takes back the next entry a Clear kept when it has `stamp` (it then
  // holds the name it had when that stamp was given), as Append of that
  // name would; null when it has not.
  TVariable* AppendKept(uint64_t stamp) {
    if (static_cast<size_t>(count_) >= kLinearSearch || static_cast<size_t>(count_) >= items_.size() ||
        items_[count_].stamp != stamp) {
      return nullptr;
    }
    stamp_ = stamp;
    return &items_[count_++].var;
  }
  bool RestoreKept(int n, uint64_t stamp) {
    if (count_ != 0 || n <= 0 || static_cast<size_t>(n) > kLinearSearch || static_cast<size_t>(n) > items_.size() ||
        items_[n - 1].stamp != stamp) {
      return false;
    }
    count_ = n;
    stamp_ = stamp;
    return true;
  }

 private:
  static constexpr size_t kLinearSearch = 8;
  // A cleared list this short keeps its entries for the next fill.
  static constexpr int kKeptEntries = 16;
  static constexpr size_t kElementScan = 32;
  static constexpr size_t kSmallText = 15;  // what a text holds without its own storage
  void ClearAll();
  struct Entry {
    std::string name;
    std::string lower;
    TVariable var;
    uint64_t stamp = 0;  // the list's stamp once this entry was added
  };
  // Finds a std::string key by a string_view without making a string.
  // Names are short: FNV-1a and a plain compare beat the library's calls.
  struct TNameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const {
      uint64_t h = 14695981039346656037ull;
      for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
      return static_cast<size_t>(h);
    }
  };
  struct TNameEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const {
      if (a.size() != b.size()) return false;
      for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) return false;
      }
      return true;
    }
  };
  static uint64_t NextStamp();
  // Append past the quick case: another name, a new entry, the hash index.
  TVariable& AppendOther(std::string_view name);
  // The first count_ entries are the variables; those after them are the
  // entries that followed before the last Clear, in their order.
  std::vector<Entry> items_;
  int count_ = 0;
  // built once the list outgrows kLinearSearch
  std::unordered_map<std::string, int, TNameHash, TNameEqual> index_;
  uint64_t emptyStamp_;
  uint64_t stamp_;
  mutable uint64_t elementsStamp_ = 0;  // stamp MayHoldElements last looked at
  mutable bool mayHoldElements_ = true;
};

// Remembered places of one variable name in the globals and the locals,
// valid while the lists' stamps are unchanged.
struct TVarCache {
  uint64_t globalStamp = 0;
  int globalIndex = -1;
  uint64_t localStamp = 0;
  int localIndex = -1;
  int8_t plain = -1;  // name is no element and has no global prefix (-1: not yet known)
  // The locals' stamp once the name was last added to them (see AppendKept).
  uint64_t appendStamp = 0;
  // The stamp of the engine's host variables under which they left this
  // name to the engine (0: not known; see THostVariables).
  uint64_t hostStamp = 0;
};

// Where an element was found, valid while the stamps of the globals and
// the locals are unchanged: its position in the globals or the locals, -1
// for none. index is the index text it was found for.
struct TElementPlace {
  std::string index;
  uint64_t globalStamp = 0, localStamp = 0;
  int position = -1;
  bool global = false;
  // index holds the digits of whole, so that a whole index is compared
  // without making its digits
  bool byWhole = false;
  int64_t whole = 0;
};

struct TWordRow;
struct TExprSlot;

// A SUB/FUNC definition found by the prescan.
struct TUserFunction {
  std::string name;        // lower case
  std::string paramText;   // header text between "(" and ")"
  int startLine = 0;       // index of the line after the header
  // paramText taken apart once: name and default of each parameter.
  struct TParam {
    std::string name, defaultValue;
    std::string lower;
    TVarCache cache;  // the parameter in the body's locals
  };
  std::vector<TParam> params;
  bool paramsParsed = false;
  bool distinctNames = false;  // every parameter named, no two alike (case ignored)
  // Stamp of the globals under which every parameter was found to land in
  // the body's locals (no global of its name, no element, no global prefix).
  uint64_t localParamsStamp = 0;
  // Stamp of a frame list holding just the parameters and `_endoncancel`
  // (0: none yet): a kept list with it is refilled without adding names.
  uint64_t frameStamp = 0;
  // The body's ENDSUB/ENDFUNC line when every line before it is a direct
  // assignment (-1: none), found once per program generation (bodyGen).
  uint32_t bodyGen = 0;
  int bodyEnd = -1;
  // A direct body that is the one line "result = expression" over its
  // parameters, literals and pure words: that expression's unit, which
  // reads the parameters from the call's arguments (made with bodyEnd; null
  // for any other body).
  std::shared_ptr<TExprSlot> expression;
  // Stamp of the globals under which neither `result` nor `_endoncancel`
  // is a global (the body's assignment and run variables stay local).
  uint64_t expressionStamp = 0;
  // The stamp of the engine's host variables under which they leave the
  // parameters, `result`, `_endoncancel` and the constants to the engine.
  uint64_t hostStamp = 0;
};

// A FOR frame. WHILE and GOSUB frames are just the line to go back to, a
// CASE frame whether a branch was taken.
struct TStackItem {
  std::string name;
  int64_t limit = 0;
  int line = 0;
  std::string lowerName;  // FOR: for the cached lookups of the loop variable
  TVarCache cache;
};

class TFileSystem;
struct TLineTokens;
struct TRawToken;
struct TDirectForm;
struct TDirectExpr;
struct TDirectPiece;
struct TReaderPlace;
struct TExprUnit;
struct TExprSlot;
struct TStepEnd;
struct TUnitRun;
struct TLeaf;
struct TExprStep;

// Everything an engine chain shares: program, tables, host words, open files,
// the SUB/FUNC depth.
struct TProgramData {
  std::vector<std::string> lines;
  // Per program line, its number in the text or file it came from (1-based;
  // the "#" lines the loaders drop are counted), for error messages.
  std::vector<int> lineNumbers;
  std::vector<std::shared_ptr<const TLineTokens>> tokenCache;
  // Token lines of earlier program texts, kept until the next top-level run
  // because a statement in progress may still point into them.
  std::vector<std::shared_ptr<const TLineTokens>> retiredTokens;
  uint32_t generation = 1;  // raised whenever a word could change its class
  std::unordered_map<std::string, int> labels;
  std::vector<TUserFunction> subs;
  std::unordered_map<std::string, int> subIndex;
  struct IncludeEntry {
    std::string fileName;  // as it was passed to the loader
    std::string fullPath;  // resolved, to recognise the same file again
    int firstLine = 0;
  };
  std::vector<IncludeEntry> includeMap;
  std::vector<std::string> hostCommands;
  std::vector<std::string> hostFunctions;
  std::vector<std::pair<std::string, std::string>> hostBlocks;  // start word -> end word (lower case)
  std::unordered_map<std::string, uint8_t> hostWords;           // lower word -> 31, 30 or 102
  std::vector<std::pair<int, std::unique_ptr<TFileSystem>>> openFiles;
  int subDepth = 0;
  // Nesting of the expressions being evaluated along the engine chain: a
  // SUB/FUNC called inside an expression nests its own deeper still.
  int exprNesting = 0;
  // Steps of the compiled expressions the program's lines keep: bounded, so
  // that a hostile text (an argument reader starting an expression at every
  // token of a long chain) cannot make them hold memory without end.
  size_t keptSteps = 0;

  TProgramData();
  ~TProgramData();
  void ProgramChanged();
};

class TBasicInterpreter;

// Variables a host keeps beside the engine's own, looked up before them by
// the engine's one variable accessor: each access to a name they claim is
// theirs to answer (or leave to the engine), every other name is the
// engine's. Claims depend only on the name and the stamp, so an engine
// remembers the names left to it until the stamp changes and reads and
// stores those at full speed.
class THostVariables {
 public:
  // Claims depend on the names of `names` (besides fixed rules): its stamp
  // is theirs.
  explicit THostVariables(const TVariableList& names) : names_(names) {}
  virtual ~THostVariables() = default;
  THostVariables(const THostVariables&) = delete;
  THostVariables& operator=(const THostVariables&) = delete;
  // Changes whenever Claims could answer otherwise for some name.
  uint64_t Stamp() const { return names_.Stamp(); }
  // Whether accesses to name (any case) come here.
  virtual bool Claims(std::string_view name) const = 0;
  // Whether some element name ("a[1]") could be claimed.
  virtual bool MayClaimElements() const = 0;
  // One access to a claimed name: true when answered (a read's value is
  // then in value), false to leave it to the engine. It changes neither
  // the engine's variables nor its run (a statement may hold a variable's
  // place across it).
  virtual bool Access(TBasicInterpreter& engine, const std::string& name, bool isSet, TScriptValue& value) = 0;

 private:
  const TVariableList& names_;
};

class TExprCompiler;
class TDirectBuilder;

class TBasicInterpreter {
  friend class TExprCompiler;
  friend class TDirectBuilder;

 public:
  // Events (all empty by default; the sender is the engine).
  std::function<void(TBasicInterpreter&, const std::string& name, bool& handled)> OnCommand;
  std::function<void(TBasicInterpreter&)> OnStart;
  std::function<void(TBasicInterpreter&)> OnChange;
  std::function<void(TBasicInterpreter&)> OnEnd;
  std::function<void(TBasicInterpreter&)> OnCancel;
  std::function<void(TBasicInterpreter&, const std::string& module, int line, const std::string& message)>
      OnError;
  std::function<void(TBasicInterpreter&, const std::string& name, bool isSet, TScriptValue& value,
                     bool isGlobal, bool& handled)>
      OnVariable;
  std::function<void(TBasicInterpreter&, const std::string& name, TScriptValue& result, bool& handled)>
      OnFunction;
  std::function<void(TBasicInterpreter&, const std::string& name, bool& handled)> OnBlock;
  std::function<void(TBasicInterpreter&, int lineIndex, const std::string& lineText)> OnLine;
  std::function<void(TBasicInterpreter&, const std::string& fileName, bool leaving, int baseLine, int line)>
      OnIncludeSwitch;
  std::function<void(TBasicInterpreter&, const std::string& text)> OnMessage;

  // A top-level engine when parent is null, else a child of parent.
  explicit TBasicInterpreter(TBasicInterpreter* parent = nullptr);
  virtual ~TBasicInterpreter();
  TBasicInterpreter(const TBasicInterpreter&) = delete;
  TBasicInterpreter& operator=(const TBasicInterpreter&) = delete;

  // --- virtual operations, in slot order
  virtual void DeclareGlobal();
  virtual bool DoCommand(const std::string& name);
  virtual bool DoBlock(const std::string& name);
  virtual bool DoFunction(const std::string& name, TScriptValue& result);
  virtual void DoChange();
  virtual void DoEnd();
  virtual void DoCancel();
  virtual void CallUserFunction(int index, TScriptValue& result);
  virtual std::unique_ptr<TBasicInterpreter> CreateChild();
  // Runs the program from StartLine. Refused (false, nothing changes) while
  // the engine is already running.
  virtual bool Run(int startLine = 0);
  virtual void CloseFiles();
  virtual void ClearProgram();
  virtual void ClearLocals();
  virtual void ClearGlobals();
  virtual std::string GetVersion();
  virtual std::string ListCommands();

  // --- program
  void SetScriptFile(std::string_view fileName);
  void AssignScriptFile(std::string_view fileName) { SetScriptFile(fileName); }
  void SetScriptText(std::string_view text, bool addEndMarks, bool append);
  const std::vector<std::string>& ProgramLines() const { return prog_->lines; }
  const std::string& ScriptFileName() const { return scriptFile_; }
  bool CheckSyntax();
  void Stop();
  // Asks for Stop at the next statement of the run in progress (or at the
  // first one of the next run): safe to call from a signal handler or
  // another thread, where Stop is not.
  void RequestStop() { stopRequested_.store(true, std::memory_order_relaxed); }
  void Halt();
  bool IsRunning() const { return running_; }
  void SetIncludeDir(std::string_view folder);
  const std::string& IncludeDir() const { return includeDir_; }
  std::string GetReservedWords();

  // --- host words
  void RegisterCommand(std::string_view word);
  void RegisterFunction(std::string_view word);
  void RegisterBlock(std::string_view startWord, std::string_view endWord);

  // --- variables
  // A missing variable reads defaultValue ("0" for kDefaultMarker).
  TScriptValue GetVariable(std::string_view name, std::string_view defaultValue = {});
  void SetVariable(std::string_view name, const TScriptValue& value, bool isGlobal = false,
                   bool isConstant = false);
  static bool StoreVariable(TVariableList& list, std::string_view name, const TScriptValue& value,
                            bool isConstant, bool create);
  bool LoadVars(std::string_view fileName, std::string_view prefix);
  bool SaveVars(std::string_view fileName, std::string_view prefix);
  std::string ExpandTemplate(std::string_view text);
  TVariableList& Globals() { return *globals_; }
  TVariableList& Locals() { return *locals_; }
  void ShareGlobals(TBasicInterpreter& other);
  void ShareLocals(TBasicInterpreter& other);

  // --- messages and errors
  void ShowMessage(int kind, const std::string& text);
  void RaiseError(const std::string& message);
  const std::string& LastError() const { return lastError_; }
  void SetLastError(std::string text) { lastError_ = std::move(text); }
  bool ErrorSeen() const { return errorSeen_; }
  bool MessagesOn() const { return messagesOn_; }
  void SetMessagesOn(bool on) { messagesOn_ = on; }
  bool SyntaxCheck() const { return syntaxCheck_; }
  bool NoErrorMode() const { return noErrorMode_; }
  void SetNoErrorMode(bool on) { noErrorMode_ = on; }
  int OutputMode() const { return outputMode_; }
  void SetOutputMode(int mode) { outputMode_ = mode; }
  int LastDialogResult() const { return lastDialogResult_; }
  void SetClearLocalsAtEnd(bool on) { clearLocalsAtEnd_ = on; }
  // Off: every statement runs through the token reader (the oracle the
  // direct paths are compared with).
  void SetDirectPaths(bool on) { directPaths_ = on; }
  // The host's variables (not owned; null: none), taken by child engines.
  void SetHostVariables(THostVariables* variables) { hostVars_ = variables; }
  THostVariables* HostVariables() const { return hostVars_; }
  TBasicInterpreter* Parent() const { return parent_; }
  TBasicInterpreter& TopLevel();
  std::shared_ptr<TScriptDialogs> Dialogs() const { return dialogs_; }
  void SetDialogs(std::shared_ptr<TScriptDialogs> dialogs);

  // --- helpers for host words
  void NextToken();
  void PutBack();
  TTokenKind TokenKind() const { return tokKind_; }
  uint8_t TokenCode() const { return tokCode_; }
  const std::string& TokenText() const { return *tokText_; }
  // The not yet read rest of the current line (trimmed), and dropping it.
  std::string LineRest() const;
  void DropLineRest() {
    cur_ = nullptr;
    pos_ = 0;
    tokFromCur_ = false;
  }
  int LineIndex() const { return lineIndex_; }
  void SetLineIndex(int index) { lineIndex_ = index; DropLineRest(); }
  TScriptValue EvalExpression();
  bool EvalAssignedExpression(TScriptValue& value);
  std::string ReadArgument();
  std::string ReadOptionalArgument(std::string_view defaultValue);
  std::string ReadReferenceArgument(std::string_view defaultValue, std::string& referenceName);
  void SkipBlock(std::string_view startWord);
  std::string ReadBlockBody(std::string_view startWord);
  int NewHandleNumber();
  TFileSystem* FindFile(int handle);
  void AddFile(int handle, std::unique_ptr<TFileSystem> file);
  bool RemoveFile(int handle);

  // --- loading (used by Run and the prescan)
  bool LoadScriptFile(const std::string& fileName);
  bool LoadPackedScript(const std::string& fileName);
  bool IsIncluded(const std::string& fileName) const;

  // The process-wide error log file ("errorlog"), empty when none.
  static std::string& ErrorLogFile();

 protected:
  // Built-in function call for the current function token (code 2, 32-101,
  // 102): its arguments are read as the word's row says.
  void CallBuiltin(uint8_t code, TScriptValue& result);
  TProgramData& Program() { return *prog_; }

 private:
  // The application's turn before each statement, where a requested stop
  // takes effect.
  void ProcessMessages() {
    if (dialogs_) dialogs_->ProcessMessages();
    if (stopRequested_.load(std::memory_order_relaxed)) [[unlikely]] {
      stopRequested_.store(false, std::memory_order_relaxed);
      Stop();
    }
  }
  // tokenizer
  void FetchLine();
  void SetEndOfScript();
  void Deliver();
  uint8_t Classify(const TRawToken& token, TTokenKind& kind, int& userIndex) const;
  // statements
  // lineDelivered: the current line's start is in place and its messages
  // were processed; its statement is dispatched first.
  void Execute(bool lineDelivered = false);
  void DoAssignment();
  void DoPrint();
  void DoInput();
  void DoIf();
  void DoFor();
  void DoEndFor();
  void DoWhile();
  void DoEndWhile();
  void DoExitLoop(bool isFor);
  // ENDWHILE and RETURN: goes back to the line on top of a WHILE or GOSUB
  // stack; false when the running body's part of it is empty.
  bool JumpBack(std::vector<int>& stack, size_t base) {
    if (stack.size() <= base) return false;
    lineIndex_ = stack.back();
    stack.pop_back();
    DropLineRest();
    return true;
  }
  void DoGoto(bool isGosub);
  bool GosubStackFull() const { return gosubStack_.size() - gosubBase_ >= kMaxGosubDepth; }
  void DoReturn();
  void DoCaseOf();
  void DoCase(bool otherwise);
  void DoHostFunctionStatement();
  void ParseParameters(TUserFunction& def);
  // SUB/FUNC call frames.
  struct TCallerState;
  std::shared_ptr<TVariableList> TakeFrameLocals() {
    if (localsPool_.empty()) return std::make_shared<TVariableList>();
    std::shared_ptr<TVariableList> list = std::move(localsPool_.back());
    localsPool_.pop_back();
    return list;
  }
  // A frame's list taken from the pool, given back however the call ends.
  struct TFrameLocals {
    TBasicInterpreter& e;
    std::shared_ptr<TVariableList> list;
    ~TFrameLocals() { e.ReturnFrameLocals(std::move(list)); }
  };
  void ReturnFrameLocals(std::shared_ptr<TVariableList>&& list) {
    // A list that a host still shares (ShareLocals) is left to it.
    if (list.use_count() != 1) return;
    list->Clear();
    localsPool_.push_back(std::move(list));
  }
  // Stores a parameter's value in the body's locals, as a child engine's
  // SetVariable would.
  void BindParameter(TVariableList& frameLocals, TUserFunction::TParam& param, TScriptValue value);
  // How a frame's body begins: at its first line, or going on at a line of
  // a body that ran directly so far (Delivered: that line needs the
  // reader, its start is delivered to it; Failed: that line failed with
  // `failure`, see PlaceDirectFailure).
  enum class TFrameStart : uint8_t { First, Resume, Delivered, Failed };
  // Runs a body from startLine in a frame over frameLocals; result is its
  // variable `result`.
  void RunFrame(int startLine, const std::shared_ptr<TVariableList>& frameLocals, const std::string& file, int baseLine,
                TScriptValue& result, TFrameStart start = TFrameStart::First, const std::string& failure = {});
  void ReadResult(TScriptValue& result);
  // Looks at def's body for the current program generation (callers do so
  // when def.bodyGen differs): true when it is direct assignments up to its
  // ENDSUB/ENDFUNC.
  bool DirectBody(TUserFunction& def);
  // Runs such a body without a statement loop or a saved caller state, as
  // InvokeFrame would run it without "&" arguments and outside debugging;
  // the caller has left the reader after the call's line, and so it is
  // afterwards. A line that needs the reader or a changed program hand
  // the rest of the body to RunFrame.
  // runVariablesStored: the frame's list already holds `_endoncancel` and
  // the constants hold (the list was refilled by RestoreKept).
  void RunDirectBody(TUserFunction& def, std::shared_ptr<TVariableList>& frameLocals, TScriptValue& result,
                     bool runVariablesStored);
  // The depth count, the include switch events, RunFrame and the write-back
  // of "&" arguments (parameter index, variable of the caller).
  void InvokeFrame(TUserFunction& def, const std::shared_ptr<TVariableList>& frameLocals,
                   const std::vector<std::pair<size_t, std::string>>& references, TScriptValue& result);
  // _endoncancel and the global constants, stored at the start of every run.
  void StoreRunVariables();
  // The global constants hold the values StoreRunVariables gives them.
  bool ConstantsHold() const {
    if (constantsStamp_ != globals_->Stamp()) return false;
    const TScriptValue& t = globals_->Item(constantsIndex_[0]).value;
    const TScriptValue& f = globals_->Item(constantsIndex_[1]).value;
    const TScriptValue& e = globals_->Item(constantsIndex_[2]).value;
    return t.IsInteger(1) && f.IsInteger(0) && e.IsText() && e.TextRef().size() == 1 && e.TextRef()[0] == '0';
  }
  // `_endoncancel` lands in the locals under the current globals (no
  // global of that name), as last looked at.
  bool EndOnCancelLocal() const {
    const TVarCache& cache = endOnCancelCache_;
    return cache.plain == 1 && cache.globalStamp == globals_->Stamp() && cache.globalIndex < 0;
  }
  // Stop as asked by a statement: within a SUB/FUNC body only the body ends.
  void StopStatement();
  const std::string& ModuleFile() const { return frameDepth_ > 0 ? frameFile_ : scriptFile_; }
  void SkipTokens(int nestCode, int stopCode1, int stopCode2, int endCode);
  // expressions
  // The class the reader gives a token (words by the program's tables).
  void TokenClass(const TRawToken& token, TTokenKind& kind, uint8_t& code, int& userIndex) const;
  // Compiled expressions (script_expression_units.cpp): the reader's place,
  // putting the reader at a place (and at that line count), a unit made
  // from a start place with the ends its reader steps had, the unit of a
  // slot for other ends, and the one evaluator.
  TReaderPlace CurrentPlace() const;
  void PlaceReader(const TReaderPlace& place, int lineIndex);
  std::shared_ptr<const TExprUnit> CompileUnit(const TReaderPlace& start, std::vector<TStepEnd> ends,
                                               const std::vector<TUserFunction::TParam>* params = nullptr);
  const TExprUnit& UnitWithEnds(TExprSlot& slot, const TReaderPlace& start, std::vector<TStepEnd> ends,
                                std::shared_ptr<const TExprUnit>& local);
  TScriptValue RunUnit(TExprSlot& slot, const TExprUnit& unit);
  TScriptValue RunUnitAtReader();
  // RunUnit with the value written to `into` (which its operands may be);
  // direct: a direct unit run for a direct path, which leaves the reader
  // where it is (a failure throws, noting where: see NoteDirectFailure).
  void RunUnitInto(TExprSlot& slot, const TExprUnit& unit, TScriptValue& into, bool direct);
  // The direct paths' evaluation (see DirectUnit).
  const TExprUnit* DirectUnit(TExprSlot& slot, const TLineTokens& line);
  void DirectValue(const TDirectExpr& expr, TScriptValue& into);
  const TScriptValue* DirectRead(const TDirectExpr& expr, TScriptValue& scratch);
  bool DirectWhole(const TDirectExpr& expr, int64_t& whole);
  std::string_view DirectIndexText(const TDirectPiece& piece, TScriptValue& scratch, char (&digits)[24],
                                   std::string& text);
  // Appends the element's name (as written) to elementName_ (only up to
  // where a host stopped the run).
  void DirectElementName(const std::string& base, const std::vector<std::vector<TDirectPiece>>& indexes);
  const TScriptValue* DirectPieceValue(const TDirectPiece& piece, TScriptValue& scratch);
  TReaderPlace PlaceAt(const TLineTokens& line, uint32_t index) const;
  void GoOn(TUnitRun& run, const TStepEnd* end);
  const TScriptValue* LeafInPlace(const TLeaf& leaf);
  struct TFusedOperands {
    const TScriptValue* x = nullptr;
    const TScriptValue* y = nullptr;
  };
  bool FusedOperands(const TExprStep& step, size_t at, TFusedOperands& o, const TReaderPlace*& failAt);
  void WordOfValue(const TWordRow& word, const TScriptValue& v, TScriptValue& out);
  const TScriptValue* ElementOfWhole(const TExprStep& step);
  void MakeLiteral(const TLeaf& leaf);
  bool RunOneStep(const TExprUnit& unit, TScriptValue& into, bool direct);
  bool RunOneStepMade(const TExprStep& step, TScriptValue& into);
  bool RunFusedOperator(const TExprUnit& unit, TScriptValue& into, bool direct);
  TScriptValue MadeLeaf(const TLeaf& leaf);
  void ReserveValues(size_t base, size_t count);
  // Values kept above the value stack's top while it lives, out of reach of
  // the evaluations a host runs meanwhile.
  struct TValuesAbove {
    TBasicInterpreter& e;
    size_t top;
    TValuesAbove(TBasicInterpreter& engine, size_t count) : e(engine), top(engine.valueTop_) {
      e.ReserveValues(top, count);
    }
    TValuesAbove(const TValuesAbove&) = delete;
    TValuesAbove& operator=(const TValuesAbove&) = delete;
    ~TValuesAbove() { e.valueTop_ = top; }
  };
  // The units of the expression that begins at a token of a line.
  TExprSlot& SlotAt(const TLineTokens& line, uint32_t start);
  std::string ReadElementName(const std::string& base);
  std::string ReadIndex();
  bool ReadCondition(int endCode, std::string_view endChar);
  // written: set when the pieces were read (not the default).
  std::string ReadPieces(bool optional, std::string_view defaultValue, std::string* referenceName,
                         bool* written = nullptr);
  // ReadReferenceArgument, telling whether the argument was written and
  // read (else the default stands).
  std::string ReadOptionalPieces(std::string_view defaultValue, std::string& referenceName, bool& written);
  // prescan
  bool Prescan();
  bool PrescanInclude();
  bool PrescanSub();
  // Whether accesses go through VariableEvent: every access when the host
  // watches them all (OnVariable), else those of names the host variables
  // claim. HostLeaves: the host variables left this name to the engine
  // when last asked (stamp unchanged), so it is not watched unless
  // OnVariable is set.
  bool HostLeaves(const TVarCache& cache) const { return !hostVars_ || cache.hostStamp == hostVars_->Stamp(); }
  [[gnu::always_inline]] bool Watches(TVarCache& cache, std::string_view lowerName) {
    if (OnVariable) return true;
    return !HostLeaves(cache) && HostClaims(cache, lowerName);
  }
  // Asks the host variables about the name, remembering a name left alone.
  bool HostClaims(TVarCache& cache, std::string_view lowerName);
  bool WatchesName(std::string_view name) const { return OnVariable || (hostVars_ && hostVars_->Claims(name)); }
  bool WatchesElements() const { return OnVariable || (hostVars_ && hostVars_->MayClaimElements()); }
  // Some access may go through VariableEvent (a direct path records them).
  bool MayWatch() const { return OnVariable || hostVars_; }
  // Whether a call of def binds its parameters and stores `result`,
  // `_endoncancel` and the constants through VariableEvent.
  bool CallWatched(TUserFunction& def) {
    if (OnVariable) return true;
    return hostVars_ && def.hostStamp != hostVars_->Stamp() && CallClaimed(def);
  }
  // CallWatched of host variables that changed since def was last asked.
  bool CallClaimed(TUserFunction& def);
  // Whether StoreRunVariables' constants go through VariableEvent.
  bool ConstantsWatched();
  // The variable event, the one place every path calls it from (the
  // reader and the direct paths): true when the host handled the access.
  // A read's value comes in as the default and may be replaced.
  bool VariableEvent(const std::string& name, bool isSet, TScriptValue& value, bool isGlobal);
  // SetVariable's storing rules, without the event.
  void AssignVariable(std::string_view name, const TScriptValue& value, bool isGlobal, bool isConstant);
  // Where a direct line's evaluation failed (the innermost step noted),
  // for placing the reader there as its evaluation would have left it.
  // Where a quick step failed: the reader placed there (at the line
  // count lineIndex), or noted for a direct path.
  [[gnu::cold, gnu::noinline]] void StepFailed(const TReaderPlace& at, int lineIndex, bool direct);
  void NoteDirectFailure(const TReaderPlace& at) {
    if (!directFailAt_) directFailAt_ = &at;
  }
  // The reader after a direct line of `line` failed: where its evaluation
  // failed, else (a store failed) after the line's end mark at endPos.
  void PlaceDirectFailure(const TLineTokens& line, size_t endPos);
  // Variable access with remembered places; same rules as Get/SetVariable.
  TScriptValue GetVariableCached(const std::string& name, const std::string& lower, TVarCache& cache);
  void SetVariableCached(const std::string& name, const std::string& lower, TVarCache& cache,
                         TScriptValue value);
  // Where SetVariableCached would store into an existing variable, null
  // when it would do anything else (add one, an event, an element name).
  [[gnu::always_inline]] TScriptValue* StoredSlotCached(const std::string& name, const std::string& lower,
                                                        TVarCache& cache) {
    if (cache.plain == 1 && cache.globalStamp == globals_->Stamp() && cache.localStamp == locals_->Stamp() &&
        !OnVariable && HostLeaves(cache)) {
      if (cache.globalIndex >= 0) {
        TVariable& g = globals_->Item(cache.globalIndex);
        if (!g.isConstant) return &g.value;
      }
      if (cache.localIndex >= 0) {
        TVariable& l = locals_->Item(cache.localIndex);
        return l.isConstant ? nullptr : &l.value;
      }
      return nullptr;
    }
    return StoredSlotUncached(name, lower, cache);
  }
  TScriptValue* StoredSlotUncached(const std::string& name, const std::string& lower, TVarCache& cache);
  // The stored value of a variable, null when there is none (no events, no
  // syntax check: callers handle those first).
  [[gnu::always_inline]] const TScriptValue* FindVariableCached(const std::string& lower, TVarCache& cache) {
    if (cache.globalStamp == globals_->Stamp() && cache.localStamp == locals_->Stamp()) {
      if (cache.globalIndex >= 0) return &globals_->Item(cache.globalIndex).value;
      if (cache.localIndex >= 0) return &locals_->Item(cache.localIndex).value;
      return nullptr;
    }
    return FindVariableUncached(lower, cache);
  }
  const TScriptValue* FindVariableUncached(const std::string& lower, TVarCache& cache);
  // The assignment of line (a usable assignment form of the current
  // program generation) without the reader state it leaves; an error is
  // thrown (see PlaceDirectFailure), the target left as it was.
  void FastAssign(const TLineTokens& line);
  void FastElementAssignment(const TLineTokens& line, const TRawToken& target);
  // A line that is only a SUB/FUNC call, as a statement or as the whole
  // right side of a plain assignment (its form usable and fitting, as
  // RunDirectLines runs it); line is cur_ (the rest of the reader state is
  // set when the call is made). The call is made through CallUserFunction.
  // False: nothing changed, the reader runs the line.
  bool FastCallLine(const TLineTokens& line);
  // The call of pendingCall_'s line made by the direct paths, for
  // CallUserFunction; false: the arguments are read as the reader reads
  // them (no host has seen them read, unless its event threw).
  bool MakePendingCall(const TLineTokens& line, TScriptValue& result);
  // MakePendingCall in a frame list of its own, the body run directly or
  // by RunFrame (argumentsRead: their texts are in the form's argValues).
  [[gnu::noinline]] bool MakeFrameCall(const TLineTokens& line, TUserFunction& def, bool direct, bool watched,
                                       bool argumentsRead, TScriptValue& result);
  // ArgumentsRead: the body failed, the arguments' texts are in the
  // form's argValues.
  enum class TCallOutcome : uint8_t { Made, Failed, NotTaken, ArgumentsRead };
  // MakePendingCall's answer when reading the arguments failed: made (no
  // call) when a watching host halted the run, else false.
  bool ArgumentsFailed(const TDirectForm& form, TScriptValue& result);
  // MakePendingCall of a direct body whose kept frame list holds the same
  // parameters and `_endoncancel` as before: the list is refilled in place
  // when `_endoncancel` lands in it again and the constants need no storing
  // (what StoreRunVariables would do is then done). NotTaken: nothing
  // changed; Failed: an argument failed (see ArgumentsFailed).
  TCallOutcome TryRefilledCall(const TLineTokens& line, TUserFunction& def, TScriptValue& result);
  // MakePendingCall of a body that is one expression (def.expression), when
  // nothing can look at the engine while the body runs (no event loop, no
  // events): the expression is computed from the arguments' texts and is
  // the result. NotTaken: nothing changed; Failed: an argument failed (see
  // ArgumentsFailed); ArgumentsRead: the body failed.
  TCallOutcome TryExpressionCall(const TLineTokens& line, TUserFunction& def, TScriptValue& result);
  // Makes def.expression when def's direct body is one such line.
  void MakeBodyExpression(TUserFunction& def, const TLineTokens& line);
  // The value of a call line's function stored into its target, if any.
  void StoreCallResult(const TLineTokens& line, TScriptValue&& result);
  // A WHILE or IF line of comparisons (the reader at its start); false:
  // nothing changed, the reader runs the statement. An error is thrown
  // with the reader where the condition failed.
  bool DirectCondition(const TLineTokens& line);
  void LeaveReaderAfterEndMark(size_t markPos);
  // How the statement loop goes on after RunDirectLines. NextToken: the
  // reader reads on. Delivered: a token is in place. Dispatch: a line start
  // is in place and messages were processed; the statement is left to the
  // reader. NextTurn: the loop begins its next turn. Stopped: it ends.
  enum class TDirectEnd : uint8_t { NextToken, Delivered, Dispatch, NextTurn, Stopped };
  // Runs the lines from the current place that have direct forms, one
  // after another, until one needs the token reader.
  TDirectEnd RunDirectLines();
  void DeliverToken(const TLineTokens& line, size_t index);
  void DeliverLineStart(const TLineTokens& line);
  // ENDFOR's step of the innermost FOR frame (there is one), its counter
  // read and stored as any variable.
  void StepFor();
  // StepFor of a counter holding the digits ENDFOR left in it, read and
  // stored in place; false: nothing changed.
  bool StepForCounter();
  void CompileFastLine(const TLineTokens& line);
  // The reader's nesting of a line's expressions still fits beside that of
  // the expressions a body was called from (else the reader reports it).
  bool FastNestingFits(const TDirectForm& form) const;
  // Appends the name of the element of one index to elementName_.
  void AppendElementName(std::string_view base, std::string_view index);
  // LocateElement for the element of one index, remembering the index.
  void LocateIndexedElement(std::string_view base, std::string_view index, TElementPlace& place);
  // LocateStoredElement for the element of one index, remembering the
  // index; the name is left appended to elementName_.
  bool LocateIndexedStore(const TRawToken& base, std::string_view index, TElementPlace& place);
  // The lower case of an element name: the name itself when it has no
  // capital, else elementLower_.
  std::string_view ElementLower(std::string_view name);
  // Where GetVariable finds an element (no events, no syntax check).
  void LocateElement(std::string_view name, TElementPlace& place);
  // Where SetVariable would store into an existing element; false (place
  // unchanged) when it would do anything else. base is the array's token.
  bool LocateStoredElement(std::string_view name, const TRawToken& base, TElementPlace& place);
  bool PlaceCurrent(const TElementPlace& place, std::string_view index) const {
    if (place.globalStamp != globals_->Stamp() || place.localStamp != locals_->Stamp() ||
        place.index.size() != index.size()) {
      return false;
    }
    // Index texts are short: no compare call.
    for (size_t i = 0; i < index.size(); ++i) {
      if (place.index[i] != index[i]) return false;
    }
    return true;
  }
  bool PlaceCurrent(const TElementPlace& place, int64_t whole) const {
    return place.byWhole && place.whole == whole && place.globalStamp == globals_->Stamp() &&
           place.localStamp == locals_->Stamp();
  }
  TScriptValue& PlacedValue(const TElementPlace& place) {
    return (place.global ? *globals_ : *locals_).Item(place.position).value;
  }
  std::string ResolveIncludeFile(const std::string& argument) const;

  TBasicInterpreter* parent_ = nullptr;
  std::shared_ptr<TProgramData> prog_;
  std::shared_ptr<TVariableList> globals_;
  std::shared_ptr<TVariableList> locals_;
  std::shared_ptr<TScriptDialogs> dialogs_;

  // token state
  TTokenKind tokKind_ = TTokenKind::None;
  uint8_t tokCode_ = 0;
  const std::string* tokText_;
  const TRawToken* tokRaw_ = nullptr;
  int tokUserIndex_ = -1;
  int tokExtraLines_ = 0;
  // The line being read; kept alive by the program's token cache or, once
  // the program changed, by its retired token lines.
  const TLineTokens* cur_ = nullptr;
  size_t pos_ = 0;       // next raw token of cur_
  size_t tokPos_ = 0;    // raw token of the current token
  bool tokFromCur_ = false;
  int lineIndex_ = 0;
  int exprDepth_ = 0;  // nesting of expressions being evaluated
  // Values of the expressions being evaluated, each above those it runs in
  // (entries above valueTop_ are free; they are kept for reuse).
  std::vector<TScriptValue> valueStack_;
  size_t valueTop_ = 0;
  // Argument texts and element names being joined, the same way (a deque:
  // a word reads its texts in place while others may be added above).
  std::deque<std::string> textStack_;
  size_t textTop_ = 0;

  std::vector<TStackItem> forStack_;
  std::vector<int> whileStack_, caseStack_, gosubStack_;
  // Frames of the running body begin at these heights of the stacks.
  size_t forBase_ = 0, whileBase_ = 0, caseBase_ = 0, gosubBase_ = 0;
  int frameDepth_ = 0;      // SUB/FUNC bodies running in this engine
  bool chainStopped_ = false;  // Halt or Stop: the callers of a body end too
  std::string frameFile_;   // include file of the running body (while debugging)
  std::vector<std::shared_ptr<TVariableList>> localsPool_;
  // The call line FastCallLine hands to CallUserFunction, and whether the
  // call was made directly; callEntered_: FastCallLine got as far as the
  // call (an exception then leaves the reader where it stands).
  const TLineTokens* pendingCall_ = nullptr;
  bool callMade_ = false;
  bool callEntered_ = false;
  // The argument values Param steps read while a body expression runs.
  const TScriptValue* paramValues_ = nullptr;
  TVarCache endOnCancelCache_, resultCache_;
  const TReaderPlace* directFailAt_ = nullptr;  // see NoteDirectFailure
  // Element names being built by direct paths; an index may hold another
  // element, whose name is appended after and removed when it is read.
  std::string elementName_;
  std::string elementLower_;
  uint64_t constantsStamp_ = 0;
  int constantsIndex_[3] = {-1, -1, -1};

  static_assert(std::atomic<bool>::is_always_lock_free, "RequestStop must be safe in a signal handler");
  std::atomic<bool> stopRequested_{false};
  bool running_ = false;
  bool errorSeen_ = false;
  bool messagesOn_ = true;
  int outputMode_ = 0;
  bool syntaxCheck_ = false;
  bool noErrorMode_ = false;
  bool loadFileAtRun_ = false;
  bool clearLocalsAtEnd_ = true;
  bool globalsBorrowed_ = false;
  bool localsBorrowed_ = false;
  bool onLineActive_ = false;
  bool directPaths_ = true;
  THostVariables* hostVars_ = nullptr;
  uint64_t constantsHostStamp_ = 0;
  std::string scriptFile_;
  std::string includeDir_;
  std::string globalPrefix_;
  std::string lastError_;
  std::function<void()> childStopHook_;
  int baseLine_ = 0;
  int lastDialogResult_ = 1;
};

}  // namespace plenor
