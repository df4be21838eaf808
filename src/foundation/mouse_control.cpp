#include "foundation/mouse_control.h"

namespace plenor {
namespace {

MouseButton DesktopButton(TMouseButton button) {
  switch (button) {
    case mbRight: return MouseButton::Right;
    case mbMiddle: return MouseButton::Middle;
    default: return MouseButton::Left;
  }
}

}  // namespace

void TMouseControl::SetButtonState(tMouseButtonstate state) {
  buttonState_ = state;
  MouseButtonInput(DesktopButton(button_), state == bsDown);
}

void TMouseControl::ReadPosition() {
  if (auto position = CursorPosition()) {
    x_ = position->first;
    y_ = position->second;
  }
}

int TMouseControl::X() {
  ReadPosition();
  return x_;
}

int TMouseControl::Y() {
  ReadPosition();
  return y_;
}

void TMouseControl::SetX(int x) {
  x_ = x;
  MoveCursor(x_, y_);
}

void TMouseControl::SetY(int y) {
  y_ = y;
  MoveCursor(x_, y_);
}

void TMouseControl::MouseDown() { MouseButtonInput(DesktopButton(button_), true); }

void TMouseControl::MouseUp() { MouseButtonInput(DesktopButton(button_), false); }

void TMouseControl::MouseClick() {
  MouseDown();
  MouseUp();
}

}  // namespace plenor
