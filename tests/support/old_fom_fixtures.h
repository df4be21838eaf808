#pragma once
// The older-format form files that tests/fixtures/oldfom/build.py lays out
// from the format's tables, and copies of them with some bytes changed.

#include <cstddef>
#include <string>

#include "support/temp_home.h"

namespace plenor::test {

// A file of the fixture folder (a name, or a path below it).
inline std::string OldFomFixture(const std::string& name) {
  return std::string(PLENOR_TEST_SOURCE_DIR) + "/fixtures/oldfom/" + name;
}

// Writes the fixture to target with bytes put in at offset, cut to size
// bytes when size is not 0; returns target.
inline std::string PatchedOldFomFixture(const std::string& fixture, const std::string& target, size_t offset,
                                        const std::string& bytes, size_t size = 0) {
  std::string data = ReadFile(OldFomFixture(fixture));
  data.replace(offset, bytes.size(), bytes);
  if (size) data.resize(size);
  WriteFile(target, data);
  return target;
}

}  // namespace plenor::test
