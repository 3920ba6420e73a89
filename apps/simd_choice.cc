// TILEDEMO_SIMD's level, set before the program draws anything.
#include "apps/simd_choice.h"

#include <cstdio>
#include <cstdlib>

namespace apps {

std::optional<gfx::SimdLevel> UseSimdFromEnvironment(const ProgramInfo& program) {
  const gfx::SimdChoice choice = gfx::ChooseSimdLevel(std::getenv("TILEDEMO_SIMD"));
  if (!choice.error.empty()) {
    std::fprintf(stderr, "%s: %s\n", program.name, choice.error.c_str());
    return std::nullopt;
  }
  gfx::UseSimdLevel(choice.level);
  return choice.level;
}

}  // namespace apps
