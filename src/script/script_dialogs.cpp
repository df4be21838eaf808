/*
 * Answers a script's windows without a display: requests that need a choice go through Refuse,
 * which writes one line to the sink, then return false with their output arguments untouched.
 * Error and console text reaches the same sink unprefixed. One process-wide slot holds the default
 * dialogs.
 */
#include "script/script_dialogs.h"

#include <iostream>

namespace plenor {

THeadlessScriptDialogs::THeadlessScriptDialogs(TSink errorSink) : THeadlessScriptDialogs(std::move(errorSink), false) {}

THeadlessScriptDialogs::THeadlessScriptDialogs(TSink errorSink, bool handlesMessages)
    : TScriptDialogs(handlesMessages), sink_(std::move(errorSink)) {
  // Calling an empty std::function throws, so a missing sink is replaced here and the methods call
  // sink_ unchecked.
  if (!sink_) sink_ = [](const std::string& line) { std::cerr << line << '\n'; };
}

void THeadlessScriptDialogs::Refuse(const std::string& window, const std::string& text) {
  sink_("Error: no display for the script window \"" + window + "\" (answered Cancel): " + text);
}

bool THeadlessScriptDialogs::ShowPrint(const std::string& text) {
  Refuse("Print", text);
  return false;
}

bool THeadlessScriptDialogs::ShowInput(const std::string& prompt, std::string&) {
  Refuse("Input", prompt);
  return false;
}

bool THeadlessScriptDialogs::MessageDialog(const std::string& text, int, int) {
  Refuse("Message", text);
  return false;
}

void THeadlessScriptDialogs::ShowError(const std::string& text) { sink_(text); }

bool THeadlessScriptDialogs::SelectDirectory(const std::string&, const std::string& title, std::string&) {
  Refuse(title, "");
  return false;
}

bool THeadlessScriptDialogs::OpenFile(const std::string& filter, const std::string&, const std::string&, std::string&) {
  Refuse("Select a File", filter);
  return false;
}

void THeadlessScriptDialogs::AddConsoleLine(const std::string& text) { sink_(text); }

namespace {
// Built on first call, so the slot is ready even during static initialization.
std::shared_ptr<TScriptDialogs>& DefaultSlot() {
  static std::shared_ptr<TScriptDialogs> slot = std::make_shared<THeadlessScriptDialogs>();
  return slot;
}
}  // namespace

std::shared_ptr<TScriptDialogs> DefaultScriptDialogs() { return DefaultSlot(); }

// Null puts headless dialogs back, so the slot is never empty; holders of the earlier pointer keep
// that object alive.
void SetDefaultScriptDialogs(std::shared_ptr<TScriptDialogs> dialogs) {
  DefaultSlot() = dialogs ? std::move(dialogs) : std::make_shared<THeadlessScriptDialogs>();
}

}  // namespace plenor
