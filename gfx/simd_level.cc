// The SIMD levels' names and the choice of one from a TILEDEMO_SIMD value.
#include "gfx/simd_level.h"

#include <cstring>

namespace gfx {

// Ties SIMD levels to their names and picks one of them. ParseSimdLevel compares the text with
// SimdLevelName for each entry of kSimdLevels, so the switch alone defines the accepted spellings,
// matched exactly. ChooseSimdLevel builds on both.
const char* SimdLevelName(SimdLevel level) {
  switch (level) {
    case SimdLevel::kPortable:
      return "portable";
    case SimdLevel::kSse2:
      return "sse2";
    case SimdLevel::kAvx512:
      return "avx512";
    case SimdLevel::kNeon:
      return "neon";
    case SimdLevel::kSimd128:
      return "simd128";
  }
  return "?";
}

std::optional<SimdLevel> ParseSimdLevel(std::string_view name) {
  for (const SimdLevel level : kSimdLevels) {
    if (name == SimdLevelName(level)) return level;
  }
  return std::nullopt;
}

SimdLevel BestSimdLevel() { return ChooseSimdLevel(nullptr).level; }

SimdChoice ChooseSimdLevel(const char* requested, bool (*has)(SimdLevel)) {
  SimdChoice choice;
  std::string levels;  // the levels `has` allows, for the messages
  for (const SimdLevel level : kSimdLevels) {
    // Each allowed level replaces the one before: with portable, sse2 and avx512 allowed, avx512
    // stays. If `has` refuses them all, kPortable remains.
    if (!has(level)) continue;
    choice.level = level;  // kSimdLevels has each target's levels slowest first
    levels += levels.empty() ? "" : ", ";
    levels += SimdLevelName(level);
  }
  if (requested == nullptr || *requested == '\0') return choice;
  const std::optional<SimdLevel> level = ParseSimdLevel(requested);
  if (!level) {
    // The names are spelled out here as well, so a new level must be added to this text by hand.
    choice.error =
        std::string("TILEDEMO_SIMD=") + requested +
        " names no SIMD level (portable, sse2, avx512, neon or simd128); here: " + levels;
  } else if (!has(*level)) {
    choice.error = std::string("TILEDEMO_SIMD=") + requested +
                   ": this processor or build lacks that level; here: " + levels;
  } else {
    choice.level = *level;
  }
  return choice;
}

}  // namespace gfx
