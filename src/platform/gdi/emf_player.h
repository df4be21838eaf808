#pragma once
// Plays enhanced metafiles written by the metafile recorder onto any device
// context (the raster device for preview and tests).
//
// The metafile's frame is mapped onto a destination rectangle of the
// target in device pixels; the metafile's own mapping records are applied
// on top, so drawing lands where it would on the reference device, scaled.
// The target's state is saved before and restored after the play. Records
// are read with every count and offset checked against the record: a
// header that is not an enhanced-metafile header raises EGdiError "This is
// not an enhanced metafile"; a record that overruns the data ends the play
// (what came before stays drawn) and is reported in the result.

#include <cstdint>
#include <span>
#include <string>

#include "platform/gdi/device_context.h"

namespace plenor {

struct EmfHeader {
  Rect bounds;             // device pixels of the reference device, inclusive
  Rect frame;              // 0.01 mm
  std::uint32_t bytes = 0;
  std::uint32_t records = 0;
  std::uint16_t handles = 0;
  Size device;             // reference device, pixels
  Size millimeters;        // reference device, mm
  Size micrometers;        // reference device, um (0 when the header has no extension)
};

// Reads and checks the header record; raises EGdiError when the data is no
// enhanced metafile.
EmfHeader ReadEmfHeader(std::span<const std::uint8_t> data);

struct EmfPlayResult {
  bool complete = true;        // false: the walk stopped at a broken record
  std::uint32_t played = 0;    // records walked, the header included
  std::uint32_t skipped = 0;   // record types this player does not draw
  std::string problem;         // what stopped the walk
};

// Plays the metafile into `dest` (device pixels of `target`).
EmfPlayResult PlayEnhMetaFile(DeviceContext& target, std::span<const std::uint8_t> data, const Rect& dest);

}  // namespace plenor
