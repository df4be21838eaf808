#include "platform/app/application.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <atomic>

namespace plenor {
namespace {
std::atomic<bool> terminated{false};
}

void ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

int RunMessageLoop() {
  if (terminated) return 0;
  return QCoreApplication::exec();
}

void Terminate(int exitCode) {
  terminated = true;
  QCoreApplication::exit(exitCode);
}

bool Terminated() { return terminated; }

TTimer::TTimer() : timer_(std::make_unique<QTimer>()) {
  timer_->setInterval(1000);
  QObject::connect(timer_.get(), &QTimer::timeout, [this] {
    if (OnTimer) OnTimer();
  });
}

TTimer::~TTimer() = default;

int TTimer::Interval() const { return timer_->interval(); }

void TTimer::SetInterval(int milliseconds) { timer_->setInterval(milliseconds); }

bool TTimer::Enabled() const { return timer_->isActive(); }

void TTimer::SetEnabled(bool enabled) {
  if (enabled) timer_->start();
  else timer_->stop();
}

TFdWatch::TFdWatch(int fd, std::function<void()> onReadable)
    : notifier_(std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read)), onReadable_(std::move(onReadable)) {
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
    if (onReadable_) onReadable_();
  });
}

TFdWatch::~TFdWatch() = default;

}  // namespace plenor
