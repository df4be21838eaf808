#pragma once
// The process's run mode, fixed once by the main program and read by every
// subsystem (scripts see it as RUNMODE).

#include <cstdint>

namespace plenor {

inline constexpr std::uint8_t rmDesigner = 0;
inline constexpr std::uint8_t rmService = 1;
inline constexpr std::uint8_t rmMonitor = 2;
inline constexpr std::uint8_t rmClean = 6;

// 0 until the main program sets it.
inline std::uint8_t RunMode = rmDesigner;

}  // namespace plenor
