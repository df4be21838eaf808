#pragma once
// The script editor's syntax highlighter class and its registration with the
// editor's list of highlighters at start-up. The highlighting rules belong to
// the script editor's own work.

#include <string>
#include <vector>

namespace plenor {

inline constexpr const char* kZksHighlighterClass = "TSynHighlighterZKS";

// Adds TSynHighlighterZKS to the list (once).
void RegisterHighlighters();
// The class names of the registered highlighters, in registration order.
const std::vector<std::string>& RegisteredHighlighters();

}  // namespace plenor
