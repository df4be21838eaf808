#pragma once
// Message dialogs answered from a file, for tests that run the whole program
// as a separate process (no person to click).
//
// The program installs them instead of its window dialogs only when the
// environment variable PLENOR_TEST_DIALOGS names an answer file that belongs
// to the user and that nobody else may write. Each dialog takes the next line
// of the file ("Yes", "No", "OK" or "Cancel", any case); when the lines are
// used up a confirmation is answered No and any other dialog OK, so nothing
// is ever confirmed by default. Each dialog's type and text are appended as
// one line "<type>: <text>" to the transcript file "<answer file>.shown".

#include <memory>
#include <string>

#include "foundation/message_dialogs.h"

namespace plenor {

inline constexpr const char* kTestDialogsEnv = "PLENOR_TEST_DIALOGS";

class TScriptedMessageDialogs : public TMessageDialogs {
 public:
  explicit TScriptedMessageDialogs(std::string answerFile);
  int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int language) override;

 private:
  std::string answerFile_;
  std::size_t used_ = 0;
};

// The scripted dialogs when PLENOR_TEST_DIALOGS names a usable answer file;
// nullptr otherwise.
std::shared_ptr<TMessageDialogs> ScriptedMessageDialogsFromEnvironment();

// The type's name in the transcript: "Warning", "Error", "Information",
// "Confirmation" or "Custom".
const char* MsgDlgTypeName(TMsgDlgType type);

}  // namespace plenor
