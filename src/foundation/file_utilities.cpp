#include "foundation/file_utilities.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <vector>

#include "foundation/app_strings.h"
#include "foundation/desktop_control.h"
#include "platform/files/files.h"
#include "platform/files/wildcard_mask.h"
#include "platform/paths/paths.h"
#include "platform/rtl/sysutils.h"

namespace plenor {
namespace {

constexpr int64_t kNumberLimit = 99999999;
constexpr std::size_t kCopyPiece = 1024;

bool EntryExists(std::string_view name) {
  struct stat st {};
  return ::lstat(FsPath(name).c_str(), &st) == 0;
}

// A stored name must stay inside the target folder: a plain name, no folder
// part, no drive, and nothing that would break the header's line format.
bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    return c == '/' || c == '\\' || c == ':' || c == '=' || static_cast<unsigned char>(c) < 0x20;
  });
}

std::string SignatureOrDefault(std::string_view signature) {
  std::string result(signature.empty() ? kContainerSignature : signature);
  if (result.size() > kMaxContainerSignature)
    throw EContainerFileError("The container signature is longer than 1024 bytes");
  return result;
}

struct ContainerEntry {
  std::string path;
  std::string storedName;
  int64_t size = 0;
};

std::vector<ContainerEntry> CheckContainerList(const TStringList& fileList) {
  std::vector<ContainerEntry> entries;
  for (int i = 0; i < fileList.Count(); ++i) {
    const std::string& line = fileList[i];
    const std::size_t equals = line.find('=');
    ContainerEntry entry;
    entry.path = NormalizeWindowsPath(Trim(equals == std::string::npos ? line : line.substr(0, equals)));
    std::string stored = equals == std::string::npos ? entry.path : Trim(line.substr(equals + 1));
    entry.storedName = ExtractFileName(NormalizeWindowsPath(stored));
    if (!FileExists(entry.path)) {
      const std::string where = "not found (line " + std::to_string(i + 1) + " of the list)";
      throw EContainerFileError("Some files are missing!", TFilePlace{entry.path, -1, 0, where});
    }
    if (!IsPlainFileName(entry.storedName))
      throw EContainerFileError("Invalid stored file name \"" + entry.storedName + "\"");
    entry.size = GetFileLength(entry.path);
    if (entry.size > INT32_MAX) throw EContainerFileError("File too large for a container: \"" + entry.path + "\"");
    entries.push_back(std::move(entry));
  }
  return entries;
}

void WriteInt32(TStream& stream, int32_t value) {
  const uint32_t bits = static_cast<uint32_t>(value);
  const std::array<uint8_t, 4> bytes{static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                                     static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
  stream.WriteBuffer(bytes.data(), 4);
}

bool ReadInt32(TStream& stream, int32_t& value) {
  std::array<uint8_t, 4> bytes{};
  if (stream.Read(bytes.data(), 4) != 4) return false;
  value = static_cast<int32_t>(uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
                               uint32_t{bytes[3]} << 24);
  return true;
}

struct HeaderLine {
  std::string name;
  int64_t size = 0;
};

// Copies the entry's bytes from the container into a new file that takes
// the place of folder + name once all of them are written; false when that
// file cannot be made (the entry is skipped). A container that ends inside
// the entry raises EContainerFileError naming the container, the entry and
// where its bytes start, and nothing of the entry is left behind. The
// container's position moves past the entry.
bool UnpackOne(TStream& container, std::string_view containerName, const std::string& folder, const HeaderLine& line) {
  const int64_t start = container.Position();
  const auto cutShort = [&](int64_t held) {
    return EContainerFileError("The container \"" + std::string(containerName) + "\" ends inside the stored file \"" +
                               line.name + "\" (offset " + std::to_string(start) + "): " + std::to_string(held) +
                               " of its " + std::to_string(line.size) + " bytes are there");
  };
  const int64_t held = std::max<int64_t>(0, container.Size() - start);
  if (held < line.size) throw cutShort(held);

  std::optional<TAtomicFileStream> file;
  try {
    file.emplace(folder + line.name);
  } catch (const EFCreateError&) {
    container.Seek(start + line.size, TSeekOrigin::soBeginning);
    return false;
  }
  std::array<char, kCopyPiece> piece{};
  bool written = true;
  for (int64_t copied = 0; copied < line.size;) {
    const int64_t want = std::min<int64_t>(line.size - copied, kCopyPiece);
    if (container.Read(piece.data(), want) != want) throw cutShort(copied);  // the file is discarded
    written = written && file->Write(piece.data(), want) == want;
    copied += want;
  }
  if (!written) return false;
  try {
    file->Commit();
  } catch (const EFCreateError&) {
    return false;  // e.g. a folder of that name is in the way
  }
  return true;
}

}  // namespace

std::string UniqueFileName(std::string_view fileName, std::string_view infix, bool numberAfterExtension,
                           int64_t number) {
  if (!EntryExists(fileName)) return std::string(fileName);
  const std::string folder = ExtractFilePath(fileName);
  const std::string extension = ExtractFileExt(fileName);
  const std::string name = ExtractFileName(fileName);
  const std::string base = name.substr(0, name.size() - extension.size());
  const std::string digits = std::to_string(number);
  std::string candidate = numberAfterExtension ? folder + base + std::string(infix) + extension + digits
                                               : folder + base + std::string(infix) + digits + extension;
  // The series wraps at its limit; stop after one full round.
  for (int64_t tries = 0; EntryExists(candidate) && tries <= kNumberLimit; ++tries) {
    candidate = NextNumberedFileName(candidate, kNumberLimit);
  }
  return candidate;
}

std::string UniqueFileNameNumbered(std::string_view fileName, bool numberAfterExtension, int64_t number) {
  return UniqueFileName(fileName, "", numberAfterExtension, number);
}

bool WaitForFileUnlocked(std::string_view fileName, int tries, bool disableWindows) {
  for (int i = 0; i < tries; ++i) {
    if (FileReadyForExclusiveUse(fileName)) return true;
    if (i + 1 < tries) WaitWithMessages(1000, disableWindows);
  }
  return false;
}

bool WaitForFileExists(std::string_view fileName, int tries, bool disableWindows) {
  for (int step = 0; !FileExists(fileName) && step < tries; ++step) WaitWithMessages(1000, disableWindows);
  return FileExists(fileName);
}

bool IsDirectory(std::string_view path) { return DirectoryExists(path); }

int DeleteFilesByMask(std::string_view folder, std::string_view mask) {
  const std::string pattern = mask.empty() ? std::string("*") : FsPath(mask).string();
  std::error_code ec;
  std::filesystem::directory_iterator it(FsPath(folder), ec);
  if (ec) return 0;
  int deleted = 0;
  for (const auto& entry : it) {
    const std::filesystem::path& path = entry.path();
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    if (!MatchesWildcardMask(path.filename().string(), pattern)) continue;
    if (::unlink(path.c_str()) == 0) ++deleted;
  }
  return deleted;
}

int64_t GetFileLength(std::string_view fileName) {
  int fd = ::open(FsPath(fileName).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return 0;
  struct stat st {};
  int64_t size = (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) ? st.st_size : 0;
  ::close(fd);
  return size;
}

int64_t GetFileSizeByName(std::string_view fileName) {
  struct stat st {};
  if (fileName.empty() || ::stat(FsPath(fileName).c_str(), &st) != 0) return -1;
  return S_ISREG(st.st_mode) ? st.st_size : 0;
}

std::string GetFileVersionText(std::string_view fileName) {
  if (fileName.empty()) return {};
  if (fileName == ProgramFile()) return std::string(kProgramVersionText);
  struct stat file {};
  struct stat self {};
  if (::stat(FsPath(fileName).c_str(), &file) == 0 && ::stat("/proc/self/exe", &self) == 0 &&
      file.st_dev == self.st_dev && file.st_ino == self.st_ino) {
    return std::string(kProgramVersionText);
  }
  return {};
}

int64_t FindBytesInFile(TStream& stream, const void* pattern, int patternLength, int64_t startOffset) {
  if (pattern == nullptr || patternLength <= 0) return 0;
  const int64_t from = startOffset < 0 ? stream.Position() : startOffset;
  const auto* wanted = static_cast<const char*>(pattern);
  const std::string_view needle(wanted, static_cast<std::size_t>(patternLength));
  constexpr int64_t kBlock = 2048;
  stream.Seek(from, TSeekOrigin::soBeginning);
  std::string window;  // the tail of the previous block, then the new block
  int64_t windowStart = from;
  std::vector<char> block(kBlock);
  for (;;) {
    const int64_t got = stream.Read(block.data(), kBlock);
    if (got <= 0) return 0;
    window.append(block.data(), static_cast<std::size_t>(got));
    for (std::size_t at = window.find(needle); at != std::string::npos; at = window.find(needle, at + 1)) {
      const int64_t offset = windowStart + static_cast<int64_t>(at);
      if (offset > from) return offset;
    }
    // Keep what could begin an occurrence that crosses into the next block.
    const std::size_t keep = std::min(window.size(), needle.size() - 1);
    windowStart += static_cast<int64_t>(window.size() - keep);
    window.erase(0, window.size() - keep);
  }
}

bool ReadLineFromHandle(int fd, std::string& line, bool stripCR) {
  char buffer[1000];
  ssize_t got;
  do {
    got = ::read(fd, buffer, sizeof buffer);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return false;
  std::replace(buffer, buffer + got, '\0', ' ');
  const std::string_view bytes(buffer, static_cast<std::size_t>(got));
  const std::size_t lf = bytes.find('\n');
  if (lf == std::string_view::npos) {
    line.assign(bytes);
    return true;
  }
  std::string_view text = bytes.substr(0, lf);
  if (stripCR) {
    while (!text.empty() && text.front() == '\r') text.remove_prefix(1);
    while (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  }
  line.assign(text);
  ::lseek(fd, -static_cast<off_t>(bytes.size() - lf - 1), SEEK_CUR);
  return true;
}

bool CreateContainerFile(const TStringList& fileList, TStream* stream, std::string_view signature) {
  const std::string sig = SignatureOrDefault(signature);
  const std::vector<ContainerEntry> entries = CheckContainerList(fileList);
  std::string header;
  for (const ContainerEntry& entry : entries) header += entry.storedName + "=" + std::to_string(entry.size) + "\r\n";
  header = Trim(header);
  if (stream == nullptr) return true;

  stream->SetSize(0);
  stream->SetPosition(0);
  stream->WriteBuffer(sig.data(), static_cast<int64_t>(sig.size()));
  WriteInt32(*stream, static_cast<int32_t>(header.size()));
  stream->WriteBuffer(header.data(), static_cast<int64_t>(header.size()));
  for (const ContainerEntry& entry : entries) {
    if (entry.size == 0) continue;
    TFileStream file(entry.path, fmOpenRead | fmShareDenyNone);
    stream->CopyFrom(file, entry.size);
  }
  return true;
}

bool ExtractContainerFile(std::string_view containerFileName, std::string_view targetFolder, TStringList* fileList,
                          std::string_view signature) {
  const std::string folder = IncludeTrailingPathDelimiter(Trim(targetFolder));
  if (fileList != nullptr) fileList->Clear();
  const std::string sig = SignatureOrDefault(signature);

  TFileStream container(containerFileName, fmOpenRead | fmShareDenyNone);
  std::string found(sig.size(), '\0');
  if (container.Read(found.data(), static_cast<int64_t>(found.size())) != static_cast<int64_t>(found.size()) ||
      CompareText(found, sig) != 0) {
    throw EContainerFileError("This is not a valid file!");
  }
  int32_t headerLength = 0;
  if (!ReadInt32(container, headerLength) || headerLength < 0 ||
      headerLength > container.Size() - container.Position()) {
    return true;
  }
  std::string header(static_cast<std::size_t>(headerLength), '\0');
  if (container.Read(header.data(), headerLength) != headerLength) return true;

  TStringList lines;
  lines.SetText(header);
  std::vector<HeaderLine> stored;
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string& text = lines[i];
    if (text.empty()) continue;
    const std::size_t equals = text.find('=');
    HeaderLine line;
    line.name = text.substr(0, equals);
    line.size = equals == std::string::npos ? 0 : std::max(0, StrToIntDef(text.substr(equals + 1), 0));
    if (!IsPlainFileName(line.name)) {
      throw EContainerFileError("Invalid file name \"" + line.name + "\" in \"" + std::string(containerFileName) +
                                "\"");
    }
    stored.push_back(std::move(line));
  }
  for (const HeaderLine& line : stored) {
    if (UnpackOne(container, containerFileName, folder, line) && fileList != nullptr) fileList->Add(folder + line.name);
  }
  return true;
}

}  // namespace plenor
