#pragma once
// Named single-instance guards. A guard is an exclusive flock on
// RuntimeFolder()/<name>.lock, held while the object lives; the kernel frees
// it when the process ends, however it ends.

#include <string>
#include <string_view>

namespace plenor {

class TInstanceGuard {
 public:
  // Opens (or creates) the lock file of the name and tries to take the lock.
  explicit TInstanceGuard(std::string_view name);
  ~TInstanceGuard();
  TInstanceGuard(const TInstanceGuard&) = delete;
  TInstanceGuard& operator=(const TInstanceGuard&) = delete;
  TInstanceGuard(TInstanceGuard&& other) noexcept;
  TInstanceGuard& operator=(TInstanceGuard&& other) noexcept;

  // True when another process held the lock when this guard was made.
  bool OtherInstanceRuns() const { return otherRuns_; }
  // Releases the lock (and the file handle) before the object ends.
  void Close();

 private:
  int fd_ = -1;
  bool otherRuns_ = false;
};

}  // namespace plenor
