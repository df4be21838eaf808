#pragma once
// A private X server (Xvfb) with a small window manager (openbox) for window
// tests, and plain X windows the tests make as targets. The server picks a
// free display itself (-displayfd); DISPLAY points at it while the session
// lives and is restored afterwards.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>


namespace plenor::test {

inline pid_t SpawnProgram(const std::vector<std::string>& argv, int keepFd = -1) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    if (keepFd >= 0) ::fcntl(keepFd, F_SETFD, 0);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  return pid;
}

inline void StopProgram(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  pid = 0;
}

// Output of a command (first line), for the xdotool oracle.
inline std::string CommandOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    ::pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

class XvfbSession {
 public:
  explicit XvfbSession(bool withWindowManager = true) {
    if (::access("/usr/bin/Xvfb", X_OK) != 0) return;
    int fds[2];
    if (::pipe(fds) != 0) return;
    xvfb_ = SpawnProgram({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24",
                          "-nolisten", "tcp", "-noreset"},
                         fds[1]);
    ::close(fds[1]);
    char number[32] = {};
    ssize_t got = ::read(fds[0], number, sizeof number - 1);
    ::close(fds[0]);
    if (got <= 0) {
      StopProgram(xvfb_);
      return;
    }
    display_ = ":" + std::string(number, static_cast<std::size_t>(got));
    while (!display_.empty() && display_.back() == '\n') display_.pop_back();
    const char* old = std::getenv("DISPLAY");
    if (old != nullptr) savedDisplay_ = old;
    ::setenv("DISPLAY", display_.c_str(), 1);
    if (withWindowManager && ::access("/usr/bin/openbox", X_OK) == 0) {
      openbox_ = SpawnProgram({"openbox", "--sm-disable"});
      WaitForWindowManager();
    }
  }
  ~XvfbSession() {
    StopProgram(openbox_);
    StopProgram(xvfb_);
    if (savedDisplay_) {
      ::setenv("DISPLAY", savedDisplay_->c_str(), 1);
    } else {
      ::unsetenv("DISPLAY");
    }
  }
  XvfbSession(const XvfbSession&) = delete;
  XvfbSession& operator=(const XvfbSession&) = delete;

  bool running() const { return !display_.empty(); }
  const std::string& display() const { return display_; }

 private:
  // The manager announces itself before it manages windows: wait until it
  // has taken a probe window.
  void WaitForWindowManager() {
    Display* dpy = XOpenDisplay(display_.c_str());
    if (dpy == nullptr) return;
    Window probe = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 10, 10, 0, 0, 0);
    XMapWindow(dpy, probe);
    Atom wmState = XInternAtom(dpy, "WM_STATE", False);
    for (int i = 0; i < 1000; ++i) {
      Atom type = None;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      XGetWindowProperty(dpy, probe, wmState, 0, 2, False, wmState, &type, &format, &items, &after, &data);
      if (data != nullptr) XFree(data);
      if (items > 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    XDestroyWindow(dpy, probe);
    XCloseDisplay(dpy);
  }

  pid_t xvfb_ = 0;
  pid_t openbox_ = 0;
  std::string display_;
  std::optional<std::string> savedDisplay_;
};

// A plain top-level X window made by the test through its own connection.
class TestWindow {
 public:
  TestWindow(const std::string& title, const std::string& instance, const std::string& className,
             bool mapped = true, long pid = 0) {
    dpy_ = XOpenDisplay(nullptr);
    if (dpy_ == nullptr) return;
    window_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 100, 100, 300, 200, 0, 0, 0xFFFFFF);
    XStoreName(dpy_, window_, title.c_str());
    Atom utf8 = XInternAtom(dpy_, "UTF8_STRING", False);
    XChangeProperty(dpy_, window_, XInternAtom(dpy_, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    XClassHint hint{const_cast<char*>(instance.c_str()), const_cast<char*>(className.c_str())};
    XSetClassHint(dpy_, window_, &hint);
    if (pid != 0) {
      XChangeProperty(dpy_, window_, XInternAtom(dpy_, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&pid), 1);
    }
    XSelectInput(dpy_, window_, KeyPressMask | KeyReleaseMask | ButtonPressMask | StructureNotifyMask);
    if (mapped) {
      XMapWindow(dpy_, window_);
      WaitUntilManaged();
    }
    XSync(dpy_, False);
  }
  ~TestWindow() {
    if (dpy_ == nullptr) return;
    XDestroyWindow(dpy_, window_);
    XCloseDisplay(dpy_);
  }
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  unsigned long id() const { return window_; }
  Display* display() const { return dpy_; }

  // A child window of this window with its own title.
  unsigned long AddChild(const std::string& title) {
    Window child = XCreateSimpleWindow(dpy_, window_, 10, 10, 50, 50, 0, 0, 0);
    XStoreName(dpy_, child, title.c_str());
    XMapWindow(dpy_, child);
    XSync(dpy_, False);
    return child;
  }

  // Waits up to two seconds for a key press; its key symbol or 0.
  KeySym NextKeyPress() {
    for (int i = 0; i < 200; ++i) {
      XEvent event;
      while (XCheckWindowEvent(dpy_, window_, KeyPressMask, &event)) {
        if (event.type == KeyPress) return XLookupKeysym(&event.xkey, 0);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
  }

 private:
  void WaitUntilManaged() {
    Atom wmState = XInternAtom(dpy_, "WM_STATE", False);
    for (int i = 0; i < 300; ++i) {
      XSync(dpy_, False);
      XWindowAttributes attributes{};
      XGetWindowAttributes(dpy_, window_, &attributes);
      Atom type = None;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      XGetWindowProperty(dpy_, window_, wmState, 0, 2, False, wmState, &type, &format, &items, &after, &data);
      if (data != nullptr) XFree(data);
      if (attributes.map_state == IsViewable && items > 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  Display* dpy_ = nullptr;
  Window window_ = 0;
};

}  // namespace plenor::test
