#pragma once
// The record walk of TPxGenericDevice::PlayMetafile: reads each record of
// an enhanced metafile through bounds-checked little-endian accessors and
// turns it into the device's state changes and drawing calls.
//
// Every count and offset inside a record is checked against the record's
// size before use; a record whose fields do not fit it, a handle outside
// the metafile's handle map and a number that is not finite make the
// record skipped with a warning through the device's message sink (at most
// kWarningLimit per play, then one notice that more were left out).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/gdi_core/emf_walker.h"

namespace plenor {

class TPxGenericDevice;

class TPxMetafilePlayer {
 public:
  static constexpr int kWarningLimit = 20;

  TPxMetafilePlayer(TPxGenericDevice& device, std::span<const std::uint8_t> data, const EmfHeader& header);
  // Plays the records after the header; stops at the end record, when the
  // device's Abort is set, or at a record that overruns the data (then the
  // device's metafile problem is set and the overrun notice written).
  void Walk();

 private:
  // Plays one record; answers why it was skipped, empty when it was not.
  std::string Play(const EmfRecord& record);
  // The point records, by the 32-bit form of their type (emf::PointRecordOf).
  std::string Poly(std::uint32_t type, const emf::Reader& r, bool small);
  std::string PolyPoly(std::uint32_t type, const emf::Reader& r, bool small);
  std::string ClipRegion(const emf::Reader& r);
  std::string Bitmap(std::uint32_t type, const emf::Reader& r);
  std::string Text(std::uint32_t type, const emf::Reader& r);
  std::string Font(const emf::Reader& r);
  // The object-table index a metafile object index names; -1 when it is
  // outside the handle map.
  int Object(std::uint32_t index) const;
  // Stores a created object under the record's handle index.
  bool StoreHandle(std::uint32_t handle, int object);
  // Pushes the graphic state when a region clip follows at the same level
  // before the level ends, so that the region replaces this clip.
  void ClipLookahead();
  // Pops a pending push: for a region clip at its level, or before a
  // restore that leaves its level.
  void PopPendingPush();
  void Warn(const EmfRecord& record, const std::string& why);

  TPxGenericDevice& device_;
  std::span<const std::uint8_t> data_;
  EmfHeader header_;
  EmfWalker walker_;
  std::vector<int> handles_;
  std::uint32_t current_ = 0;  // number of the record being played
  bool pushPending_ = false;
  int pushLevel_ = 0;  // DC level of the pending push
  // Per record number: a region clip follows at its level (made on first
  // use).
  std::vector<bool> regionAhead_;
  bool regionAheadMade_ = false;
  int warnings_ = 0;
};

}  // namespace plenor
