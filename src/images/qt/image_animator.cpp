#include "images/qt/image_animator.h"

#include <QTimer>

namespace plenor {

TImageAnimator::TImageAnimator(TDibGraphic& image) : image_(image), timer_(std::make_unique<QTimer>()) {
  QObject::connect(timer_.get(), &QTimer::timeout, [this] {
    // Nothing may leave through the event loop: a frame that cannot be
    // shown ends the animation.
    try {
      image_.AnimationTick();
    } catch (...) {
      image_.SetAnimate(false);
    }
  });
  image_.AnimationTimer = [this](bool enabled, int interval) {
    if (enabled) {
      timer_->start(interval);
    } else {
      timer_->stop();
    }
  };
  if (image_.AnimationTimerEnabled()) timer_->start(image_.FrameDelay);
}

TImageAnimator::~TImageAnimator() {
  timer_->stop();
  image_.AnimationTimer = nullptr;
}

bool TImageAnimator::Active() const { return timer_->isActive(); }

int TImageAnimator::Interval() const { return timer_->interval(); }

}  // namespace plenor
