#pragma once
// The screen's cursor slots: cursors the program makes once and then names
// by number, as the TCursor properties of blocks and canvases do. Numbers 0
// and below are the built-in shapes (platform/classes/idents.h); the
// program fills positive numbers with cursors of its own. Used from the GUI
// thread only.

#include <QCursor>

#include <map>

namespace plenor {

class TScreenCursors {
 public:
  // Puts the cursor into the slot, replacing what was there.
  void Set(int slot, const QCursor& cursor);
  // The slot's cursor; nullptr while the slot is empty.
  const QCursor* Find(int slot) const;

 private:
  std::map<int, QCursor> cursors_;
};

// The process's one table. It lives until exit.
TScreenCursors& ScreenCursors();

}  // namespace plenor
