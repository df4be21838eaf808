// Built-in words for folders and files, and the open text files of scripts.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "foundation/app_strings.h"
#include "platform/paths/paths.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"
#include "script/script_builtins.h"
#include "script/script_file_system.h"
#include "script/script_tokens.h"

namespace plenor {

namespace fs = std::filesystem;

// --- open text files

TFileSystem::TFileSystem(const std::string& fileName, int mode) : name_(fileName) {
  // Mode 1 reads, 2 truncates or creates, and any other value appends, so callers must check the
  // mode first, as fopen does. Binary mode leaves line ends to ReadLine and WriteLine.
  const char* how = mode == 1 ? "rb" : (mode == 2 ? "wb" : "ab");
  file_ = std::fopen(FsPath(fileName).c_str(), how);
  // Throwing here means no object ever exists with a null file_, so the other methods use it
  // unchecked. FnFOpen turns this exception into the result 0.
  if (!file_) throw EScriptError("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
}

// openFiles owns each object through a unique_ptr, so erasing its entry in RemoveFile is what
// closes the file.
TFileSystem::~TFileSystem() {
  if (file_) std::fclose(file_);
}

// LF, CR LF and a lone CR each end a line, and the break is not stored. False comes only when
// nothing at all was left to read: a last line without a break still answers true, and an empty
// line answers true with empty text.
bool TFileSystem::ReadLine(std::string& line) {
  line.clear();
  int c = std::fgetc(file_);
  if (c == EOF) return false;
  while (c != EOF) {
    if (c == '\n') break;
    if (c == '\r') {
      // Looks one character past the CR. An LF belongs to the same break and is swallowed;
      // anything else starts the next line and goes back to the stream.
      int next = std::fgetc(file_);
      if (next != '\n' && next != EOF) std::ungetc(next, file_);
      break;
    }
    line += static_cast<char>(c);
    c = std::fgetc(file_);
  }
  return true;
}

// The C library's end flag is set only after a read has failed, so this reads one character ahead
// and puts it back. That way the end is known before the next ReadLine.
bool TFileSystem::Eof() {
  int c = std::fgetc(file_);
  if (c == EOF) return true;
  std::ungetc(c, file_);
  return false;
}

void TFileSystem::WriteLine(std::string_view text) {
  // Flushing on each line makes a write error such as a full disk show up in this call; the
  // destructor ignores what fclose answers.
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fputs("\r\n", file_) == EOF ||
      std::fflush(file_) != 0) {
    throw EScriptError("Cannot write to file \"" + name_ + "\"");
  }
}

int TBasicInterpreter::NewHandleNumber() {
  auto& files = prog_->openFiles;
  // The limit equals the number of possible handles, 1 to 10000. With 9999 files open one number
  // is still free and the loop below can find it; with 10000 it would never end.
  if (files.size() >= 10000) throw EScriptError("Too many open files");
  static std::mt19937 generator(std::random_device{}());
  std::uniform_int_distribution<int> dist(1, 10000);
  while (true) {
    // The number is not reserved here. It counts as taken only once AddFile has stored it, so the
    // two calls belong together.
    int n = dist(generator);
    if (!FindFile(n)) return n;
  }
}

// The list keeps ownership; the pointer is good until RemoveFile erases that handle. Null means
// that no open file has this number.
TFileSystem* TBasicInterpreter::FindFile(int handle) {
  for (auto& [h, f] : prog_->openFiles) {
    if (h == handle) return f.get();
  }
  return nullptr;
}

// Takes over the file without looking for a duplicate handle. Use a number fresh from
// NewHandleNumber, since FindFile and RemoveFile stop at the first match.
void TBasicInterpreter::AddFile(int handle, std::unique_ptr<TFileSystem> file) {
  prog_->openFiles.emplace_back(handle, std::move(file));
}

bool TBasicInterpreter::RemoveFile(int handle) {
  auto& files = prog_->openFiles;
  for (auto it = files.begin(); it != files.end(); ++it) {
    if (it->first == handle) {
      // Erasing invalidates the iterator, so the loop must be left at once.
      files.erase(it);
      return true;
    }
  }
  return false;
}

namespace {

std::string Disk(const std::string& name) { return NormalizeWindowsPath(Trim(name)); }

// Turns a script's handle text into its open file, or throws. The reference is valid only until
// the file is closed.
TFileSystem& HandleFile(TBasicInterpreter& e, const std::string& handle) {
  int64_t h = 0;
  TFileSystem* f = nullptr;
  // The range is checked before narrowing to int; otherwise 4294967297 would wrap to 1 and reach
  // another file. It also rejects 0, the result of a failed fopen.
  if (TryStrToInt64(Trim(handle), h) && h >= 1 && h <= 10000) f = e.FindFile(static_cast<int>(h));
  if (!f) throw EScriptError("Unknown File Handle");
  return *f;
}

std::string TempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return IncludeTrailingPathDelimiter(tmp && *tmp ? tmp : "/tmp");
}

std::string ScriptFolder(TBasicInterpreter& e) {
  // Asks the top-level engine, so a child engine gets the folder of the outermost script.
  const std::string& file = e.TopLevel().ScriptFileName();
  if (file.empty()) return {};
  std::string path = ExtractFilePath(NormalizeWindowsPath(file));
  // A script name without a folder part is taken as lying in the current folder, so the answer
  // then follows chdir.
  if (path.empty()) {
    std::error_code ec;
    path = AnsiFileName(fs::current_path(ec));
  }
  return IncludeTrailingPathDelimiter(path);
}

// chdir(folder): 1 or 0
void FnChDir(TBasicInterpreter& e, TScriptValue& r) {
  r = TScriptValue(1);
  std::string folder = e.ReadArgument();
  // The arguments are read before this test because reading them moves the token position.
  // Returning earlier would leave CallBuiltin inside the argument list when it steps past the ")".
  if (e.SyntaxCheck()) return;
  std::error_code ec;
  // The current folder belongs to the whole process, so this changes how relative names resolve
  // for every engine and thread, not just this script.
  fs::current_path(FsPath(Disk(folder)), ec);
  r = TScriptValue(ec ? 0 : 1);
}

// curdir(): the current folder
void FnCurDir(TBasicInterpreter& e, TScriptValue& r) {
  r = TScriptValue("");
  if (e.SyntaxCheck()) return;
  std::error_code ec;
  r = TScriptValue(AnsiFileName(fs::current_path(ec)));
}

// mkdir(folder [, mode]): mode 1 makes the whole path
void FnMkDir(TBasicInterpreter& e, TScriptValue& r) {
  r = TScriptValue(0);
  std::string folder = e.ReadArgument();
  std::string mode = e.ReadOptionalArgument("0");
  if (e.SyntaxCheck()) return;
  std::string disk = Disk(folder);
  bool ok;
  if (ArgInteger(mode) == 1) {
    ok = ForceDirectories(disk);
  } else {
    std::error_code ec;
    // create_directory answers false without an error when the folder is already there, so mode 0
    // gives 0 for an existing folder as well as for a missing parent.
    ok = fs::create_directory(FsPath(ExcludeTrailingPathDelimiter(disk)), ec) && !ec;
  }
  r = TScriptValue(ok ? 1 : 0);
}

// rmdir(folder): removes an empty folder; failure is an error
void FnRmDir(TBasicInterpreter& e, TScriptValue& r) {
  r = TScriptValue(false);
  std::string folder = e.ReadArgument();
  if (e.SyntaxCheck()) return;
  std::string disk = ExcludeTrailingPathDelimiter(Disk(folder));
  if (::rmdir(FsPath(disk).c_str()) != 0) {
    throw EScriptError("Cannot remove folder \"" + Trim(folder) + "\". " + std::strerror(errno));
  }
  r = TScriptValue(true);
}

// scriptdir(): folder of the running script file
void FnScriptDir(TBasicInterpreter& e, TScriptValue& r) {
  r = TScriptValue("");
  if (e.SyntaxCheck()) return;
  r = TScriptValue(ScriptFolder(e));
}

// homedir(): the program folder
void FnHomeDir(TBasicInterpreter& e, TScriptValue& r) {
  r = TScriptValue("");
  if (e.SyntaxCheck()) return;
  r = TScriptValue(ProgramFolder());
}

// tempdir(): the user's temporary folder
void FnTempDir(TBasicInterpreter& e, TScriptValue& r) {
  r = TScriptValue("");
  if (e.SyntaxCheck()) return;
  r = TScriptValue(TempFolder());
}

// sysdir(kind): "script", "home" or "temp"
void FnSysDir(TBasicInterpreter& e, TScriptValue& r) {
  r = TScriptValue("");
  std::string kind = AnsiLowerCase(Trim(e.ReadArgument()));
  if (e.SyntaxCheck()) return;
  // An unknown kind is no error; the result stays empty text.
  if (kind == "script") r = TScriptValue(ScriptFolder(e));
  else if (kind == "home") r = TScriptValue(ProgramFolder());
  else if (kind == "temp") r = TScriptValue(TempFolder());
}

// direxists(name): 1 or 0
void FnDirExists(TBasicInterpreter& e, TScriptValue& r) {
  r = TScriptValue(0);
  std::string name = e.ReadArgument();
  if (e.SyntaxCheck()) return;
  r = TScriptValue(DirectoryExists(Disk(name)) ? 1 : 0);
}

// fileexists(name): 1 or 0
void FnFileExists(TBasicInterpreter& e, TScriptValue& r) {
  r = TScriptValue(0);
  std::string name = e.ReadArgument();
  if (e.SyntaxCheck()) return;
  r = TScriptValue(FileExists(Disk(name)) ? 1 : 0);
}

// filedelete(file): 1 when deleted
void FnFileDelete(TBasicInterpreter& e, TScriptValue& r) {
  r = TScriptValue(0);
  std::string name = e.ReadArgument();
  if (e.SyntaxCheck()) return;
  std::string disk = Disk(name);
  // On POSIX, unlink removes only the name: a handle that still has the file open can go on using
  // it until fclose.
  r = TScriptValue(FileExists(disk) && ::unlink(FsPath(disk).c_str()) == 0 ? 1 : 0);
}

// fopen(file, mode): 1 read, 2 write, 3 append; the handle or 0
void FnFOpen(TBasicInterpreter& e, TScriptValue& r) {
  r = TScriptValue(0);
  std::string name = e.ReadArgument();
  std::string mode = e.ReadArgument();
  if (e.SyntaxCheck()) return;
  int64_t m = ArgInteger(mode);
  // Needed before the constructor, which would take any number other than 1 or 2 as append.
  if (m < 1 || m > 3) {
    e.RaiseError("Invalid Open Mode");
    return;
  }
  std::unique_ptr<TFileSystem> file;
  try {
    file = std::make_unique<TFileSystem>(Disk(name), static_cast<int>(m));
  } catch (const EScriptError&) {
    // A file that cannot be opened is an ordinary result, 0, which the script can test. Too many
    // open files is thrown outside this block and stays an error.
    return;
  }
  // The number is drawn only after the open succeeded. If this throws, the unique_ptr still closes
  // the file.
  int handle = e.NewHandleNumber();
  e.AddFile(handle, std::move(file));
  r = TScriptValue(handle);
}

// fgets(handle [, delimiter]): a line, or the text up to the delimiter
void FnFGets(TBasicInterpreter& e, TScriptValue& r) {
  r = TScriptValue("");
  std::string handle = e.ReadArgument();
  std::string delimiter = e.ReadOptionalArgument("");
  if (e.SyntaxCheck()) return;
  TFileSystem& f = HandleFile(e, handle);
  std::string line;
  if (delimiter.empty()) {
    // At the end of the file this gives empty text, just as an empty line does; a script tells
    // them apart with feof.
    f.ReadLine(line);
    r = TScriptValue(line);
    return;
  }
  std::string out = std::move(f.pending);
  // A moved-from string has no defined content, so it is cleared explicitly; otherwise old text
  // could be returned again.
  f.pending.clear();
  while (f.ReadLine(line)) {
    size_t at = line.find(delimiter);
    if (at != std::string::npos) {
      out += line.substr(0, at) + "\r\n";
      // The part behind the delimiter is kept for the next call with a delimiter. For the line
      // "ab;cd" and ";" this call ends with "ab" and CR LF, and the next one begins with "cd" and
      // CR LF.
      f.pending = line.substr(at + delimiter.size()) + "\r\n";
      break;
    }
    // Lines without the delimiter are collected whole, so if it never comes the result is the rest
    // of the file.
    out += line + "\r\n";
  }
  r = TScriptValue(out);
}

// fputs(handle, text): writes the text and a line break
void FnFPuts(TBasicInterpreter& e, TScriptValue& r) {
  r = TScriptValue(0);
  std::string handle = e.ReadArgument();
  std::string text = e.ReadArgument();
  if (e.SyntaxCheck()) return;
  HandleFile(e, handle).WriteLine(text);
}

// feof(handle): 1 at the end of the file
void FnFEof(TBasicInterpreter& e, TScriptValue& r) {
  r = TScriptValue(0);
  std::string handle = e.ReadArgument();
  if (e.SyntaxCheck()) return;
  r = TScriptValue(HandleFile(e, handle).Eof() ? 1 : 0);
}

// fclose(handle)
void FnFClose(TBasicInterpreter& e, TScriptValue& r) {
  r = TScriptValue(0);
  std::string handle = e.ReadArgument();
  if (e.SyntaxCheck()) return;
  // Called only for its check: it throws for a handle that is not open, so the conversion and cast
  // below see a number from 1 to 10000.
  HandleFile(e, handle);
  e.RemoveFile(static_cast<int>(StrToInt64(Trim(handle))));
}

// filecopy(source, target [, overwrite]): 1 or 0
void FnFileCopy(TBasicInterpreter& e, TScriptValue& r) {
  r = TScriptValue(0);
  std::string source = e.ReadArgument();
  std::string target = e.ReadArgument();
  std::string overwrite = e.ReadOptionalArgument("0");
  if (e.SyntaxCheck()) return;
  std::string src = Disk(source), dst = Disk(target);
  if (!FileExists(src)) return;
  // The overwrite text is converted only when the target exists, so a bad value raises an error
  // only then.
  if (fs::exists(FsPath(dst)) && ArgInteger(overwrite) != 1) return;
  try {
    // The whole source is held in memory before the target is written. Only stream errors become
    // 0; other exceptions pass through.
    WriteFileAtomic(dst, ReadFileBytes(src));
    r = TScriptValue(1);
  } catch (const EStreamError&) {
  }
}

// filerename(old, new): 1 or 0
void FnFileRename(TBasicInterpreter& e, TScriptValue& r) {
  r = TScriptValue(0);
  std::string from = e.ReadArgument();
  std::string to = e.ReadArgument();
  if (e.SyntaxCheck()) return;
  std::string src = Disk(from), dst = Disk(to);
  // A POSIX rename silently replaces an existing target file, hence the test for it first. Testing
  // the source with exists lets folders be renamed too.
  if (!fs::exists(FsPath(src)) || fs::exists(FsPath(dst))) return;
  std::error_code ec;
  fs::rename(FsPath(src), FsPath(dst), ec);
  r = TScriptValue(ec ? 0 : 1);
}

// fileinfo(kind, file): "age", "length"/"size" or "version"
void FnFileInfo(TBasicInterpreter& e, TScriptValue& r) {
  r = TScriptValue("0");
  std::string kind = AnsiLowerCase(e.ReadArgument());
  std::string name = e.ReadArgument();
  if (e.SyntaxCheck()) return;
  std::string disk = Disk(name);
  // This comes before the kind is looked at, so a missing file answers "0" even for an invalid
  // kind.
  if (!FileExists(disk)) return;
  if (kind == "age") {
    // In this format "nn" is minutes, because "mm" is the month.
    r = TScriptValue(FormatDateTime("dd/mm/yyyy hh:nn:ss", FileAge(disk)));
  } else if (kind == "length" || kind == "size") {
    std::error_code ec;
    r = TScriptValue(static_cast<int64_t>(fs::file_size(FsPath(disk), ec)));
  } else if (kind == "version") {
    r = TScriptValue("");  // files here carry no version resource
  } else {
    e.RaiseError("Invalid Value");
  }
}

// fileversion(file): empty, as files here carry no version resource
void FnFileVersion(TBasicInterpreter& e, TScriptValue& r) {
  r = TScriptValue("");
  // The value is not used, but the argument must be read to move the tokens up to the ")".
  e.ReadArgument();
}

// getdir([start] [, title]): a folder chosen by the user
void FnGetDir(TBasicInterpreter& e, TScriptValue& r) {
  r = TScriptValue("");
  std::string start = e.ReadOptionalArgument("c:\\");
  std::string title = e.ReadOptionalArgument("Select Directory");
  if (e.SyntaxCheck()) return;
  std::string folder;
  auto dialogs = e.Dialogs();
  // Without a dialog service, or when it answers false, the result stays empty.
  if (dialogs && dialogs->SelectDirectory(start, title, folder)) {
    r = TScriptValue(IncludeTrailingPathDelimiter(folder));
  }
}

// getfile([filter] [, file name] [, folder]): a file chosen by the user
void FnGetFile(TBasicInterpreter& e, TScriptValue& r) {
  r = TScriptValue("");
  std::string filter = e.ReadOptionalArgument("*.*");
  // The filter doubles as the default file name, so a call with only a filter opens with it as the
  // name.
  std::string fileName = e.ReadOptionalArgument(filter);
  std::string folder = e.ReadOptionalArgument("c:\\");
  if (e.SyntaxCheck()) return;
  std::string chosen;
  auto dialogs = e.Dialogs();
  if (dialogs && dialogs->OpenFile(filter, fileName, folder, chosen)) r = TScriptValue(chosen);
}

// filegetattr(file): attribute letters R, H, D separated by ","
void FnFileGetAttr(TBasicInterpreter& e, TScriptValue& r) {
  r = TScriptValue("");
  std::string name = e.ReadArgument();
  if (e.SyntaxCheck()) return;
  // Without this a name such as ".cfg/" would have an empty last part, and the test for the
  // leading dot would miss it.
  std::string disk = ExcludeTrailingPathDelimiter(Disk(name));
  struct stat st {};
  if (::stat(FsPath(disk).c_str(), &st) != 0) return;
  std::string letters;
  auto add = [&letters](const char* l) { letters += letters.empty() ? l : std::string(",") + l; };
  // Only the owner's write bit counts for R, and a leading dot stands for hidden. A
  // write-protected folder ".cfg" gives "R,H,D".
  if ((st.st_mode & S_IWUSR) == 0) add("R");
  if (ExtractFileName(disk).rfind('.', 0) == 0) add("H");
  if (S_ISDIR(st.st_mode)) add("D");
  r = TScriptValue(letters);
}

// filesetattr(file, letters): R makes the file read-only, its absence writable
void FnFileSetAttr(TBasicInterpreter& e, TScriptValue& r) {
  r = TScriptValue(1);
  std::string name = e.ReadArgument();
  std::string letters = e.ReadArgument();
  if (e.SyntaxCheck()) return;
  bool readOnly = false;
  std::string rest = AnsiUpperCase(letters);
  while (!rest.empty()) {
    // Each pass cuts one piece off the front until nothing is left. Pieces are trimmed, so "h, r"
    // counts as R; other letters are ignored.
    if (Trim(CutAtText(rest, ",", true)) == "R") readOnly = true;
  }
  std::string disk = Disk(name);
  struct stat st {};
  if (::stat(FsPath(disk).c_str(), &st) != 0) {
    r = TScriptValue(0);
    return;
  }
  // stat also puts the file type into st_mode; the mask keeps just the permission bits that chmod
  // takes.
  mode_t mode = st.st_mode & 07777;
  // R takes write permission from everyone, but its absence gives it back to the owner only: 0664
  // becomes 0444 and then 0644.
  mode = readOnly ? (mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
  r = TScriptValue(::chmod(FsPath(disk).c_str(), mode) == 0 ? 1 : 0);
}

// filename(kind, name): "ext", "path", "name" or "fname" of a file name
void FnFileName(TBasicInterpreter& e, TScriptValue& r) {
  r = TScriptValue("");
  std::string kind = AnsiLowerCase(e.ReadArgument());
  std::string name = NormalizeWindowsPath(e.ReadArgument());
  if (e.SyntaxCheck()) return;
  // Works on the text of the name alone, so the file need not exist. "fname" keeps the extension,
  // "name" drops it.
  if (kind == "ext") r = TScriptValue(ExtractFileExt(name));
  else if (kind == "path") r = TScriptValue(ExtractFilePath(name));
  else if (kind == "name") r = TScriptValue(ExtractFileNameNoExt(name));
  else if (kind == "fname") r = TScriptValue(ExtractFileName(name));
  else e.RaiseError("Invalid Value");
}

// loadfromfile(file): the whole text, lines ended by CR LF
void FnLoadFromFile(TBasicInterpreter& e, TScriptValue& r) {
  r = TScriptValue("");
  std::string name = e.ReadArgument();
  if (e.SyntaxCheck()) return;
  std::string disk = Disk(name);
  // A missing file gives empty text rather than an error; use fileexists to tell it from an empty
  // file.
  if (!FileExists(disk)) return;
  std::string text;
  for (const auto& line : SplitLines(ReadFileBytes(disk))) text += line + "\r\n";
  r = TScriptValue(text);
}

// savetofile(text, file): writes the text's lines
void FnSaveToFile(TBasicInterpreter& e, TScriptValue& r) {
  r = TScriptValue(0);
  std::string text = e.ReadArgument();
  std::string name = e.ReadArgument();
  if (e.SyntaxCheck()) return;
  std::string out;
  // The last line gets a CR LF too, so the text "a" is written as three bytes.
  for (const auto& line : SplitLines(text)) out += line + "\r\n";
  // Unlike in filecopy, a failed write is not caught here; it leaves as an exception and the
  // result 1 is never set.
  WriteFileAtomic(Disk(name), out);
  r = TScriptValue(1);
}

}  // namespace

const std::vector<TBuiltinRow>& FileBuiltins() {
  // Dispatch() stores each function at the index given by its code, so a code must match the
  // word's entry in BuiltinFunctionTable and stay below the array size of 103. A code used twice
  // would replace the earlier function.
  static const std::vector<TBuiltinRow> rows = {
      {47, FnChDir},      {48, FnCurDir},       {49, FnMkDir},       {50, FnRmDir},      {51, FnScriptDir},
      {52, FnHomeDir},    {53, FnTempDir},      {54, FnDirExists},   {55, FnFileExists}, {56, FnFileDelete},
      {57, FnFOpen},      {58, FnFileCopy},     {59, FnFileRename},  {60, FnFileInfo},   {61, FnFGets},
      {62, FnFPuts},      {63, FnFEof},         {64, FnFileVersion}, {65, FnGetDir},     {66, FnGetFile},
      {67, FnFileGetAttr}, {68, FnFileSetAttr}, {69, FnFileName},    {70, FnFClose},     {71, FnLoadFromFile},
      {72, FnSysDir},     {73, FnSaveToFile},
  };
  return rows;
}

}  // namespace plenor
