// The statement loop, every statement, and SUB/FUNC calls.

#include <algorithm>

#include "platform/codepage/ascii_case.h"
#include "platform/rtl/sysutils.h"
#include "script/basic_interpreter.h"
#include "script/script_tokens.h"

namespace plenor {

namespace {

bool IsDelim(const TBasicInterpreter& e, char c) {
  return e.TokenKind() == TTokenKind::Delimiter && e.TokenText().size() == 1 && e.TokenText()[0] == c;
}

bool AtLineEnd(const TBasicInterpreter& e) {
  return e.TokenKind() == TTokenKind::EndOfLine || e.TokenKind() == TTokenKind::EndOfScript;
}

// RAII: suspends the line event while tokens are skipped.
class TLineEventPause {
 public:
  explicit TLineEventPause(bool& flag) : flag_(flag), saved_(flag) { flag_ = false; }
  ~TLineEventPause() { flag_ = saved_; }

 private:
  bool& flag_;
  bool saved_;
};

}  // namespace

// Statement loop: one statement per token until the end of the script, END,
// a SUB/FUNC header or ENDSUB/ENDFUNC, or a stop.
void TBasicInterpreter::Execute(bool lineDelivered) {
  running_ = true;
  while (true) {
    TDirectEnd direct = lineDelivered ? TDirectEnd::Dispatch : RunDirectLines();
    lineDelivered = false;
    if (direct == TDirectEnd::Stopped) break;
    if (direct == TDirectEnd::NextTurn) continue;
    if (direct != TDirectEnd::Dispatch) {
      if (direct == TDirectEnd::NextToken) NextToken();
      ProcessMessages();
      if (!running_ || tokKind_ == TTokenKind::EndOfScript) break;
    }
    bool goOn = true;
    try {
      switch (tokKind_) {
        case TTokenKind::Variable: DoAssignment(); break;
        case TTokenKind::UserFunction: {
          TScriptValue ignored;
          CallUserFunction(tokUserIndex_, ignored);
          break;
        }
        case TTokenKind::Other:
          RaiseError("Unknown Command or Symbol");
          break;
        case TTokenKind::Keyword:
        case TTokenKind::Function:
          switch (tokCode_) {
            case tc::Include: ReadArgument(); break;
            case tc::Print: DoPrint(); break;
            case tc::Input: DoInput(); break;
            case tc::If: DoIf(); break;
            case tc::Else:
              if (!syntaxCheck_) SkipTokens(tc::If, -1, -1, tc::EndIf);
              break;
            case tc::For: DoFor(); break;
            case tc::EndFor: DoEndFor(); break;
            case tc::ExitFor: DoExitLoop(true); break;
            case tc::ExitWhile: DoExitLoop(false); break;
            case tc::Goto: DoGoto(false); break;
            case tc::Gosub: DoGoto(true); break;
            case tc::Return: DoReturn(); break;
            case tc::While: DoWhile(); break;
            case tc::EndWhile: DoEndWhile(); break;
            case tc::CaseOf: DoCaseOf(); break;
            case tc::Case: DoCase(false); break;
            case tc::Otherwise: DoCase(true); break;
            case tc::EndCase:
              if (caseStack_.size() > caseBase_) caseStack_.pop_back();
              break;
            case tc::End:
              if (!syntaxCheck_) {
                Halt();
                goOn = false;
              }
              break;
            case tc::Global: DeclareGlobal(); break;
            case tc::Clear: ClearLocals(); break;
            case tc::Sub:
              if (syntaxCheck_) DropLineRest();
              else goOn = false;
              break;
            case tc::EndSub:
              if (syntaxCheck_) {
                DropLineRest();
              } else {
                if (!parent_ && frameDepth_ == 0) RaiseError("ENDSUB/ENDFUNC without SUB/FUNC.");
                goOn = false;
              }
              break;
            case tc::HostBlock: DoBlock(AsciiLowerCase(TokenText())); break;
            case tc::HostCommand: DoCommand(AsciiLowerCase(TokenText())); break;
            case tc::HostFunction: DoHostFunctionStatement(); break;
            case tc::Then:
            case tc::To:
            case tc::EndIf:
              break;
            default:
              if (tokCode_ >= 32 && tokCode_ <= 101) {
                TScriptValue ignored;
                CallBuiltin(tokCode_, ignored);
              }
              break;
          }
          break;
        default:
          break;  // numbers, strings, delimiters, labels, end of line
      }
    } catch (const std::exception& e) {
      // A statement that goes on reading after the run was halted or stopped
      // (an error reported in a body it called) fails for that reason only.
      if (!running_) {
        goOn = false;
      } else if (!noErrorMode_) {
        RaiseError(e.what());
        goOn = false;
      }
    }
    if (!goOn) break;
  }
  running_ = false;
}

// name [ "[" index... "]" ] "=" expression
void TBasicInterpreter::DoAssignment() {
  const TRawToken* raw = tokRaw_;
  if (!ValidVariableName(raw->text)) {
    RaiseError("Invalid Variable Name");
    return;
  }
  if (TScriptValue v; EvalAssignedExpression(v)) {
    if (running_) SetVariableCached(raw->text, raw->lower, raw->varCache, std::move(v));
    return;
  }
  NextToken();
  std::string element;
  if (tokKind_ == TTokenKind::Other && TokenText() == "[") element = ReadElementName(raw->text);
  if (!IsDelim(*this, '=')) {
    // (A run stopped inside the element's name left the rest unread: no
    // error to report.)
    if (running_) RaiseError("Unknown Command or Symbol");
    return;
  }
  NextToken();
  TScriptValue v(0);
  if (!AtLineEnd(*this)) {
    PutBack();
    v = EvalExpression();
    if (!running_) return;
  }
  if (element.empty()) SetVariableCached(raw->text, raw->lower, raw->varCache, std::move(v));
  else SetVariable(element, v);
}

// PRINT item { ("," | ";" | "+") item }
void TBasicInterpreter::DoPrint() {
  std::string text;
  bool afterSeparator = false;
  while (true) {
    NextToken();
    if (AtLineEnd(*this)) {
      if (afterSeparator) {
        RaiseError("Syntax Error");
        return;
      }
      break;
    }
    if (tokKind_ == TTokenKind::String) {
      text += TokenText();
    } else {
      PutBack();
      TScriptValue v = EvalExpression();
      if (!running_) return;
      if (!v.IsNull()) text += v.AsText();
    }
    NextToken();
    if (AtLineEnd(*this)) break;
    const std::string& sep = TokenText();
    if (sep == ",") {
      text += "     ";
    } else if (sep != ";" && sep != "+") {
      RaiseError("Syntax Error");
      return;
    }
    afterSeparator = true;
  }
  if (!running_ || syntaxCheck_) return;
  if (outputMode_ == 1) {
    if (dialogs_) dialogs_->AddConsoleLine(text);
    return;
  }
  if (OnMessage) {
    OnMessage(*this, text);
    lastDialogResult_ = 1;
    return;
  }
  if (dialogs_ && dialogs_->ShowPrint(text)) {
    lastDialogResult_ = 1;
  } else {
    lastDialogResult_ = 0;
    if (GetVariable("_endoncancel", kDefaultMarker).AsText() == "1") StopStatement();
  }
}

// INPUT prompt "," variable
void TBasicInterpreter::DoInput() {
  if (!running_) return;
  std::string prompt = ReadArgument();
  if (!running_) return;
  if (TokenText() != ",") {
    RaiseError("Syntax Error");
    return;
  }
  NextToken();
  std::string name = TokenText();
  if (syntaxCheck_) return;
  std::string value = GetVariable(name, kDefaultMarker).AsText();
  if (dialogs_ && dialogs_->ShowInput(prompt, value)) {
    lastDialogResult_ = 1;
    SetVariable(name, TScriptValue(Trim(value)));
  } else {
    lastDialogResult_ = 0;
    if (GetVariable("_endoncancel", kDefaultMarker).AsText() == "1") Halt();
  }
}

// IF condition [THEN] ... [ELSE ...] ENDIF
void TBasicInterpreter::DoIf() {
  bool holds = ReadCondition(tc::Then, "~");
  if (!running_) return;
  bool endedAtThen = tokCode_ == tc::Then;
  if (!holds && !syntaxCheck_) {
    SkipTokens(tc::If, tc::Else, -1, tc::EndIf);
    return;
  }
  if (endedAtThen) NextToken();
}

// FOR name "=" start TO end ... ENDFOR (step 1)
void TBasicInterpreter::DoFor() {
  NextToken();
  std::string name = TokenText();
  if (!ValidVariableName(name) || tokKind_ == TTokenKind::String) {
    RaiseError("Syntax Error");
    return;
  }
  NextToken();
  if (!IsDelim(*this, '=')) {
    RaiseError("Missing \"=\"");
    return;
  }
  int64_t start = 0, limit = 0;
  try {
    start = EvalExpression().AsInt32();
  } catch (const std::exception&) {
    RaiseError("Invalid From Value");
    return;
  }
  if (!running_) return;
  NextToken();
  if (tokCode_ != tc::To) {
    RaiseError("Missing TO");
    return;
  }
  try {
    limit = EvalExpression().AsInt32();
  } catch (const std::exception&) {
    RaiseError("Invalid To Value");
    return;
  }
  if (!running_ || syntaxCheck_) return;
  if (limit < start) {
    SkipTokens(tc::For, -1, -1, tc::EndFor);
    return;
  }
  TStackItem frame{name, limit, lineIndex_, AsciiLowerCase(name), {}};
  SetVariableCached(frame.name, frame.lowerName, frame.cache,
                    TScriptValue::TextWithNumber(std::to_string(start), static_cast<double>(start)));
  forStack_.push_back(std::move(frame));
}

void TBasicInterpreter::DoEndFor() {
  if (syntaxCheck_) return;
  if (forStack_.size() == forBase_) {
    RaiseError("ENDFOR/EXITFOR without FOR");
    return;
  }
  if (!StepForCounter()) StepFor();
}

void TBasicInterpreter::StepFor() {
  TStackItem& frame = forStack_.back();
  // Read as GetVariableCached reads it (the value looked at where it is);
  // stored in place when it is an ordinary variable.
  const bool watched = Watches(frame.cache, frame.lowerName);
  TScriptValue* slot = watched ? nullptr : StoredSlotCached(frame.name, frame.lowerName, frame.cache);
  TScriptValue read("0");
  const TScriptValue* value = &read;
  if (!watched || !VariableEvent(frame.name, false, read, false)) {
    if (const TScriptValue* stored = FindVariableCached(frame.lowerName, frame.cache)) value = stored;
  }
  int64_t n;
  if (!value->QuickWhole(n)) n = value->AsInteger();
  DropLineRest();
  if (frame.limit < n + 1) {
    forStack_.pop_back();
    return;
  }
  if (slot) {
    slot->AssignWholeNumberText(n + 1);
  } else {
    // Counted up in a copy: the counter's digits are then reused.
    TScriptValue next = *value;
    next.AssignWholeNumberText(n + 1);
    SetVariableCached(frame.name, frame.lowerName, frame.cache, std::move(next));
  }
  lineIndex_ = frame.line;
}

// WHILE condition ... ENDWHILE
void TBasicInterpreter::DoWhile() {
  int whileLine = lineIndex_ - 1;
  bool holds = ReadCondition(tc::EndOfLine, {});
  if (!running_ || syntaxCheck_) return;
  if (holds) {
    whileStack_.push_back(whileLine);
  } else {
    SkipTokens(tc::While, -1, -1, tc::EndWhile);
  }
}

void TBasicInterpreter::DoEndWhile() {
  if (syntaxCheck_) return;
  if (!JumpBack(whileStack_, whileBase_)) RaiseError("ENDWHILE without WHILE");
}

void TBasicInterpreter::DoExitLoop(bool isFor) {
  NextToken();
  if (syntaxCheck_) return;
  const char* message = isFor ? "ENDFOR/EXITFOR without FOR" : "ENDWHILE/EXITWHILE without WHILE";
  if (isFor ? forStack_.size() == forBase_ : whileStack_.size() == whileBase_) {
    RaiseError(message);
    return;
  }
  if (isFor) {
    forStack_.pop_back();
    SkipTokens(tc::For, -1, -1, tc::EndFor);
  } else {
    whileStack_.pop_back();
    SkipTokens(tc::While, -1, -1, tc::EndWhile);
  }
  if (tokKind_ == TTokenKind::EndOfScript) {
    RaiseError(message);
    return;
  }
  DropLineRest();
}

// GOTO label / GOSUB label
void TBasicInterpreter::DoGoto(bool isGosub) {
  NextToken();
  std::string name = TokenText();
  auto it = prog_->labels.find(AsciiLowerCase(name));
  if (it == prog_->labels.end()) {
    RaiseError(isGosub ? "GOSUB Error" : "Label not found " + name);
    return;
  }
  if (syntaxCheck_) {
    if (!isGosub) DropLineRest();
    return;
  }
  if (isGosub) {
    if (GosubStackFull()) {
      RaiseError(kGosubLevelReached);
      return;
    }
    gosubStack_.push_back(lineIndex_);
  }
  lineIndex_ = it->second;
  DropLineRest();
}

void TBasicInterpreter::DoReturn() {
  if (syntaxCheck_) return;
  if (!JumpBack(gosubStack_, gosubBase_)) RaiseError("RETURN without GOSUB");
}

void TBasicInterpreter::DoCaseOf() {
  NextToken();
  if (!AtLineEnd(*this)) {
    RaiseError("Syntax Error");
    return;
  }
  caseStack_.push_back(0);
}

// CASE condition [":"] / OTHERWISE
void TBasicInterpreter::DoCase(bool otherwise) {
  if (caseStack_.size() == caseBase_) {
    RaiseError("Syntax Error");
    return;
  }
  if (caseStack_.back() != 0) {
    SkipTokens(tc::CaseOf, -1, -1, tc::EndCase);
    PutBack();
    return;
  }
  if (otherwise) return;
  bool holds = ReadCondition(tc::EndOfLine, ":");
  // A syntax check goes on into every body.
  if (!running_ || syntaxCheck_) return;
  if (holds) {
    caseStack_.back() = 1;
    return;
  }
  SkipTokens(tc::CaseOf, tc::Case, tc::Otherwise, tc::EndCase);
  PutBack();
}

void TBasicInterpreter::DoHostFunctionStatement() {
  std::string name = AsciiLowerCase(TokenText());
  NextToken();
  if (!IsDelim(*this, '(')) {
    RaiseError("Unbalanced \"(\" or \")\"");
    return;
  }
  TScriptValue result;
  DoFunction(name, result);
  NextToken();
  NextToken();
}

// Reads forward to the end code (or a stop code) on the starting level.
void TBasicInterpreter::SkipTokens(int nestCode, int stopCode1, int stopCode2, int endCode) {
  TLineEventPause pause(onLineActive_);
  int level = 0;
  while (true) {
    NextToken();
    if (tokKind_ == TTokenKind::EndOfScript) return;
    if (tokKind_ != TTokenKind::Keyword && tokKind_ != TTokenKind::Function) continue;
    int code = tokCode_;
    if (code == tc::HostBlock) {
      SkipBlock(AsciiLowerCase(TokenText()));
      continue;
    }
    if (code == nestCode) {
      ++level;
    } else if (code == endCode) {
      if (level == 0) return;
      --level;
    } else if (level == 0 && (code == stopCode1 || code == stopCode2)) {
      return;
    }
  }
}

// Takes a SUB/FUNC header's parameter text apart at "," outside double
// quotes: a name, or a name, "=" and a default (true 1, false 0, else the
// text between its first two double quotes); no default means "0".
void TBasicInterpreter::ParseParameters(TUserFunction& def) {
  std::vector<std::string> parts;
  std::string part;
  bool quoted = false;
  for (char c : def.paramText) {
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted) {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!Trim(part).empty() || !parts.empty()) parts.push_back(part);
  def.params.clear();
  for (const auto& p : parts) {
    TUserFunction::TParam param;
    size_t eq = p.find('=');
    param.name = Trim(eq == std::string::npos ? p : p.substr(0, eq));
    if (!param.name.empty() && param.name[0] == '&') param.name = Trim(param.name.substr(1));
    std::string value = eq == std::string::npos ? std::string("0") : Trim(p.substr(eq + 1));
    if (eq != std::string::npos) {
      if (AsciiLowerCase(value) == "true") {
        value = "1";
      } else if (AsciiLowerCase(value) == "false") {
        value = "0";
      } else if (size_t q1 = value.find('"'); q1 != std::string::npos) {
        size_t q2 = value.find('"', q1 + 1);
        value = value.substr(q1 + 1, q2 == std::string::npos ? std::string::npos : q2 - q1 - 1);
      }
    }
    param.defaultValue = value;
    param.lower = AsciiLowerCase(param.name);
    def.params.push_back(std::move(param));
  }
  def.distinctNames = true;
  for (size_t i = 0; i < def.params.size() && def.distinctNames; ++i) {
    def.distinctNames = !def.params[i].name.empty();
    for (size_t j = 0; j < i && def.distinctNames; ++j) {
      def.distinctNames = def.params[j].lower != def.params[i].lower;
    }
  }
  def.paramsParsed = true;
}

void TBasicInterpreter::StopStatement() {
  if (frameDepth_ == 0) {
    Stop();
    return;
  }
  if (!running_) return;
  running_ = false;
  tokCode_ = tc::EndOfScript;
  tokKind_ = TTokenKind::EndOfScript;
}

void TBasicInterpreter::BindParameter(TVariableList& frameLocals, TUserFunction::TParam& param, TScriptValue value) {
  TVarCache& cache = param.cache;
  if (cache.plain < 0) {
    cache.plain = !(param.lower.find('[') != std::string::npos ||
                    param.lower.compare(0, globalPrefix_.size(), globalPrefix_) == 0);
  }
  if (cache.plain == 1 && !Watches(cache, param.lower)) {
    if (cache.globalStamp != globals_->Stamp()) {
      cache.globalIndex = globals_->IndexOfLower(param.lower);
      cache.globalStamp = globals_->Stamp();
    }
    // No global of that name: the value lands in the body's locals, as
    // SetVariableCached would store it there.
    if (cache.globalIndex < 0) {
      if (cache.localStamp != frameLocals.Stamp()) {
        cache.localIndex = frameLocals.IndexOfLower(param.lower);
        cache.localStamp = frameLocals.Stamp();
      }
      if (cache.localIndex < 0) {
        TVariable& var = frameLocals.Append(param.name);
        var.varType = value.VarType();
        var.value = std::move(value);
        var.isConstant = false;
      } else if (!frameLocals.Item(cache.localIndex).isConstant) {
        frameLocals.Item(cache.localIndex).value = std::move(value);
      }
      return;
    }
  }
  std::shared_ptr<TVariableList> own(std::shared_ptr<TVariableList>(), &frameLocals);
  std::swap(locals_, own);
  bool borrowed = localsBorrowed_;
  localsBorrowed_ = false;
  struct Restore {
    TBasicInterpreter& e;
    std::shared_ptr<TVariableList>& own;
    bool borrowed;
    ~Restore() {
      std::swap(e.locals_, own);
      e.localsBorrowed_ = borrowed;
    }
  } restore{*this, own, borrowed};
  SetVariableCached(param.name, param.lower, param.cache, std::move(value));
}

// Everything of the calling code that a body runs without, kept while the
// body runs and put back when it ends, however it ends.
struct TBasicInterpreter::TCallerState {
  std::string lastError;  // first: the only copy that can fail, before anything is moved
  std::string frameFile;
  std::shared_ptr<TVariableList> locals;
  bool localsBorrowed, errorSeen, noErrorMode, onLineActive, tokFromCur;
  int outputMode, lastDialogResult, lineIndex, exprDepth, baseLine, tokUserIndex, tokExtraLines;
  size_t forBase, whileBase, caseBase, gosubBase, pos, tokPos;
  TTokenKind tokKind;
  uint8_t tokCode;
  const std::string* tokText;
  const TRawToken* tokRaw;
  const TLineTokens* cur;
};

// A body starts as a child engine's run would: locals of its own, empty
// control stacks, the settings of the caller, no dialog answer yet.
void TBasicInterpreter::RunFrame(int startLine, const std::shared_ptr<TVariableList>& frameLocals,
                                 const std::string& file, int baseLine, TScriptValue& result, TFrameStart start,
                                 const std::string& failure) {
  TCallerState saved{lastError_.empty() ? std::string() : lastError_, {}, std::move(locals_), localsBorrowed_,
                     errorSeen_, noErrorMode_, onLineActive_, tokFromCur_, outputMode_, lastDialogResult_,
                     lineIndex_, exprDepth_, baseLine_, tokUserIndex_, tokExtraLines_, forBase_, whileBase_,
                     caseBase_, gosubBase_, pos_, tokPos_, tokKind_, tokCode_, tokText_, tokRaw_, cur_};
  struct Restore {
    TBasicInterpreter& e;
    TCallerState& s;
    ~Restore() {
      // Most bodies leave no frame behind: no call then.
      if (e.forStack_.size() > e.forBase_) e.forStack_.resize(e.forBase_);
      if (e.whileStack_.size() > e.whileBase_) e.whileStack_.resize(e.whileBase_);
      if (e.caseStack_.size() > e.caseBase_) e.caseStack_.resize(e.caseBase_);
      if (e.gosubStack_.size() > e.gosubBase_) e.gosubStack_.resize(e.gosubBase_);
      --e.frameDepth_;
      e.locals_ = std::move(s.locals);
      e.localsBorrowed_ = s.localsBorrowed;
      // An error seen in the body counts for the run.
      e.errorSeen_ = s.errorSeen || e.errorSeen_;
      e.noErrorMode_ = s.noErrorMode;
      e.onLineActive_ = s.onLineActive;
      e.outputMode_ = s.outputMode;
      e.lastDialogResult_ = s.lastDialogResult;
      e.lineIndex_ = s.lineIndex;
      e.exprDepth_ = s.exprDepth;
      e.baseLine_ = s.baseLine;
      // Both are empty in most calls: nothing to move then.
      if (!e.lastError_.empty() || !s.lastError.empty()) e.lastError_ = std::move(s.lastError);
      if (!e.frameFile_.empty() || !s.frameFile.empty()) e.frameFile_ = std::move(s.frameFile);
      e.forBase_ = s.forBase;
      e.whileBase_ = s.whileBase;
      e.caseBase_ = s.caseBase;
      e.gosubBase_ = s.gosubBase;
      e.cur_ = s.cur;
      e.pos_ = s.pos;
      e.tokPos_ = s.tokPos;
      e.tokFromCur_ = s.tokFromCur;
      e.tokUserIndex_ = s.tokUserIndex;
      e.tokExtraLines_ = s.tokExtraLines;
      e.tokText_ = s.tokText;
      e.tokRaw_ = s.tokRaw;
      // Halt and Stop end the callers too, as they do up an engine chain.
      e.running_ = !e.chainStopped_;
      e.tokKind_ = e.chainStopped_ ? TTokenKind::EndOfScript : s.tokKind;
      e.tokCode_ = e.chainStopped_ ? tc::EndOfScript : s.tokCode;
    }
  } restore{*this, saved};
  ++frameDepth_;
  locals_ = frameLocals;
  localsBorrowed_ = false;
  errorSeen_ = false;
  lastDialogResult_ = 1;
  exprDepth_ = 0;
  baseLine_ = baseLine;
  // Files are empty unless debugging.
  if (!frameFile_.empty()) {
    saved.frameFile = std::move(frameFile_);
    frameFile_.clear();
  }
  if (!file.empty()) frameFile_ = file;
  forBase_ = forStack_.size();
  whileBase_ = whileStack_.size();
  caseBase_ = caseStack_.size();
  gosubBase_ = gosubStack_.size();
  running_ = true;
  lineIndex_ = startLine;
  DropLineRest();
  tokKind_ = TTokenKind::None;
  tokCode_ = 0;
  tokRaw_ = nullptr;
  if (start == TFrameStart::First) {
    StoreRunVariables();
    onLineActive_ = static_cast<bool>(OnLine);
  } else {
    // A body runs directly only while no line event was set at its start.
    onLineActive_ = false;
  }
  if (start == TFrameStart::Failed) {
    // The statement loop goes on as after any failed statement.
    lineIndex_ = startLine + 1;
    const TLineTokens& line = *prog_->tokenCache[startLine];
    PlaceDirectFailure(line, line.direct.endPos);
    if (chainStopped_)
      running_ = false;
    else if (!noErrorMode_)
      RaiseError(failure);
    else
      Execute();
  } else {
    if (start == TFrameStart::Delivered) {
      lineIndex_ = startLine + 1;
      DeliverLineStart(*prog_->tokenCache[startLine]);
    }
    Execute(start == TFrameStart::Delivered);
  }
  running_ = false;
  ReadResult(result);
}

void TBasicInterpreter::ReadResult(TScriptValue& result) {
  static const std::string kResult = "result";
  result = GetVariableCached(kResult, kResult, resultCache_);
}

bool TBasicInterpreter::DirectBody(TUserFunction& def) {
  const uint32_t generation = prog_->generation;
  // Lines are cut as they are first read: a body not read yet is looked at
  // again on its next call.
  const auto& cache = prog_->tokenCache;
  if (cache.size() != prog_->lines.size()) return false;
  def.bodyEnd = -1;
  def.expression.reset();
  const TLineTokens* only = nullptr;  // the body's one line, if so
  int lines = 0;
  for (size_t index = static_cast<size_t>(def.startLine); index < cache.size(); ++index) {
    const TLineTokens* line = cache[index].get();
    if (!line) return false;
    if (line->direct.gen != generation) CompileFastLine(*line);
    const TDirectForm& form = line->direct;
    if (form.passOver) continue;
    if (form.closer == tc::EndSub) {
      def.bodyEnd = static_cast<int>(index);
      break;
    }
    // Assignments only: no calls, no control lines.
    if (!form.usable || form.callSub >= 0 || line->tokens[0].kind != TTokenKind::Variable) break;
    only = line;
    ++lines;
  }
  def.bodyGen = generation;
  if (def.bodyEnd >= 0 && lines == 1) MakeBodyExpression(def, *only);
  return def.bodyEnd >= 0;
}

void TBasicInterpreter::RunDirectBody(TUserFunction& def, std::shared_ptr<TVariableList>& frameLocals,
                                      TScriptValue& result, bool runVariablesStored) {
  TFrameStart rest = TFrameStart::First;  // First: the body has ended here
  size_t restLine = 0;
  std::string failure;
  {
    // The part of a frame that direct lines and the messages between them
    // can see; put back as the frame's end would. The frame's list is lent
    // to locals_ (what is there at the end goes back: a host may have put
    // its own list in).
    struct Light {
      TBasicInterpreter& e;
      std::shared_ptr<TVariableList>& frameLocals;
      std::shared_ptr<TVariableList> callerLocals;
      int callerLine, lastDialogResult;
      bool localsBorrowed, errorSeen;
      ~Light() {
        --e.prog_->subDepth;
        --e.frameDepth_;
        frameLocals = std::move(e.locals_);
        e.locals_ = std::move(callerLocals);
        e.localsBorrowed_ = localsBorrowed;
        e.errorSeen_ = errorSeen || e.errorSeen_;
        e.lastDialogResult_ = lastDialogResult;
        e.lineIndex_ = callerLine;
        // The rest of the reader state is still that after the call's
        // line: the body's turns set only the kind and code.
        e.running_ = !e.chainStopped_;
        e.tokKind_ = e.chainStopped_ ? TTokenKind::EndOfScript : TTokenKind::EndOfLine;
        e.tokCode_ = e.chainStopped_ ? tc::EndOfScript : tc::EndOfLine;
      }
    } light{*this, frameLocals, std::move(locals_), lineIndex_, lastDialogResult_, localsBorrowed_,
            errorSeen_};
    ++prog_->subDepth;
    ++frameDepth_;
    locals_ = std::move(frameLocals);
    localsBorrowed_ = false;
    errorSeen_ = false;
    lastDialogResult_ = 1;
    if (!runVariablesStored) {
      StoreRunVariables();
      // Just the parameters and `_endoncancel`: the next call may refill
      // a kept list (see TryRefilledCall).
      if (def.distinctNames && locals_->Count() == static_cast<int>(def.params.size()) + 1 && !CallWatched(def) &&
          EndOnCancelLocal()) {
        def.frameStamp = locals_->Stamp();
      }
    }
    // The turns RunDirectLines makes over these lines.
    const auto& cache = prog_->tokenCache;
    const uint32_t generation = prog_->generation;
    for (size_t index = static_cast<size_t>(def.startLine);; ++index) {
      if (syntaxCheck_ || prog_->generation != generation) {
        rest = TFrameStart::Resume;
        restLine = index;
        break;
      }
      const TLineTokens& line = *cache[index];
      if (line.direct.passOver) continue;
      const TRawToken& first = line.tokens[0];
      lineIndex_ = static_cast<int>(index) + 1;
      tokKind_ = first.kind;
      tokCode_ = first.code;
      ProcessMessages();
      if (!running_ || static_cast<int>(index) == def.bodyEnd) break;
      // The reader state is left to the end of the call (or to RunFrame,
      // which delivers a line that needs the reader).
      restLine = index;
      if (!FastNestingFits(line.direct)) {
        rest = TFrameStart::Delivered;
        break;
      }
      try {
        FastAssign(line);
      } catch (const std::exception& e) {
        rest = TFrameStart::Failed;
        failure = e.what();
        break;
      }
    }
    if (rest == TFrameStart::First) ReadResult(result);
  }
  if (rest == TFrameStart::First) return;
  ++prog_->subDepth;
  struct DepthGuard {
    int& depth;
    ~DepthGuard() { --depth; }
  } guard{prog_->subDepth};
  RunFrame(static_cast<int>(restLine), frameLocals, std::string(), 0, result, rest, failure);
}

// Runs SUB/FUNC `index`: binds the arguments, runs the body in a call
// frame, writes "&" arguments back and answers the body's `result`.
void TBasicInterpreter::CallUserFunction(int index, TScriptValue& result) {
  // A call line the direct paths hand over, the reader at the name (they
  // checked the index and the depth).
  const TLineTokens* pending = pendingCall_;
  pendingCall_ = nullptr;
  if (pending && pending->direct.callSub == index && cur_ == pending && tokFromCur_ && tokPos_ + 1 == pos_ &&
      tokRaw_ == &pending->tokens[pending->direct.callStatement ? 0 : 2] && MakePendingCall(*pending, result)) {
    callMade_ = true;
    return;
  }
  result = TScriptValue("0");
  if (index < 0 || index >= static_cast<int>(prog_->subs.size())) {
    RaiseError("User-Defined Subroutine Not Found!");
    return;
  }
  if (prog_->subDepth >= kMaxSubDepth) {
    RaiseError("Maximum Recursive Level of 20 has been Reached");
    return;
  }
  TUserFunction& def = prog_->subs[index];
  NextToken();
  if (!IsDelim(*this, '(')) {
    RaiseError("Unbalanced \"(\" or \")\"");
    return;
  }
  if (!def.paramsParsed) ParseParameters(def);
  TFrameLocals frame{*this, TakeFrameLocals()};
  std::vector<std::pair<size_t, std::string>> references;
  for (size_t i = 0; i < def.params.size(); ++i) {
    TUserFunction::TParam& param = def.params[i];
    std::string reference;
    std::string value = ReadReferenceArgument(param.defaultValue, reference);
    if (!reference.empty()) references.emplace_back(i, std::move(reference));
    if (!param.name.empty()) BindParameter(*frame.list, param, TScriptValue(std::move(value)));
  }
  if (!syntaxCheck_ && running_) InvokeFrame(def, frame.list, references, result);
  NextToken();
  NextToken();
}

void TBasicInterpreter::InvokeFrame(TUserFunction& def, const std::shared_ptr<TVariableList>& frameLocals,
                                  const std::vector<std::pair<size_t, std::string>>& references,
                                  TScriptValue& result) {
  ++prog_->subDepth;
  struct DepthGuard {
    int& depth;
    ~DepthGuard() { --depth; }
  } guard{prog_->subDepth};
  bool debugging = OnIncludeSwitch && onLineActive_;
  std::string file;
  int base = 0;
  if (debugging) {
    const TProgramData::IncludeEntry* entry = nullptr;
    for (const auto& e : prog_->includeMap) {
      if (e.firstLine < def.startLine) entry = &e;
    }
    file = entry ? entry->fileName : ModuleFile();
    base = entry ? entry->firstLine : 0;
    OnIncludeSwitch(*this, file, false, base, lineIndex_);
  }
  RunFrame(def.startLine, frameLocals, file, base, result);
  if (debugging) OnIncludeSwitch(*this, ModuleFile(), true, baseLine_, lineIndex_);
  if (running_ && !references.empty()) {
    std::shared_ptr<TVariableList> list = frameLocals;  // swapped in for the write-back
    for (const auto& [i, reference] : references) {
      TUserFunction::TParam& param = def.params[i];
      std::swap(locals_, list);
      TScriptValue value;
      try {
        value = GetVariable(param.name, kDefaultMarker);
      } catch (...) {
        std::swap(locals_, list);
        throw;
      }
      std::swap(locals_, list);
      SetVariable(reference, value);
    }
  }
}

}  // namespace plenor
