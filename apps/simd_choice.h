// TILEDEMO_SIMD, read once at start: the SIMD level of the keyed blend (and of the window's
// conversion, which the window's program sets from the level's name).
#pragma once

#include <optional>

#include "apps/command_line.h"
#include "gfx/simd_level.h"

namespace apps {

// Sets the keyed blend to the level TILEDEMO_SIMD names, or to the best one when it is unset or
// empty, and returns the level; a name that is no level, or a level this processor lacks, is
// "NAME: why" on standard error and no level (the program then exits with kUsageError).
std::optional<gfx::SimdLevel> UseSimdFromEnvironment(const ProgramInfo& program);

}  // namespace apps
