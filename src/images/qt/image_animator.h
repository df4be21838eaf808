#pragma once
// An image's frame animation on the Qt event loop: the animator is the
// image's animation timer. While it lives it is installed as the image's
// AnimationTimer, and each timeout calls AnimationTick, which shows the
// next frame and fires the image's change event (owners repaint there).
// The image must outlive the animator; the destructor stops the timer and
// uninstalls it. A frame that cannot be shown stops the animation (the
// error does not reach the event loop). Main thread only.

#include <memory>

#include "images/dib_graphic.h"

class QTimer;

namespace plenor {

class TImageAnimator {
 public:
  explicit TImageAnimator(TDibGraphic& image);
  ~TImageAnimator();
  TImageAnimator(const TImageAnimator&) = delete;
  TImageAnimator& operator=(const TImageAnimator&) = delete;

  bool Active() const;
  int Interval() const;

 private:
  TDibGraphic& image_;
  std::unique_ptr<QTimer> timer_;
};

}  // namespace plenor
