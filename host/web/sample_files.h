// The sample map and tiles of data/, built into the page so that it shows the viewer before the
// user has any files of their own.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace host {

// The sample file of that name ("map1.map", "grass.nen", "water.nen"); empty for any other.
std::span<const uint8_t> SampleFile(std::string_view name);

}  // namespace host
