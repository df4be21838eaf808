#pragma once
// The one-line text channel between the program's processes: a command or a
// file name handed to a window of another instance (the spooler's command
// words, "-o <form file>" to the designer).
//
// The message carries the text in the ANSI code page followed by a zero byte
// and two unused bytes (cbData = length + 3, dwData 0); the receiver takes the
// text up to the first zero byte. Sending waits until the receiving window
// has handled the text, at most a time-out, so a hung receiver cannot hang
// the sender; a receiver must not send back to its sender from its handler.

#include <string>
#include <string_view>

#include "platform/messenger/messenger.h"

namespace plenor {

// Sends the text to the window; nothing when window is 0. True when the
// receiver's handler ran; false (never an exception) when it did not.
bool SendCopyDataText(MessengerHandle window, std::string_view text, int timeoutMs = kDefaultSendTimeoutMs);

// Finds the window by class name and title when both are given, by class name
// alone when the title is empty, by title alone when the class name is empty
// (exact matches) and sends it the text; nothing when no window is found
// (also when both are empty). True when a window's handler ran.
bool SendTextToWindow(std::string_view className, std::string_view title, std::string_view text,
                      int timeoutMs = kDefaultSendTimeoutMs);

// The text of a received message: its data up to the first zero byte.
std::string GetCopyDataText(const CopyDataMessage& message);

}  // namespace plenor
