// The engine frame: construction, the run cycle, stopping and error reporting.

#include "script/basic_interpreter.h"

#include <fstream>

#include "platform/codepage/ascii_case.h"
#include "platform/paths/paths.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/sysutils.h"
#include "script/script_file_system.h"
#include "script/script_tokens.h"

namespace plenor {

namespace {
const std::string& NoText() {
  static const std::string empty;
  return empty;
}

}  // namespace

// --- variable list

int TVariableList::IndexOf(std::string_view name) const {
  // Short names are lowered on the stack: no allocation per lookup.
  char buffer[64];
  if (name.size() > sizeof buffer) return IndexOfLower(AsciiLowerCase(name));
  for (size_t i = 0; i < name.size(); ++i) buffer[i] = AsciiLower(name[i]);
  return IndexOfLower(std::string_view(buffer, name.size()));
}

int TVariableList::IndexOfLower(std::string_view lowerName) const {
  if (static_cast<size_t>(count_) <= kLinearSearch) {
    for (int i = 0; i < count_; ++i) {
      const std::string& lower = items_[i].lower;
      // Most names differ in length or first letter: no compare call.
      if (lower.size() == lowerName.size() && (lower.empty() || lower[0] == lowerName[0]) && lower == lowerName) {
        return i;
      }
    }
    return -1;
  }
  auto it = index_.find(lowerName);
  return it == index_.end() ? -1 : it->second;
}

bool TVariableList::MayHoldElements() const {
  if (elementsStamp_ != stamp_) {
    mayHoldElements_ = static_cast<size_t>(count_) > kElementScan;
    for (int i = 0; i < count_ && !mayHoldElements_; ++i) {
      mayHoldElements_ = items_[i].lower.find('[') != std::string::npos;
    }
    elementsStamp_ = stamp_;
  }
  return mayHoldElements_;
}

TVariable& TVariableList::AppendOther(std::string_view name) {
  if (static_cast<size_t>(count_) < items_.size()) {
    Entry& kept = items_[count_];
    // The same name written otherwise counts as another name: a stamp
    // stands for the names exactly as written (see RestoreKept).
    bool same = std::string_view(kept.name) == name;
    if (same) {
      stamp_ = kept.stamp;
    } else {
      items_.resize(count_ + 1);
      kept.name.assign(name);
      kept.lower = AsciiLowerCase(name);
      kept.stamp = stamp_ = NextStamp();
    }
  } else {
    // A SUB/FUNC call fills a fresh list with a few names: no regrowth.
    if (items_.capacity() == 0) items_.reserve(kLinearSearch);
    stamp_ = NextStamp();
    items_.push_back({std::string(name), AsciiLowerCase(name), {}, stamp_});
  }
  ++count_;
  if (static_cast<size_t>(count_) == kLinearSearch + 1) {
    for (int i = 0; i < count_; ++i) index_.emplace(items_[i].lower, i);
  } else if (static_cast<size_t>(count_) > kLinearSearch + 1) {
    index_.emplace(items_[count_ - 1].lower, count_ - 1);
  }
  return items_[count_ - 1].var;
}

void TVariableList::ClearAll() {
  items_.clear();
  count_ = 0;
  index_.clear();
  stamp_ = emptyStamp_;
}

uint64_t TVariableList::NextStamp() {
  static uint64_t counter = 0;
  return ++counter;
}

// --- construction

TBasicInterpreter::TBasicInterpreter(TBasicInterpreter* parent) : parent_(parent), tokText_(&NoText()) {
  locals_ = std::make_shared<TVariableList>();
  if (parent) {
    outputMode_ = parent->outputMode_;
    includeDir_ = parent->includeDir_;
    globalPrefix_ = parent->globalPrefix_;
    lastError_ = parent->lastError_;
    noErrorMode_ = parent->noErrorMode_;
    syntaxCheck_ = parent->syntaxCheck_;
    OnLine = parent->OnLine;
    OnIncludeSwitch = parent->OnIncludeSwitch;
    OnCommand = parent->OnCommand;
    OnBlock = parent->OnBlock;
    OnFunction = parent->OnFunction;
    OnVariable = parent->OnVariable;
    hostVars_ = parent->hostVars_;
    OnCancel = parent->OnCancel;
    OnMessage = parent->OnMessage;
    prog_ = parent->prog_;
    globals_ = parent->globals_;
    globalsBorrowed_ = true;
    dialogs_ = parent->dialogs_;
    onLineActive_ = parent->onLineActive_;
    clearLocalsAtEnd_ = false;
    parent->childStopHook_ = [this] { Stop(); };
  } else {
    prog_ = std::make_shared<TProgramData>();
    globals_ = std::make_shared<TVariableList>();
    globalPrefix_ = std::string(kGlobalPrefix);
    dialogs_ = DefaultScriptDialogs();
    ErrorLogFile().clear();
  }
}

TBasicInterpreter::~TBasicInterpreter() {
  if (parent_) {
    forStack_.clear();
    whileStack_.clear();
    caseStack_.clear();
    gosubStack_.clear();
    parent_->childStopHook_ = nullptr;
    return;
  }
  running_ = false;
  prog_->openFiles.clear();
}

// --- virtual operations

void TBasicInterpreter::DeclareGlobal() {
  NextToken();
  std::string name = AsciiLowerCase(TokenText());
  if (name.empty()) return;
  if (globals_->IndexOfLower(name) < 0) {
    TScriptValue zero("0");
    globals_->Add(name, {zero, zero.VarType(), false});
  }
}

bool TBasicInterpreter::DoCommand(const std::string& name) {
  bool handled = false;
  if (OnCommand) OnCommand(*this, name, handled);
  return handled;
}

bool TBasicInterpreter::DoBlock(const std::string& name) {
  bool handled = false;
  if (OnBlock) OnBlock(*this, name, handled);
  return handled;
}

bool TBasicInterpreter::DoFunction(const std::string& name, TScriptValue& result) {
  bool handled = false;
  if (OnFunction) OnFunction(*this, name, result, handled);
  return handled;
}

void TBasicInterpreter::DoChange() {
  if (OnChange) OnChange(*this);
}

void TBasicInterpreter::DoEnd() {
  if (!syntaxCheck_ && OnEnd) OnEnd(*this);
  DoChange();
}

void TBasicInterpreter::DoCancel() {
  if (OnCancel) OnCancel(*this);
  DoChange();
}

std::unique_ptr<TBasicInterpreter> TBasicInterpreter::CreateChild() {
  return std::make_unique<TBasicInterpreter>(this);
}

void TBasicInterpreter::CloseFiles() {
  if (!parent_) prog_->openFiles.clear();
}

void TBasicInterpreter::ClearProgram() {
  forStack_.clear();
  whileStack_.clear();
  caseStack_.clear();
  gosubStack_.clear();
  if (!parent_) {
    prog_->labels.clear();
    prog_->subs.clear();
    prog_->subIndex.clear();
    prog_->includeMap.clear();
    ++prog_->generation;
  }
}

void TBasicInterpreter::ClearLocals() {
  if (!localsBorrowed_) locals_->Clear();
}

void TBasicInterpreter::ClearGlobals() {
  if (!globalsBorrowed_) globals_->Clear();
}

std::string TBasicInterpreter::GetVersion() { return "B200"; }

std::string TBasicInterpreter::ListCommands() {
  std::string out = "COMMANDS:\r\n";
  for (const auto& row : KeywordTable()) out += std::string(row.name) + "\r\n";
  for (const auto& word : prog_->hostCommands) out += word + "\r\n";
  out += "\r\nFUNCTIONS:\r\n";
  for (const auto& row : BuiltinFunctionTable()) out += std::string(row.name) + "\r\n";
  for (const auto& word : prog_->hostFunctions) out += word + "\r\n";
  return out;
}

// --- the run cycle

bool TBasicInterpreter::Run(int startLine) {
  if (running_) return false;
  if (loadFileAtRun_) {
    prog_->lines.clear();
    prog_->lineNumbers.clear();
    prog_->ProgramChanged();
    // The run fails: a syntax check answers false, a host sees ErrorSeen.
    if (scriptFile_.empty()) {
      errorSeen_ = true;
      ShowMessage(1, "No File Specified.");
      return true;
    }
    std::string disk = NormalizeWindowsPath(scriptFile_);
    if (!FileExists(disk)) {
      std::string found = FindFileNoCase(ExtractFilePath(disk).empty() ? "./" : ExtractFilePath(disk),
                                         ExtractFileName(disk));
      if (!FileExists(found)) {
        errorSeen_ = true;
        ShowMessage(1, "Cannot Find File: " + scriptFile_);
        return true;
      }
    }
    try {
      if (AsciiLowerCase(scriptFile_).find(".zkb") != std::string::npos) {
        LoadPackedScript(scriptFile_);
      } else {
        LoadScriptFile(scriptFile_);
      }
    } catch (const std::exception& e) {
      prog_->lines.clear();
      prog_->lineNumbers.clear();
      prog_->ProgramChanged();
      RaiseError(e.what());
      return true;
    }
  }
  running_ = true;
  chainStopped_ = false;
  if (!parent_) {
    outputMode_ = 0;
    prog_->subDepth = 0;
    ErrorLogFile().clear();
    noErrorMode_ = false;
    lastError_.clear();
    DropLineRest();
    prog_->retiredTokens.clear();
    if (!Prescan()) {
      running_ = false;
      ClearProgram();
      CloseFiles();
      DoEnd();
      return true;
    }
  }
  lineIndex_ = startLine;
  DropLineRest();
  tokKind_ = TTokenKind::None;
  tokCode_ = 0;
  tokText_ = &NoText();
  tokRaw_ = nullptr;
  lastDialogResult_ = 1;
  StoreRunVariables();
  if (!syntaxCheck_ && OnStart) OnStart(*this);
  onLineActive_ = static_cast<bool>(OnLine);
  Execute();
  running_ = false;
  ClearProgram();
  if (clearLocalsAtEnd_) ClearLocals();
  CloseFiles();
  DoEnd();
  return true;
}

void TBasicInterpreter::StoreRunVariables() {
  static const std::string kEndOnCancel = "_endoncancel";
  static const std::string kTrue = "True", kFalse = "False", kEmpty = "Empty";
  TVarCache& cache = endOnCancelCache_;
  if (!OnVariable && HostLeaves(cache) && cache.plain == 1 && cache.globalStamp == globals_->Stamp() &&
      cache.localStamp == locals_->Stamp() && cache.globalIndex < 0 && cache.localIndex < 0) {
    // A body's fresh locals: added straight away.
    TVariable& var = locals_->Append(kEndOnCancel);
    if (!var.value.IsInteger(1)) var.value = TScriptValue(1);
    var.varType = varInteger;
    var.isConstant = false;
  } else if (TScriptValue* slot = StoredSlotCached(kEndOnCancel, kEndOnCancel, cache)) {
    *slot = TScriptValue(1);
  } else {
    SetVariableCached(kEndOnCancel, kEndOnCancel, cache, TScriptValue(1));
  }
  // Every SUB/FUNC call stores the constants again: the stores are skipped
  // while they still hold their values (a watching host sees each one).
  const bool watched = ConstantsWatched();
  if (!watched && ConstantsHold()) return;
  auto store = [this, watched](const std::string& name, const TScriptValue& value) {
    if (watched) {
      TScriptValue seen = value;
      if (VariableEvent(name, true, seen, true)) return;
    }
    if (!ConstantsHold()) AssignVariable(name, value, true, true);
  };
  store(kTrue, TScriptValue(1));
  store(kFalse, TScriptValue(0));
  store(kEmpty, TScriptValue("0"));
  if (constantsStamp_ == globals_->Stamp()) return;
  constantsIndex_[0] = globals_->IndexOfLower("true");
  constantsIndex_[1] = globals_->IndexOfLower("false");
  constantsIndex_[2] = globals_->IndexOfLower("empty");
  bool all = constantsIndex_[0] >= 0 && constantsIndex_[1] >= 0 && constantsIndex_[2] >= 0;
  constantsStamp_ = all ? globals_->Stamp() : 0;
}

void TBasicInterpreter::SetScriptFile(std::string_view fileName) {
  scriptFile_ = std::string(fileName);
  loadFileAtRun_ = true;
}

void TBasicInterpreter::SetScriptText(std::string_view text, bool addEndMarks, bool append) {
  if (!append) {
    prog_->lines.clear();
    prog_->lineNumbers.clear();
  }
  // An appended text goes on counting from the lines before it.
  int number = prog_->lineNumbers.empty() ? 0 : prog_->lineNumbers.back();
  for (auto& line : SplitLines(text)) {
    ++number;
    if (!line.empty() && line[0] == '#') continue;
    if (addEndMarks) line += '~';
    prog_->lines.push_back(std::move(line));
    prog_->lineNumbers.push_back(number);
  }
  prog_->ProgramChanged();
  loadFileAtRun_ = false;
}

bool TBasicInterpreter::CheckSyntax() {
  errorSeen_ = false;
  syntaxCheck_ = true;
  Run(0);
  syntaxCheck_ = false;
  return !errorSeen_;
}

void TBasicInterpreter::Stop() {
  if (!running_) return;
  running_ = false;
  chainStopped_ = true;
  tokCode_ = tc::EndOfScript;
  tokKind_ = TTokenKind::EndOfScript;
  if (childStopHook_) {
    auto hook = childStopHook_;
    hook();
  }
  if (!parent_ && !syntaxCheck_ && OnCancel) OnCancel(*this);
}

void TBasicInterpreter::Halt() {
  for (TBasicInterpreter* e = this; e; e = e->parent_) {
    e->running_ = false;
    e->chainStopped_ = true;
    e->tokCode_ = tc::EndOfScript;
    e->tokKind_ = TTokenKind::EndOfScript;
  }
}

TBasicInterpreter& TBasicInterpreter::TopLevel() {
  TBasicInterpreter* e = this;
  while (e->parent_) e = e->parent_;
  return *e;
}

void TBasicInterpreter::SetDialogs(std::shared_ptr<TScriptDialogs> dialogs) {
  dialogs_ = dialogs ? std::move(dialogs) : DefaultScriptDialogs();
}

void TBasicInterpreter::SetIncludeDir(std::string_view folder) {
  includeDir_ = folder.empty() ? std::string() : IncludeTrailingPathDelimiter(NormalizeWindowsPath(folder));
}

std::string TBasicInterpreter::GetReservedWords() {
  std::string out = " and or true false empty result mod div ";
  auto add = [&out](std::string_view w) {
    out += ' ';
    out += w;
    out += ' ';
  };
  for (const auto& row : KeywordTable()) add(row.name);
  for (const auto& w : prog_->hostCommands) add(w);
  for (const auto& row : BuiltinFunctionTable()) add(row.name);
  for (const auto& w : prog_->hostFunctions) add(w);
  for (const auto& [s, e] : prog_->hostBlocks) {
    add(s);
    add(e);
  }
  return out;
}

void TBasicInterpreter::RegisterCommand(std::string_view word) {
  std::string w = AsciiLowerCase(Trim(word));
  prog_->hostCommands.push_back(w);
  prog_->hostWords.emplace(w, tc::HostCommand);
  ++prog_->generation;
}

void TBasicInterpreter::RegisterFunction(std::string_view word) {
  std::string w = AsciiLowerCase(Trim(word));
  prog_->hostFunctions.push_back(w);
  prog_->hostWords.emplace(w, tc::HostFunction);
  ++prog_->generation;
}

void TBasicInterpreter::RegisterBlock(std::string_view startWord, std::string_view endWord) {
  std::string s = AsciiLowerCase(Trim(startWord));
  prog_->hostBlocks.emplace_back(s, AsciiLowerCase(Trim(endWord)));
  prog_->hostWords.emplace(s, tc::HostBlock);
  ++prog_->generation;
}

void TBasicInterpreter::ShareGlobals(TBasicInterpreter& other) {
  globals_ = other.globals_;
  globalsBorrowed_ = true;
}

void TBasicInterpreter::ShareLocals(TBasicInterpreter& other) {
  locals_ = other.locals_;
  localsBorrowed_ = true;
}

// --- messages and errors

void TBasicInterpreter::ShowMessage(int /*kind*/, const std::string& text) {
  if (!messagesOn_) return;
  if (OnMessage) {
    OnMessage(*this, text);
  } else if (dialogs_) {
    dialogs_->ShowError(text);
  }
}

std::string& TBasicInterpreter::ErrorLogFile() {
  static std::string file;
  return file;
}

void TBasicInterpreter::RaiseError(const std::string& message) {
  errorSeen_ = true;
  std::string module = "Main";
  int line = lineIndex_;
  const auto& map = prog_->includeMap;
  for (auto it = map.rbegin(); it != map.rend(); ++it) {
    if (it->firstLine < lineIndex_) {
      module = it->fileName;
      line = lineIndex_ - it->firstLine;
      break;
    }
  }
  // The line as its file or text counts it.
  const auto& numbers = prog_->lineNumbers;
  if (numbers.size() == prog_->lines.size() && lineIndex_ >= 1 && lineIndex_ <= static_cast<int>(numbers.size())) {
    line = numbers[lineIndex_ - 1];
  }
  std::string text = "[" + module + "] Error: " + message + " on line: " + std::to_string(line);
  lastError_ = text;
  if (noErrorMode_ && !syntaxCheck_) return;
  Halt();
  const std::string& log = ErrorLogFile();
  if (!log.empty() && !syntaxCheck_) {
    std::ofstream out(FsPath(log), std::ios::binary | std::ios::app);
    out << DateTimeToStr(Now()) << ' ' << text << "\r\n";
    out.flush();
    if (!out) ShowMessage(1, "Error Writing to a log file");
  } else if (outputMode_ == 1) {
    if (dialogs_) dialogs_->AddConsoleLine(text);
  } else if (messagesOn_ || frameDepth_ > 0) {
    // A SUB/FUNC body shows its errors even with messages off, as the child
    // engine it stands for would.
    if (OnMessage) {
      OnMessage(*this, text);
    } else if (dialogs_) {
      dialogs_->ShowError(text);
    }
  }
  // Errors of bodies reach the host too: it learns of every failed run.
  if (OnError) OnError(*this, module, line, message);
}

}  // namespace plenor
