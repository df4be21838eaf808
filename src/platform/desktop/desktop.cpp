#include "platform/desktop/desktop.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/codepage/codepage.h"

namespace plenor {
namespace {

constexpr std::size_t kMaxWindowText = 200;

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

// One short connection to $DISPLAY.
class Connection {
 public:
  Connection() {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') return;
    static std::once_flag handlerSet;
    std::call_once(handlerSet, [] { XSetErrorHandler(&IgnoreXErrors); });
    display_ = XOpenDisplay(nullptr);
  }
  ~Connection() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  explicit operator bool() const { return display_ != nullptr; }
  Display* get() const { return display_; }
  Window root() const { return DefaultRootWindow(display_); }
  Atom atom(const char* name) const { return XInternAtom(display_, name, False); }
  bool hasXTest() const {
    int event = 0, error = 0, major = 0, minor = 0;
    return XTestQueryExtension(display_, &event, &error, &major, &minor) != 0;
  }

 private:
  Display* display_ = nullptr;
};

// Reads a property; empty when it is missing or of another type.
std::vector<unsigned char> RawProperty(Display* dpy, Window w, Atom property, Atom type, int& format,
                                       unsigned long& items) {
  Atom actualType = None;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  items = 0;
  format = 0;
  if (XGetWindowProperty(dpy, w, property, 0, 65536, False, type, &actualType, &format, &items, &after,
                         &data) != Success) {
    return {};
  }
  std::vector<unsigned char> bytes;
  if (data != nullptr && (type == AnyPropertyType || actualType == type)) {
    std::size_t unit = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
    bytes.assign(data, data + items * unit);
  } else {
    items = 0;
  }
  if (data != nullptr) XFree(data);
  return bytes;
}

std::vector<unsigned long> LongProperty(Display* dpy, Window w, Atom property, Atom type) {
  int format = 0;
  unsigned long items = 0;
  std::vector<unsigned char> bytes = RawProperty(dpy, w, property, type, format, items);
  std::vector<unsigned long> values;
  if (format != 32) return values;
  const long* longs = reinterpret_cast<const long*>(bytes.data());
  for (unsigned long i = 0; i < items; ++i) values.push_back(static_cast<unsigned long>(longs[i]));
  return values;
}

std::string Latin1ToUtf8(const unsigned char* text, std::size_t length) {
  std::string out;
  for (std::size_t i = 0; i < length; ++i) {
    unsigned char c = text[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::string WindowTitleUtf8(const Connection& c, Window w) {
  int format = 0;
  unsigned long items = 0;
  std::vector<unsigned char> name =
      RawProperty(c.get(), w, c.atom("_NET_WM_NAME"), c.atom("UTF8_STRING"), format, items);
  if (format == 8 && items > 0) return std::string(name.begin(), name.end());
  XTextProperty property{};
  if (XGetWMName(c.get(), w, &property) == 0 || property.value == nullptr) return {};
  std::string result;
  if (property.encoding == XA_STRING) {
    result = Latin1ToUtf8(property.value, property.nitems);
  } else if (property.encoding == c.atom("UTF8_STRING")) {
    result.assign(reinterpret_cast<const char*>(property.value), property.nitems);
  } else {
    char** list = nullptr;
    int count = 0;
    if (Xutf8TextPropertyToTextList(c.get(), &property, &list, &count) >= Success && count > 0 &&
        list != nullptr) {
      result = list[0];
    }
    if (list != nullptr) XFreeStringList(list);
  }
  XFree(property.value);
  return result;
}

std::string ToAnsiText(const std::string& utf8) {
  std::string text = Utf8ToAnsi(utf8);
  if (text.size() > kMaxWindowText) text.resize(kMaxWindowText);
  return text;
}

bool HasWmState(const Connection& c, Window w) {
  int format = 0;
  unsigned long items = 0;
  Atom wmState = c.atom("WM_STATE");
  RawProperty(c.get(), w, wmState, wmState, format, items);
  return items > 0;
}

long WmState(const Connection& c, Window w) {
  Atom wmState = c.atom("WM_STATE");
  std::vector<unsigned long> state = LongProperty(c.get(), w, wmState, wmState);
  return state.empty() ? WithdrawnState : static_cast<long>(state[0]);
}

std::vector<Window> Children(Display* dpy, Window w) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  std::vector<Window> result;
  if (XQueryTree(dpy, w, &root, &parent, &children, &count) != 0 && children != nullptr) {
    result.assign(children, children + count);
  }
  if (children != nullptr) XFree(children);
  return result;
}

Window ParentOf(Display* dpy, Window w) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(dpy, w, &root, &parent, &children, &count) == 0) return 0;
  if (children != nullptr) XFree(children);
  return parent;
}

// The managed client inside a window manager's frame (breadth first).
Window ClientBelow(const Connection& c, Window frame) {
  std::vector<Window> level = Children(c.get(), frame);
  for (int depth = 0; depth < 4 && !level.empty(); ++depth) {
    std::vector<Window> next;
    for (Window w : level) {
      if (HasWmState(c, w)) return w;
      std::vector<Window> below = Children(c.get(), w);
      next.insert(next.end(), below.begin(), below.end());
    }
    level = std::move(next);
  }
  return 0;
}

bool Describe(const Connection& c, Window w, WindowInfo& info) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(c.get(), w, &attributes) == 0) return false;
  info.id = w;
  info.title = ToAnsiText(WindowTitleUtf8(c, w));
  XClassHint hint{};
  if (XGetClassHint(c.get(), w, &hint) != 0) {
    if (hint.res_name != nullptr) info.instance = ToAnsiText(hint.res_name);
    if (hint.res_class != nullptr) info.className = ToAnsiText(hint.res_class);
    if (hint.res_name != nullptr) XFree(hint.res_name);
    if (hint.res_class != nullptr) XFree(hint.res_class);
  }
  info.visible = attributes.map_state == IsViewable || WmState(c, w) == IconicState;
  return attributes.c_class != InputOnly;
}

void CollectDescendants(const Connection& c, Window parent, bool includeHidden,
                        std::vector<WindowInfo>& out, int depth) {
  if (depth > 32) return;
  std::vector<Window> children = Children(c.get(), parent);
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    WindowInfo info;
    if (Describe(c, *it, info) && (includeHidden || info.visible)) out.push_back(info);
    CollectDescendants(c, *it, includeHidden, out, depth + 1);
  }
}

bool WindowManagerRuns(const Connection& c) {
  Atom check = c.atom("_NET_SUPPORTING_WM_CHECK");
  std::vector<unsigned long> support = LongProperty(c.get(), c.root(), check, XA_WINDOW);
  if (support.empty()) return false;
  XWindowAttributes attributes{};
  return XGetWindowAttributes(c.get(), support[0], &attributes) != 0;
}

// The top-level client that contains w.
Window TopLevelClientOf(const Connection& c, Window w) {
  Window root = c.root();
  Window current = w;
  for (int depth = 0; depth < 64 && current != 0 && current != root; ++depth) {
    if (HasWmState(c, current)) return current;
    Window parent = ParentOf(c.get(), current);
    if (parent == root) {
      Window client = ClientBelow(c, current);
      return client != 0 ? client : current;
    }
    current = parent;
  }
  return 0;
}

WindowId Foreground(const Connection& c) {
  if (WindowManagerRuns(c)) {
    std::vector<unsigned long> active =
        LongProperty(c.get(), c.root(), c.atom("_NET_ACTIVE_WINDOW"), XA_WINDOW);
    if (!active.empty()) return active[0];
  }
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(c.get(), &focus, &revert);
  if (focus == None || focus == PointerRoot) return 0;
  return TopLevelClientOf(c, focus);
}

KeySym KeySymOf(int vk) {
  if (vk >= 'A' && vk <= 'Z') return XK_a + (vk - 'A');
  if (vk >= '0' && vk <= '9') return XK_0 + (vk - '0');
  if (vk >= kVkNumpad0 && vk <= kVkNumpad0 + 9) return XK_KP_0 + (vk - kVkNumpad0);
  if (vk >= kVkF1 && vk <= kVkF1 + 23) return XK_F1 + (vk - kVkF1);
  switch (vk) {
    case kVkBack: return XK_BackSpace;
    case kVkTab: return XK_Tab;
    case kVkReturn: return XK_Return;
    case kVkShift: return XK_Shift_L;
    case kVkControl: return XK_Control_L;
    case kVkMenu: return XK_Alt_L;
    case kVkPause: return XK_Pause;
    case kVkCapital: return XK_Caps_Lock;
    case kVkEscape: return XK_Escape;
    case kVkSpace: return XK_space;
    case kVkPrior: return XK_Prior;
    case kVkNext: return XK_Next;
    case kVkEnd: return XK_End;
    case kVkHome: return XK_Home;
    case kVkLeft: return XK_Left;
    case kVkUp: return XK_Up;
    case kVkRight: return XK_Right;
    case kVkDown: return XK_Down;
    case kVkInsert: return XK_Insert;
    case kVkDelete: return XK_Delete;
    case kVkNumLock: return XK_Num_Lock;
    case kVkScroll: return XK_Scroll_Lock;
    case 0x6A: return XK_KP_Multiply;
    case 0x6B: return XK_KP_Add;
    case 0x6D: return XK_KP_Subtract;
    case 0x6E: return XK_KP_Decimal;
    case 0x6F: return XK_KP_Divide;
    case 0xA0: return XK_Shift_L;
    case 0xA1: return XK_Shift_R;
    case 0xA2: return XK_Control_L;
    case 0xA3: return XK_Control_R;
    case 0xA4: return XK_Alt_L;
    case 0xA5: return XK_Alt_R;
    case 0xBA: return XK_semicolon;
    case 0xBB: return XK_equal;
    case 0xBC: return XK_comma;
    case 0xBD: return XK_minus;
    case 0xBE: return XK_period;
    case 0xBF: return XK_slash;
    case 0xC0: return XK_grave;
    case 0xDB: return XK_bracketleft;
    case 0xDC: return XK_backslash;
    case 0xDD: return XK_bracketright;
    case 0xDE: return XK_apostrophe;
    default: return NoSymbol;
  }
}

// The modifier mask that a lock key sets while it is on; 0 when unmapped.
unsigned int ModifierMaskOf(Display* dpy, KeyCode code) {
  XModifierKeymap* map = XGetModifierMapping(dpy);
  if (map == nullptr) return 0;
  unsigned int mask = 0;
  for (int mod = 0; mod < 8 && mask == 0; ++mod) {
    for (int k = 0; k < map->max_keypermod; ++k) {
      if (map->modifiermap[mod * map->max_keypermod + k] == code) {
        mask = 1u << mod;
        break;
      }
    }
  }
  XFreeModifiermap(map);
  return mask;
}

}  // namespace

bool DisplayAvailable() {
  Connection c;
  return static_cast<bool>(c);
}

std::vector<WindowInfo> TopLevelWindows(bool includeHidden) {
  std::vector<WindowInfo> result;
  Connection c;
  if (!c) return result;
  std::vector<Window> children = Children(c.get(), c.root());
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    Window client = HasWmState(c, *it) ? *it : ClientBelow(c, *it);
    if (client == 0) client = *it;
    WindowInfo info;
    if (!Describe(c, client, info)) continue;
    if (!includeHidden && !info.visible) continue;
    result.push_back(std::move(info));
  }
  return result;
}

std::vector<WindowInfo> DescendantWindows(WindowId parent, bool includeHidden) {
  std::vector<WindowInfo> result;
  Connection c;
  if (!c || parent == 0) return result;
  CollectDescendants(c, parent, includeHidden, result, 0);
  return result;
}

std::optional<WindowInfo> DescribeWindow(WindowId window) {
  Connection c;
  if (!c || window == 0) return std::nullopt;
  WindowInfo info;
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(c.get(), window, &attributes) == 0) return std::nullopt;
  Describe(c, window, info);
  return info;
}

WindowId ForegroundWindow() {
  Connection c;
  if (!c) return 0;
  return Foreground(c);
}

bool ActivateDesktopWindow(WindowId window) {
  Connection c;
  if (!c || window == 0) return false;
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(c.get(), window, &attributes) == 0) return false;
  if (Foreground(c) == window) return true;
  Display* dpy = c.get();
  if (attributes.map_state != IsViewable) XMapRaised(dpy, window);
  const bool managed = WindowManagerRuns(c);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(2000);
  bool asked = false;
  while (std::chrono::steady_clock::now() < deadline) {
    if (managed && !asked) {
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = window;
      event.xclient.message_type = c.atom("_NET_ACTIVE_WINDOW");
      event.xclient.format = 32;
      event.xclient.data.l[0] = 2;  // from a pager: the manager obeys
      event.xclient.data.l[1] = CurrentTime;
      XSendEvent(dpy, c.root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
      asked = true;
    } else if (!managed) {
      XRaiseWindow(dpy, window);
      if (XGetWindowAttributes(dpy, window, &attributes) != 0 && attributes.map_state == IsViewable)
        XSetInputFocus(dpy, window, RevertToParent, CurrentTime);
    }
    XSync(dpy, False);
    if (Foreground(c) == window) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return Foreground(c) == window;
}

std::optional<WindowRect> WindowFrameRect(WindowId window) {
  Connection c;
  if (!c || window == 0) return std::nullopt;
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(c.get(), window, &attributes) == 0) return std::nullopt;
  int x = 0, y = 0;
  Window child = 0;
  if (!XTranslateCoordinates(c.get(), window, c.root(), 0, 0, &x, &y, &child)) return std::nullopt;
  WindowRect rect{x, y, attributes.width, attributes.height};
  std::vector<unsigned long> extents =
      LongProperty(c.get(), window, c.atom("_NET_FRAME_EXTENTS"), XA_CARDINAL);
  if (extents.size() == 4) {
    rect.left -= static_cast<int>(extents[0]);
    rect.top -= static_cast<int>(extents[2]);
    rect.width += static_cast<int>(extents[0] + extents[1]);
    rect.height += static_cast<int>(extents[2] + extents[3]);
  }
  return rect;
}

pid_t WindowProcessId(WindowId window) {
  Connection c;
  if (!c || window == 0) return 0;
  std::vector<unsigned long> pid = LongProperty(c.get(), window, c.atom("_NET_WM_PID"), XA_CARDINAL);
  return pid.empty() ? 0 : static_cast<pid_t>(pid[0]);
}

std::optional<std::pair<int, int>> CursorPosition() {
  Connection c;
  if (!c) return std::nullopt;
  Window rootReturn = 0, child = 0;
  int rootX = 0, rootY = 0, winX = 0, winY = 0;
  unsigned int mask = 0;
  if (!XQueryPointer(c.get(), c.root(), &rootReturn, &child, &rootX, &rootY, &winX, &winY, &mask))
    return std::nullopt;
  return std::make_pair(rootX, rootY);
}

bool MoveCursor(int x, int y) {
  Connection c;
  if (!c || !c.hasXTest()) return false;
  XTestFakeMotionEvent(c.get(), -1, x, y, CurrentTime);
  XSync(c.get(), False);
  return true;
}

bool MouseButtonInput(MouseButton button, bool down) {
  Connection c;
  if (!c || !c.hasXTest()) return false;
  unsigned int number = button == MouseButton::Left ? 1 : button == MouseButton::Middle ? 2 : 3;
  XTestFakeButtonEvent(c.get(), number, down ? True : False, CurrentTime);
  XSync(c.get(), False);
  return true;
}

bool KeyInput(int virtualKey, bool down) {
  KeySym symbol = KeySymOf(virtualKey);
  if (symbol == NoSymbol) return false;
  Connection c;
  if (!c || !c.hasXTest()) return false;
  KeyCode code = XKeysymToKeycode(c.get(), symbol);
  if (code == 0) return false;
  XTestFakeKeyEvent(c.get(), code, down ? True : False, CurrentTime);
  XSync(c.get(), False);
  return true;
}

std::optional<int> ToggleKeyState(int virtualKey) {
  if (virtualKey != kVkCapital && virtualKey != kVkNumLock && virtualKey != kVkScroll) return std::nullopt;
  Connection c;
  if (!c) return std::nullopt;
  Display* dpy = c.get();
  KeyCode code = XKeysymToKeycode(dpy, KeySymOf(virtualKey));
  int state = 0;
  if (virtualKey == kVkScroll) {
    Bool on = False;
    if (XkbGetNamedIndicator(dpy, c.atom("Scroll Lock"), nullptr, &on, nullptr, nullptr)) state = on ? 1 : 0;
  } else {
    XkbStateRec xkb{};
    if (XkbGetState(dpy, XkbUseCoreKbd, &xkb) != Success) return std::nullopt;
    unsigned int mask = virtualKey == kVkCapital ? LockMask : ModifierMaskOf(dpy, code);
    state = (mask != 0 && (xkb.locked_mods & mask) != 0) ? 1 : 0;
  }
  if (code != 0) {
    char keys[32];
    XQueryKeymap(dpy, keys);
    if ((keys[code / 8] & (1 << (code % 8))) != 0) state |= 0x80;
  }
  return state;
}

}  // namespace plenor
