#include "foundation/scripted_message_dialogs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/paths/paths.h"
#include "platform/rtl/sysutils.h"

namespace plenor {
namespace {

std::vector<std::string> ReadAnswers(const std::string& file) {
  std::vector<std::string> answers;
  std::ifstream in(FsPath(file));
  std::string line;
  while (std::getline(in, line)) answers.push_back(UpperCase(Trim(line)));
  return answers;
}

bool UsableAnswerFile(const std::string& file) {
  struct stat info {};
  if (::lstat(FsPath(file).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  return info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

TScriptedMessageDialogs::TScriptedMessageDialogs(std::string answerFile) : answerFile_(std::move(answerFile)) {}

int TScriptedMessageDialogs::MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                                        int /*language*/) {
  {
    std::ofstream shown(FsPath(answerFile_ + ".shown"), std::ios::app | std::ios::binary);
    shown << MsgDlgTypeName(type) << ": " << text << "\n";
  }
  std::vector<std::string> answers = ReadAnswers(answerFile_);
  std::string answer = used_ < answers.size() ? answers[used_] : std::string();
  ++used_;
  if (buttons == mbYesNo) return answer == "YES" ? mrYes : mrNo;
  return answer == "CANCEL" ? mrCancel : mrOk;
}

std::shared_ptr<TMessageDialogs> ScriptedMessageDialogsFromEnvironment() {
  const char* file = std::getenv(kTestDialogsEnv);
  if (file == nullptr || *file == '\0') return nullptr;
  std::string name = AnsiFileName(file);
  if (!UsableAnswerFile(name)) return nullptr;
  return std::make_shared<TScriptedMessageDialogs>(name);
}

const char* MsgDlgTypeName(TMsgDlgType type) {
  switch (type) {
    case mtWarning: return "Warning";
    case mtError: return "Error";
    case mtInformation: return "Information";
    case mtConfirmation: return "Confirmation";
    default: return "Custom";
  }
}

}  // namespace plenor
