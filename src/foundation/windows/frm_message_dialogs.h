#pragma once
// The message dialogs of the windowed program: a modal Qt message box with
// the type's caption and icon and the buttons asked for. Installed by the
// windowed run modes through SetMessageDialogs; needs a QApplication.

#include "foundation/message_dialogs.h"

namespace plenor {

class TQtMessageDialogs : public TMessageDialogs {
 public:
  int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int language) override;
};

}  // namespace plenor
