#pragma once
// Helpers of the image file tests: outside tools run from an argument
// vector (no shell), and stream bytes to and from files.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "images/dib_graphic.h"
#include "platform/rtl/streams.h"

extern char** environ;

namespace plenor::test {

// Runs a tool; stdout goes to outFile when given, stderr is dropped.
inline int RunTool(const std::vector<std::string>& args, const std::string& outFile = "") {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!outFile.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string ReadBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A tool's standard output as text (empty when it fails to start).
inline std::string ToolOutput(const std::vector<std::string>& args, const std::string& scratch) {
  RunTool(args, scratch);
  return ReadBytes(scratch);
}

inline bool HaveTool(const char* name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (!folder.empty() && ::access((folder + "/" + name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

inline std::string StreamBytes(TMemoryStream& stream) {
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

inline void LoadBytes(TMemoryStream& stream, const std::string& bytes) {
  stream.SetSize(0);
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
}

// A deterministic test picture of any format: a gradient with a pattern.
inline void PaintTestPicture(TDibGraphic& image, int width, int height, int format) {
  image.NewImage(width, height, format);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (format == difTrueColor) {
        image.SetPixel(x, y, static_cast<TRgbValue>(((x * 7) & 255) << 16 | ((y * 5) & 255) << 8 | ((x ^ y) & 255)));
      } else {
        int colours = 1 << DibImageFormatBits(format);
        image.SetPixelIndex(x, y, (x / 3 + y * 2 + (x * y) % 5) % colours);
      }
    }
  }
}

// Netpbm P5 for 256 grays, P6 otherwise.
inline void WritePnm(const TDibGraphic& image, const std::string& file) {
  std::ofstream out(file, std::ios::binary);
  const int w = image.Width(), h = image.Height();
  bool gray = image.Format() == difGray256;
  out << (gray ? "P5\n" : "P6\n") << w << " " << h << "\n255\n";
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      TRgbValue p = image.GetPixel(x, y);
      if (gray) {
        out.put(static_cast<char>(p & 0xFF));
      } else {
        out.put(static_cast<char>(p >> 16)).put(static_cast<char>(p >> 8)).put(static_cast<char>(p));
      }
    }
  }
}

// Largest difference of any channel between an image and raw 8-bit RGB
// pixels (as "convert file -depth 8 rgb:out" writes them); 1000 when the
// sizes differ.
inline int MaxRgbDifference(const TDibGraphic& ours, const std::string& rgb) {
  if (rgb.size() != static_cast<size_t>(ours.Width()) * ours.Height() * 3) return 1000;
  int worst = 0;
  for (int y = 0; y < ours.Height(); ++y) {
    for (int x = 0; x < ours.Width(); ++x) {
      TRgbValue p = ours.GetPixel(x, y);
      const auto* q = reinterpret_cast<const uint8_t*>(rgb.data()) + (static_cast<size_t>(y) * ours.Width() + x) * 3;
      const int d[3] = {static_cast<int>(p >> 16 & 0xFF) - q[0], static_cast<int>(p >> 8 & 0xFF) - q[1],
                        static_cast<int>(p & 0xFF) - q[2]};
      for (int v : d) worst = std::max(worst, v < 0 ? -v : v);
    }
  }
  return worst;
}

// Pixels (RGB) equal everywhere.
inline bool SamePixels(const TDibGraphic& a, const TDibGraphic& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x) {
      if (a.GetPixel(x, y) != b.GetPixel(x, y)) return false;
    }
  }
  return true;
}

}  // namespace plenor::test
