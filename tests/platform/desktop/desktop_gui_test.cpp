#include "platform/desktop/desktop.h"

#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/desktop/xvfb_session.h"

namespace plenor {
namespace {

using test::CommandOutput;
using test::TestWindow;
using test::XvfbSession;

TEST(DesktopWithoutDisplay, EveryCallGivesItsNotFoundAnswer) {
  const char* old = std::getenv("DISPLAY");
  std::string saved = old != nullptr ? old : "";
  ::unsetenv("DISPLAY");
  EXPECT_FALSE(DisplayAvailable());
  EXPECT_TRUE(TopLevelWindows(true).empty());
  EXPECT_TRUE(DescendantWindows(1, true).empty());
  EXPECT_FALSE(DescribeWindow(1).has_value());
  EXPECT_EQ(ForegroundWindow(), 0u);
  EXPECT_FALSE(ActivateDesktopWindow(1));
  EXPECT_FALSE(WindowFrameRect(1).has_value());
  EXPECT_EQ(WindowProcessId(1), 0);
  EXPECT_FALSE(CursorPosition().has_value());
  EXPECT_FALSE(MoveCursor(1, 1));
  EXPECT_FALSE(MouseButtonInput(MouseButton::Left, true));
  EXPECT_FALSE(KeyInput(kVkReturn, true));
  EXPECT_FALSE(ToggleKeyState(kVkCapital).has_value());
  if (!saved.empty()) ::setenv("DISPLAY", saved.c_str(), 1);
}

class DesktopTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    session_ = new XvfbSession();
  }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
  }
  void SetUp() override {
    if (!session_->running()) GTEST_SKIP() << "Xvfb is not available";
  }
  static XvfbSession* session_;
};
XvfbSession* DesktopTest::session_ = nullptr;

TEST_F(DesktopTest, WindowsAreListedWithTitleClassAndVisibility) {
  TestWindow shown("Caf\xC3\xA9 Window", "plenorinst", "PlenorClass");
  TestWindow hidden("Hidden Window", "hid", "Hid", false);
  bool sawShown = false;
  for (const WindowInfo& w : TopLevelWindows(false)) {
    EXPECT_NE(w.id, hidden.id());
    if (w.id == shown.id()) {
      sawShown = true;
      EXPECT_EQ(w.title, "Caf\xE9 Window");  // ANSI
      EXPECT_EQ(w.className, "PlenorClass");
      EXPECT_EQ(w.instance, "plenorinst");
      EXPECT_TRUE(w.visible);
    }
  }
  EXPECT_TRUE(sawShown);
  std::optional<WindowInfo> info = DescribeWindow(hidden.id());
  ASSERT_TRUE(info.has_value());
  EXPECT_FALSE(info->visible);
  bool sawHidden = false;
  for (const WindowInfo& w : TopLevelWindows(true)) sawHidden = sawHidden || w.id == hidden.id();
  EXPECT_TRUE(sawHidden);
  // xdotool finds the same window by name.
  EXPECT_EQ(CommandOutput("xdotool search --name '^Hidden Window$'"), std::to_string(hidden.id()));
}

TEST_F(DesktopTest, ActivationFrameAndProcessMatchXdotool) {
  TestWindow first("First", "first", "First", true, ::getpid());
  TestWindow second("Second", "second", "Second");
  // The window manager focuses a newly mapped window on its own; let that
  // happen first so it cannot take the focus back after our activation.
  ASSERT_TRUE(ActivateDesktopWindow(second.id()));
  ASSERT_TRUE(ActivateDesktopWindow(first.id()));
  EXPECT_EQ(ForegroundWindow(), first.id());
  EXPECT_EQ(CommandOutput("xdotool getactivewindow"), std::to_string(first.id()));
  ASSERT_TRUE(ActivateDesktopWindow(second.id()));
  EXPECT_EQ(CommandOutput("xdotool getactivewindow"), std::to_string(second.id()));
  EXPECT_EQ(WindowProcessId(first.id()), ::getpid());
  EXPECT_EQ(WindowProcessId(second.id()), 0);

  std::optional<WindowRect> frame = WindowFrameRect(first.id());
  ASSERT_TRUE(frame.has_value());
  std::string geometry = CommandOutput("xdotool getwindowgeometry --shell " + std::to_string(first.id()));
  EXPECT_NE(geometry.find("WIDTH=300"), std::string::npos) << geometry;
  EXPECT_GE(frame->width, 300);
  EXPECT_GT(frame->height, 200);  // the manager's title bar is part of the frame
}

TEST_F(DesktopTest, MinimizedWindowIsRestoredByActivation) {
  TestWindow window("Minimized", "min", "Min");
  ASSERT_EQ(CommandOutput("xdotool windowminimize --sync " + std::to_string(window.id()) + " && echo ok"), "ok");
  std::optional<WindowInfo> info = DescribeWindow(window.id());
  ASSERT_TRUE(info.has_value());
  EXPECT_TRUE(info->visible);  // minimized still counts as shown
  EXPECT_TRUE(ActivateDesktopWindow(window.id()));
  EXPECT_EQ(CommandOutput("xdotool getactivewindow"), std::to_string(window.id()));
}

TEST_F(DesktopTest, CursorAndButtonsGoThroughXTest) {
  ASSERT_TRUE(MoveCursor(123, 45));
  EXPECT_EQ(CommandOutput("xdotool getmouselocation --shell | head -2 | tr '\\n' ' '"), "X=123 Y=45 ");
  std::optional<std::pair<int, int>> position = CursorPosition();
  ASSERT_TRUE(position.has_value());
  EXPECT_EQ(*position, std::make_pair(123, 45));

  TestWindow window("Clicks", "clicks", "Clicks");
  std::optional<WindowRect> frame = WindowFrameRect(window.id());
  ASSERT_TRUE(frame.has_value());
  ASSERT_TRUE(MoveCursor(frame->left + 150, frame->top + frame->height - 50));
  EXPECT_TRUE(MouseButtonInput(MouseButton::Right, true));
  EXPECT_TRUE(MouseButtonInput(MouseButton::Right, false));
  XEvent event;
  bool pressed = false;
  for (int i = 0; i < 200 && !pressed; ++i) {
    while (XCheckWindowEvent(window.display(), window.id(), ButtonPressMask, &event)) {
      pressed = event.xbutton.button == Button3;
    }
    if (!pressed) usleep(10000);
  }
  EXPECT_TRUE(pressed);
}

TEST_F(DesktopTest, KeysReachTheFocusedWindow) {
  TestWindow window("Typing", "typing", "Typing");
  ASSERT_TRUE(ActivateDesktopWindow(window.id()));
  EXPECT_TRUE(KeyInput('Q', true));
  EXPECT_TRUE(KeyInput('Q', false));
  EXPECT_EQ(window.NextKeyPress(), static_cast<KeySym>(XK_q));
  EXPECT_TRUE(KeyInput(kVkReturn, true));
  EXPECT_TRUE(KeyInput(kVkReturn, false));
  EXPECT_EQ(window.NextKeyPress(), static_cast<KeySym>(XK_Return));
  EXPECT_FALSE(KeyInput(0xFF, true));  // no such key
}

TEST_F(DesktopTest, CapsLockStateFollowsTheKey) {
  std::optional<int> before = ToggleKeyState(kVkCapital);
  ASSERT_TRUE(before.has_value());
  CommandOutput("xdotool key Caps_Lock");
  std::optional<int> after = ToggleKeyState(kVkCapital);
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(*after, *before ^ 1);
  CommandOutput("xdotool key Caps_Lock");
  EXPECT_EQ(ToggleKeyState(kVkCapital), before);
  EXPECT_FALSE(ToggleKeyState('A').has_value());
  EXPECT_TRUE(ToggleKeyState(kVkNumLock).has_value());
}

}  // namespace
}  // namespace plenor
