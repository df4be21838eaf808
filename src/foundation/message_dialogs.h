#pragma once
// The message boxes of the system, behind an interface: the windowed program
// installs dialogs of its window kit, tests install a scripted double, and a
// process without one (the service) answers without showing anything.

#include <memory>
#include <string>

namespace plenor {

// Dialog types and modal results with the class library's values.
enum TMsgDlgType { mtWarning = 0, mtError = 1, mtInformation = 2, mtConfirmation = 3, mtCustom = 4 };
enum TMsgDlgButtons { mbOK, mbYesNo };
inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;

class TMessageDialogs {
 public:
  virtual ~TMessageDialogs() = default;
  // Shows text modally with the type's caption and icon and the buttons, in
  // the captions of the given 1-based user-interface language; the result.
  virtual int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int language) = 0;
};

// Installs the process's dialogs (nullptr: none) and returns the previous ones.
std::shared_ptr<TMessageDialogs> SetMessageDialogs(std::shared_ptr<TMessageDialogs> dialogs);
std::shared_ptr<TMessageDialogs> MessageDialogs();

}  // namespace plenor
