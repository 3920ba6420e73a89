// The SIMD levels the program's hot paths come in (the keyed blend here, the window's conversion in
// the host), which of them this processor can run, and the choice of one at start.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace gfx {

// Each level is compiled in only where its target can run it: sse2 and avx512 on x86-64, neon on
// 64-bit ARM, simd128 in WebAssembly built with SIMD; portable everywhere.
enum class SimdLevel { kPortable, kSse2, kAvx512, kNeon, kSimd128 };
inline constexpr SimdLevel kSimdLevels[] = {SimdLevel::kPortable, SimdLevel::kSse2,
                                            SimdLevel::kAvx512, SimdLevel::kNeon,
                                            SimdLevel::kSimd128};

// "portable", "sse2", "avx512", "neon", "simd128": the names TILEDEMO_SIMD takes.
const char* SimdLevelName(SimdLevel level);
std::optional<SimdLevel> ParseSimdLevel(std::string_view name);

// Whether this build has the level and this processor runs it.
bool HasSimdLevel(SimdLevel level);
// The fastest level HasSimdLevel allows: what PutSpriteKeyed uses unless told otherwise.
SimdLevel BestSimdLevel();

// The level the keyed blend of every Graphics uses from now on; HasSimdLevel(level) must hold.
void UseSimdLevel(SimdLevel level);
SimdLevel CurrentSimdLevel();

// The level a TILEDEMO_SIMD value asks for: unset or empty, the best; a level's name, that level
// when `has` allows it. Otherwise `error` says why it cannot be had, and `level` means nothing.
struct SimdChoice {
  SimdLevel level = SimdLevel::kPortable;
  std::string error;
};
SimdChoice ChooseSimdLevel(const char* requested, bool (*has)(SimdLevel) = HasSimdLevel);

}  // namespace gfx
