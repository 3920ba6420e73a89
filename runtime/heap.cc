// The far heap: the program's arrays, each in a paragraph-aligned block of its own, taken in
// order from the free memory after the loaded program.
#include "pc/machine.h"
#include "runtime/runtime.h"

namespace runtime {

uint16_t Runtime::AllocateArray(uint32_t bytes, CodeSite site) {
  const uint32_t paragraphs = (bytes + 15) / 16;
  if (paragraphs > uint32_t{heap_end_} - heap_next_) Fail(kOutOfMemory, site);
  const uint16_t segment = heap_next_;
  heap_next_ = static_cast<uint16_t>(heap_next_ + paragraphs);
  machine_.memory().Fill(segment, 0, paragraphs * 16, 0);
  return segment;
}

}  // namespace runtime
