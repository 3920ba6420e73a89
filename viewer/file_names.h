// The names of the program's three files, as it opens them: the map and the two tiles.
#pragma once

#include <array>
#include <string_view>

namespace viewer {

inline constexpr char kMapFileName[] = "map1.map";
inline constexpr char kGrassFileName[] = "grass.nen";
inline constexpr char kWaterFileName[] = "water.nen";

// The three, in the order the program reads them.
inline constexpr std::array<std::string_view, 3> kFileNames = {kMapFileName, kGrassFileName,
                                                               kWaterFileName};

}  // namespace viewer
