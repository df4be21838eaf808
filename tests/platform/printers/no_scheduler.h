#pragma once
// While the object lives the printing client asks a scheduler socket that
// nobody listens on, so only the built-in "PDF File" printer is listed,
// whatever the machine has. The process's printer list is read anew at both
// ends; the earlier CUPS_SERVER comes back at the end.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/printers/printer.h"

namespace plenor::test {

class NoScheduler {
 public:
  // socket: a path in the test's own folder where no socket is.
  explicit NoScheduler(const std::filesystem::path& socket) {
    if (const char* old = std::getenv("CUPS_SERVER")) saved_ = old;
    ::setenv("CUPS_SERVER", socket.c_str(), 1);
    Printer().Reset();
  }
  ~NoScheduler() {
    if (saved_) {
      ::setenv("CUPS_SERVER", saved_->c_str(), 1);
    } else {
      ::unsetenv("CUPS_SERVER");
    }
    Printer().Reset();
  }
  NoScheduler(const NoScheduler&) = delete;
  NoScheduler& operator=(const NoScheduler&) = delete;

 private:
  std::optional<std::string> saved_;
};

}  // namespace plenor::test
