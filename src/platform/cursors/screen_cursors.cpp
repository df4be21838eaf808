#include "platform/cursors/screen_cursors.h"

namespace plenor {

void TScreenCursors::Set(int slot, const QCursor& cursor) { cursors_.insert_or_assign(slot, cursor); }

const QCursor* TScreenCursors::Find(int slot) const {
  auto it = cursors_.find(slot);
  return it == cursors_.end() ? nullptr : &it->second;
}

TScreenCursors& ScreenCursors() {
  // Never destroyed: a cursor's pixmap must not outlive the application
  // object, whose end comes before the destruction of statics.
  static TScreenCursors* const cursors = new TScreenCursors;
  return *cursors;
}

}  // namespace plenor
