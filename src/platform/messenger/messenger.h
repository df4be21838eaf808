#pragma once
// Text messages between the windows of the program's processes (the stand-in
// for WM_COPYDATA sent to a top-level window found by class and title).
//
// A receiving window is a MessengerWindow: it listens on its own Unix domain
// socket "msg-<pid>-<n>.sock" in the user's private runtime folder and
// describes itself (class name, title, owner process) in a small file beside
// it, "msg-<pid>-<n>.win", so that FindMessengerWindow can search exact class
// and title matches without talking to the window. The handle of a window
// names its process and number and is valid in every process of the user.
//
// Delivery is synchronous: the sender waits until the receiver's handler has
// run (or a time-out passes). The receiver accepts only peers of its own user
// (checked on the connection itself) and handles messages on the thread that
// calls ProcessPending/Dispatch; no thread of its own. A message to a window
// of the sending process itself calls the handler directly, as the platform
// does for a window of the sending thread.
//
// Windows of processes that died are skipped and their files removed.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/rtl/exception.h"

namespace plenor {

// Identifies a receiving window in every process of the user; 0 = none.
using MessengerHandle = std::uint64_t;

PLENOR_DECLARE_EXCEPTION(EMessengerError, Exception);

// Messages larger than this are refused by both sides.
inline constexpr std::uint32_t kMaxCopyDataSize = 1u << 20;
// How long a sender waits for the receiver's handler by default.
inline constexpr int kDefaultSendTimeoutMs = 5000;
// How long a receiver waits for the rest of a message that has begun.
inline constexpr int kReceiveTimeoutMs = 2000;

// The message's content: the caller's number and its data bytes (cbData =
// data.size()).
struct CopyDataMessage {
  std::uint64_t dwData = 0;
  std::string data;
};

enum class SendResult {
  Delivered,  // the receiver's handler ran
  NoWindow,   // no such window (closed, or its process ended)
  Refused,    // the receiver refused this sender
  TimedOut,   // the receiver did not handle it in time
  Failed,     // the message was too large, malformed, or its handler failed
};

const char* SendResultText(SendResult result);

// One receiving window. Created with its class name and title (8-bit texts,
// any length); the window is visible to senders as soon as the constructor
// returns and disappears when the object is destroyed. Throws EMessengerError
// when the socket cannot be made. Not copyable or movable; use from one
// thread (the one that dispatches).
class MessengerWindow {
 public:
  using Handler = std::function<void(const CopyDataMessage&)>;

  MessengerWindow(std::string_view className, std::string_view title, Handler handler);
  ~MessengerWindow();
  MessengerWindow(const MessengerWindow&) = delete;
  MessengerWindow& operator=(const MessengerWindow&) = delete;

  MessengerHandle Handle() const;
  const std::string& ClassName() const;
  const std::string& Title() const;
  // Changes the title that FindMessengerWindow matches.
  void SetTitle(std::string_view title);

  // The listening socket, for an event loop to watch for readability.
  int Fd() const;
  std::string SocketPath() const;

  // Waits up to timeoutMs (0: no wait, negative: no limit) for a sender, then
  // accepts and handles every pending message on this thread. Returns how
  // many messages reached the handler. An exception of the handler is passed
  // on after the sender has been told. The handler may destroy this window.
  int ProcessPending(int timeoutMs);
  // Handles what is pending without waiting.
  int Dispatch() { return ProcessPending(0); }

  // Connections refused because the peer ran under another user.
  int RefusedCount() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

// The window with exactly this class name and title; an empty class name or
// title matches any. Both empty find nothing. 0 when none matches; when
// several match, the one with the lowest handle.
MessengerHandle FindMessengerWindow(std::string_view className, std::string_view title);

// Sends the message and waits for the receiver's handler, at most timeoutMs.
SendResult SendCopyData(MessengerHandle window, const CopyDataMessage& message,
                        int timeoutMs = kDefaultSendTimeoutMs);
// The same, to the socket file of a window (for diagnostics and tests).
SendResult SendCopyDataToSocket(std::string_view socketPath, const CopyDataMessage& message,
                                int timeoutMs = kDefaultSendTimeoutMs);

// Removes the files of windows whose process has ended.
void CleanStaleMessengerWindows();

}  // namespace plenor
