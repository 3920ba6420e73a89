// The window's icon: a 32 x 32 picture of our own, four tiles of the viewer's map, grass and
// water crossed, as ARGB pixels row after row.
#pragma once

#include <array>
#include <cstdint>

namespace host {

inline constexpr int kIconSize = 32;

std::array<uint32_t, kIconSize * kIconSize> WindowIcon();

}  // namespace host
