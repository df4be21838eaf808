#include "foundation/message_dialogs.h"

#include <mutex>
#include <utility>

namespace plenor {
namespace {
std::mutex mutex;
std::shared_ptr<TMessageDialogs> current;
}  // namespace

std::shared_ptr<TMessageDialogs> SetMessageDialogs(std::shared_ptr<TMessageDialogs> dialogs) {
  std::lock_guard lock(mutex);
  return std::exchange(current, std::move(dialogs));
}

std::shared_ptr<TMessageDialogs> MessageDialogs() {
  std::lock_guard lock(mutex);
  return current;
}

}  // namespace plenor
