#pragma once
// The print run's progress window without a window: the action and page
// lines, the icon, the Cancel request and the detail lines that become the
// results file. Detail lines are kept only while the detail pane is open
// and never in the service, at most 300 of them (the oldest go first). The
// designer's window shows this model; the service has only the model.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

namespace plenor {

inline constexpr int kMaxDetailLines = 300;

class TFormPrinting {
 public:
  TFormPrinting();

  // The window is shown (it always exists during a run; only shown ones
  // show status lines).
  bool Visible() const { return visible_; }
  void Show();

  // Line 1 sets the action line, line 2 the page line; a non-empty text
  // also becomes a detail line. Only while the window is shown.
  void SetStatus(const std::string& text, int line);
  void AddDetailLine(const std::string& text);
  void SetDetailVisible(bool visible);
  bool DetailOpen() const { return detailOpen_; }
  // The icon of the device kind; an index without an icon gives icon 0.
  void SetIcon(int index);
  int Icon() const { return icon_; }
  // Cancel: the warning shows and the handler (the print run's cancel) runs.
  void Cancel();
  std::function<void()> OnCancel;
  bool Cancelling() const { return cancelling_; }

  const std::string& ActionLine() const { return action_; }
  const std::string& PageLine() const { return page_; }
  const std::deque<std::string>& DetailLines() const { return details_; }

 private:
  bool visible_ = false;
  bool detailOpen_ = false;
  bool cancelling_ = false;
  int icon_ = 0;
  std::string action_;
  std::string page_ = "Processing...";
  std::deque<std::string> details_;
};

}  // namespace plenor
