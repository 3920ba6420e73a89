// The emulated PC's memory: 1 MiB + 64 KiB addressed as real mode does, segment * 16 + offset.
// Offsets are 16-bit and wrap inside their segment, so no segment:offset can reach host memory
// outside the array.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace pc {

// A real-mode far address. The interrupt vector table stores it offset first, then segment.
struct FarAddress {
  uint16_t segment = 0;
  uint16_t offset = 0;

  constexpr uint32_t Linear() const { return uint32_t{segment} * 16u + offset; }
  constexpr uint32_t Packed() const { return (uint32_t{segment} << 16) | offset; }
  static constexpr FarAddress FromPacked(uint32_t v) {
    return {static_cast<uint16_t>(v >> 16), static_cast<uint16_t>(v & 0xFFFF)};
  }
  friend constexpr bool operator==(FarAddress, FarAddress) = default;
};

inline constexpr uint32_t kMemorySize = 0x100000 + 0x10000;
inline constexpr uint16_t kConventionalTop = 0xA000;  // first paragraph past 640 KiB
inline constexpr uint16_t kVideoSegment = 0xA000;     // mode 13h: 64,000 bytes, a byte a pixel
// Mode 13h's screen at kVideoSegment:0000, row by row.
inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;
inline constexpr uint32_t kScreenBytes = kScreenWidth * kScreenHeight;
inline constexpr uint16_t kTextSegment = 0xB800;  // colour text modes: character, attribute

class Memory {
 public:
  Memory();

  uint8_t Read8(uint16_t seg, uint16_t off) const { return bytes_[Linear(seg, off)]; }
  void Write8(uint16_t seg, uint16_t off, uint8_t v) { bytes_[Linear(seg, off)] = v; }
  // Words and dwords are little-endian; each byte's offset wraps inside the segment.
  uint16_t Read16(uint16_t seg, uint16_t off) const;
  void Write16(uint16_t seg, uint16_t off, uint16_t v);
  uint32_t Read32(uint16_t seg, uint16_t off) const;
  void Write32(uint16_t seg, uint16_t off, uint32_t v);

  // A direct view of `length` bytes from seg:off when they do not wrap past offset FFFFh,
  // otherwise an empty span: callers then go byte by byte through Read8/Write8.
  std::span<uint8_t> Span(uint16_t seg, uint16_t off, uint32_t length);
  std::span<const uint8_t> Span(uint16_t seg, uint16_t off, uint32_t length) const;

  // Copies between host bytes and emulated memory, wrapping inside the segment.
  void CopyIn(uint16_t seg, uint16_t off, std::span<const uint8_t> from);
  void CopyOut(uint16_t seg, uint16_t off, std::span<uint8_t> to) const;
  void Fill(uint16_t seg, uint16_t off, uint32_t length, uint8_t value);

  // The whole array, for the VGA's scan-out and for tests.
  std::span<uint8_t> Raw() { return {bytes_.get(), kMemorySize}; }
  std::span<const uint8_t> Raw() const { return {bytes_.get(), kMemorySize}; }

  static constexpr uint32_t Linear(uint16_t seg, uint16_t off) { return uint32_t{seg} * 16u + off; }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
};

}  // namespace pc
