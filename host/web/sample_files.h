// The sample map and tiles of data/, built into the page so that it shows the viewer before the
// user has any files of their own.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace host {

// The sample of the program's file of that name; empty for any other name.
std::span<const uint8_t> SampleFile(std::string_view name);

}  // namespace host
