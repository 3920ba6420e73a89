// Byte, word and block access to the emulated PC's memory.
#include "pc/memory.h"

#include <algorithm>
#include <cstring>

namespace pc {

// Allocates the array zeroed and reaches it through segment and offset. The highest address,
// FFFFh:FFFFh, is 10FFEFh, which lies inside it. Block operations take a direct span when the
// range fits in the segment and otherwise go byte by byte, so that offsets wrap.
Memory::Memory() : bytes_(new uint8_t[kMemorySize]()) {}

uint16_t Memory::Read16(uint16_t seg, uint16_t off) const {
  // The cast wraps the offset: a word at FFFFh takes its high byte from offset 0 of the same
  // segment.
  return static_cast<uint16_t>(Read8(seg, off) | (Read8(seg, static_cast<uint16_t>(off + 1)) << 8));
}

void Memory::Write16(uint16_t seg, uint16_t off, uint16_t v) {
  Write8(seg, off, static_cast<uint8_t>(v));
  Write8(seg, static_cast<uint16_t>(off + 1), static_cast<uint8_t>(v >> 8));
}

uint32_t Memory::Read32(uint16_t seg, uint16_t off) const {
  return Read16(seg, off) | (uint32_t{Read16(seg, static_cast<uint16_t>(off + 2))} << 16);
}

void Memory::Write32(uint16_t seg, uint16_t off, uint32_t v) {
  Write16(seg, off, static_cast<uint16_t>(v));
  Write16(seg, static_cast<uint16_t>(off + 2), static_cast<uint16_t>(v >> 16));
}

std::span<uint8_t> Memory::Span(uint16_t seg, uint16_t off, uint32_t length) {
  // The sum needs 32 bits. From FFF0h, 10h bytes reach exactly 10000h and fit, while 11h would
  // wrap.
  if (uint32_t{off} + length > 0x10000) return {};
  return {bytes_.get() + Linear(seg, off), length};
}

std::span<const uint8_t> Memory::Span(uint16_t seg, uint16_t off, uint32_t length) const {
  if (uint32_t{off} + length > 0x10000) return {};
  return {bytes_.get() + Linear(seg, off), length};
}

void Memory::CopyIn(uint16_t seg, uint16_t off, std::span<const uint8_t> from) {
  // An empty span also results from a zero length, so the second test keeps that case out of the
  // loop.
  if (auto to = Span(seg, off, static_cast<uint32_t>(from.size())); !to.empty() || from.empty()) {
    std::copy(from.begin(), from.end(), to.begin());
    return;
  }
  for (size_t i = 0; i < from.size(); ++i) Write8(seg, static_cast<uint16_t>(off + i), from[i]);
}

void Memory::CopyOut(uint16_t seg, uint16_t off, std::span<uint8_t> to) const {
  if (auto from = Span(seg, off, static_cast<uint32_t>(to.size())); !from.empty() || to.empty()) {
    std::copy(from.begin(), from.end(), to.begin());
    return;
  }
  for (size_t i = 0; i < to.size(); ++i) to[i] = Read8(seg, static_cast<uint16_t>(off + i));
}

void Memory::Fill(uint16_t seg, uint16_t off, uint32_t length, uint8_t value) {
  if (auto to = Span(seg, off, length); !to.empty() || length == 0) {
    std::fill(to.begin(), to.end(), value);
    return;
  }
  // A length above 64 KiB comes here as well and goes round the segment more than once.
  for (uint32_t i = 0; i < length; ++i) Write8(seg, static_cast<uint16_t>(off + i), value);
}

}  // namespace pc
