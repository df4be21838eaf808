#include "script/syn_highlighter_zks.h"

#include <algorithm>

namespace plenor {
namespace {
std::vector<std::string>& Highlighters() {
  static std::vector<std::string> list;
  return list;
}
}  // namespace

void RegisterHighlighters() {
  auto& list = Highlighters();
  if (std::find(list.begin(), list.end(), kZksHighlighterClass) == list.end()) list.emplace_back(kZksHighlighterClass);
}

const std::vector<std::string>& RegisteredHighlighters() { return Highlighters(); }

}  // namespace plenor
