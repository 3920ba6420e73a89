// The register set that the DOS and BIOS services take and return, as INT 21h and INT 10h use it;
// pc/services.h names the functions.
#pragma once

#include <cstdint>
#include <type_traits>

namespace pc {

// The numbers of a service's functions are enumerations (pc/services.h).
template <typename T>
concept ServiceFunction = std::is_enum_v<T>;

struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, ds = 0, es = 0;
  bool carry = false;
  bool zero = false;

  uint8_t al() const { return static_cast<uint8_t>(ax); }
  uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
  uint8_t bl() const { return static_cast<uint8_t>(bx); }
  uint8_t bh() const { return static_cast<uint8_t>(bx >> 8); }
  uint8_t cl() const { return static_cast<uint8_t>(cx); }
  uint8_t ch() const { return static_cast<uint8_t>(cx >> 8); }
  uint8_t dl() const { return static_cast<uint8_t>(dx); }
  uint8_t dh() const { return static_cast<uint8_t>(dx >> 8); }
  void set_al(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
  void set_ah(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
  void set_bl(uint8_t v) { bx = static_cast<uint16_t>((bx & 0xFF00) | v); }
  void set_bh(uint8_t v) { bx = static_cast<uint16_t>((bx & 0x00FF) | (v << 8)); }
  void set_cl(uint8_t v) { cx = static_cast<uint16_t>((cx & 0xFF00) | v); }
  void set_ch(uint8_t v) { cx = static_cast<uint16_t>((cx & 0x00FF) | (v << 8)); }
  void set_dl(uint8_t v) { dx = static_cast<uint16_t>((dx & 0xFF00) | v); }
  void set_dh(uint8_t v) { dx = static_cast<uint16_t>((dx & 0x00FF) | (v << 8)); }

  // The registers of a service call: AH the function (a DosFunction, VideoFunction or
  // KeyboardFunction), AL its subfunction or argument.
  template <ServiceFunction Function, typename Argument = uint8_t>
  static Registers Call(Function function, Argument argument = 0) {
    Registers r;
    r.set_ah(static_cast<uint8_t>(function));
    r.set_al(static_cast<uint8_t>(argument));
    return r;
  }
};

}  // namespace pc
