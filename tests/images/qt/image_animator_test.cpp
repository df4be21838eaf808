// Frame animation on the Qt event loop, drawn on the raster device after
// each frame change.

#include "images/qt/image_animator.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <vector>

#include "images/gdi/image_gdi.h"
#include "platform/gdi/raster_device.h"

namespace plenor {
namespace {

QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "image_animator_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

constexpr TRgbValue kFrameColours[] = {0xFF0000, 0x00FF00, 0x0000FF};

void AddFrames(TDibGraphic& image, int delay) {
  for (TRgbValue colour : kFrameColours) {
    auto frame = std::make_unique<TDibGraphic>();
    frame->NewImage(2, 2, difTrueColor);
    frame->Fill(colour);
    frame->FrameDelay = delay;
    image.AddFrame(std::move(frame));
  }
  image.ShowFrame(1);
}

TEST(ImageAnimator, FramesFollowInTurnAndAreDrawn) {
  App();
  TDibGraphic image;
  AddFrames(image, 1);
  TImageAnimator animator(image);
  EXPECT_FALSE(animator.Active());
  RasterDevice device(4, 4);
  TCanvas canvas(device);
  std::vector<COLORREF> drawn;
  QEventLoop loop;
  image.OnChange = [&](TDibGraphic* sender) {
    DrawImage(canvas, Rect{0, 0, 4, 4}, *sender);
    drawn.push_back(device.Pixel(3, 3));
    if (drawn.size() == 4) {
      sender->SetAnimate(false);
      loop.quit();
    }
  };
  image.SetAnimate(true);
  EXPECT_TRUE(animator.Active());
  // A guard against a stalled animation, not a measure of its speed.
  QTimer::singleShot(20000, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_EQ(drawn, (std::vector<COLORREF>{RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 0, 0), RGB(0, 255, 0)}));
  EXPECT_EQ(image.ShownFrame(), 2);
  EXPECT_FALSE(animator.Active());
}

TEST(ImageAnimator, TimerFollowsAnimateAndFrameDelay) {
  App();
  TDibGraphic image;
  image.SetAnimate(true);  // no frames: no timer
  TImageAnimator idle(image);
  EXPECT_FALSE(idle.Active());

  TDibGraphic animated;
  AddFrames(animated, 200);
  animated.FrameDelay = 350;
  animated.SetAnimate(true);  // before the animator exists
  {
    TImageAnimator animator(animated);
    EXPECT_TRUE(animator.Active());
    EXPECT_EQ(animator.Interval(), 350);
    animated.AnimationTick();  // shows frame 2, which brings its own delay
    EXPECT_EQ(animated.ShownFrame(), 2);
    EXPECT_EQ(animator.Interval(), 200);
    animated.SetAnimate(false);
    EXPECT_FALSE(animator.Active());
  }
  EXPECT_FALSE(animated.AnimationTimer);
}

}  // namespace
}  // namespace plenor
