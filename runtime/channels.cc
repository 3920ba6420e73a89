// Numbered file channels: sequential input through a buffer of its own for each, as the map
// reader uses them.
#include "pc/machine.h"
#include "pc/services.h"
#include "runtime/runtime.h"

namespace runtime {

Runtime::Channel& Runtime::ChannelAt(int number, CodeSite site) {
  if (number < 1 || number > kChannelCount) Fail(kBadFileNameOrNumber, site);
  return channels_[static_cast<size_t>(number - 1)];
}

void Runtime::OpenChannel(int number, std::string_view name, CodeSite site) {
  CloseChannel(number, site);
  const uint16_t handle = OpenForReading(name, pc::kOpenReadOnly, site);
  ChannelAt(number, site) = Channel{.open = true, .handle = handle};
}

void Runtime::CloseChannel(int number, CodeSite site) {
  Channel& c = ChannelAt(number, site);
  if (!c.open) return;
  c.open = false;
  Close(c.handle, site);
}

std::optional<uint8_t> Runtime::ReadChannelByte(int number, CodeSite site) {
  Channel& c = ChannelAt(number, site);
  if (c.at_end) return std::nullopt;
  const uint16_t buffer = ChannelBuffer(number);
  if (c.position == c.count) {
    c.buffer_start += c.count;
    c.count = Read(c.handle, data_segment(), buffer, kChannelBytes, site);
    c.position = 0;
    if (c.count == 0) {
      c.at_end = true;
      return std::nullopt;
    }
  }
  const uint8_t b =
      machine_.memory().Read8(data_segment(), static_cast<uint16_t>(buffer + c.position));
  // Ctrl+Z ends a text file; the position stays on it, so every later read ends there too.
  if (b == 0x1A) {
    c.at_end = true;
    return std::nullopt;
  }
  ++c.position;
  return b;
}

void Runtime::PushBackChannelByte(int number) {
  Channel& c = ChannelAt(number, {0});  // only after a read of the same channel succeeded
  if (c.position > 0) --c.position;
}

uint32_t Runtime::ChannelOffset(int number) const {
  if (number < 1 || number > kChannelCount) return 0;
  const Channel& c = channels_[static_cast<size_t>(number - 1)];
  return c.buffer_start + c.position;
}

}  // namespace runtime
