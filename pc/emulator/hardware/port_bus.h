// The I/O port bus. Each device installs handlers for its own ports and they leave the bus when
// the device goes; the bus knows no device by name. A port nothing answers reads FFh (the bus
// floats high) and drops what is written to it.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>

namespace pc {

class PortBus {
 public:
  using Reader = std::function<uint8_t(uint16_t port)>;
  using Writer = std::function<void(uint16_t port, uint8_t value)>;

  // `count` ports from `first` answered by one device, for as long as this object lives.
  class Claim {
   public:
    Claim(Claim&& other) noexcept;
    Claim& operator=(Claim&& other) noexcept;
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;
    ~Claim();

   private:
    friend class PortBus;
    Claim(PortBus* bus, uint64_t id) : bus_(bus), id_(id) {}
    void Release();

    PortBus* bus_;
    uint64_t id_;
  };

  PortBus() = default;
  PortBus(const PortBus&) = delete;
  PortBus& operator=(const PortBus&) = delete;

  // A port already claimed is taken over; the claim of its earlier device no longer answers it.
  [[nodiscard]] Claim Install(uint16_t first, uint16_t count, Reader read, Writer write);

  uint8_t In(uint16_t port) const;
  void Out(uint16_t port, uint8_t value) const;

 private:
  struct Handlers {
    uint64_t claim;  // which claim answers the port
    Reader read;
    Writer write;
  };
  void Remove(uint64_t claim);

  std::unordered_map<uint16_t, Handlers> ports_;
  uint64_t next_claim_ = 1;
};

}  // namespace pc
