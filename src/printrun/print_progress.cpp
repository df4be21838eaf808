/*
 * Keeps the state of a print run's progress display and handles waiting messages at each status
 * change, so that Cancel can arrive between steps.
 */
#include "printrun/print_progress.h"

#include "foundation/run_mode.h"
#include "platform/app/application.h"

namespace plenor {
namespace {

constexpr int kIconCount = 5;

}  // namespace

TFormPrinting::TFormPrinting() = default;

void TFormPrinting::Show() { visible_ = true; }

void TFormPrinting::SetStatus(const std::string& text, int line) {
  if (!visible_) return;
  if (line == 1) action_ = text;
  if (line == 2) page_ = text;
  if (!text.empty()) AddDetailLine(text);
  // Cancel can run inside this call, so the run may be cancelled on return.
  ProcessMessages();
}

void TFormPrinting::AddDetailLine(const std::string& text) {
  if (!detailOpen_ || RunMode() == rmService) return;
  details_.push_back(text);
  while (details_.size() > std::size_t(kMaxDetailLines)) details_.pop_front();
}

void TFormPrinting::SetDetailVisible(bool visible) { detailOpen_ = visible; }

void TFormPrinting::SetIcon(int index) { icon_ = index >= 0 && index < kIconCount ? index : 0; }

void TFormPrinting::Cancel() {
  // Set before the handler runs, so the handler already finds it set.
  cancelling_ = true;
  if (OnCancel) OnCancel();
}

}  // namespace plenor
