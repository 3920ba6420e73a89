// Installing and removing the devices' ports.
#include "pc/emulator/hardware/port_bus.h"

#include <iterator>
#include <utility>

namespace pc {

// Ties a device's ports to the life of a Claim, which removes them through its id when destroyed
// or assigned over. A moved-from claim has a null bus, so the removal happens once. The bus must
// outlive its claims.
PortBus::Claim::Claim(Claim&& other) noexcept
    : bus_(std::exchange(other.bus_, nullptr)), id_(other.id_) {}

PortBus::Claim& PortBus::Claim::operator=(Claim&& other) noexcept {
  if (this == &other) return *this;
  Release();
  bus_ = std::exchange(other.bus_, nullptr);
  id_ = other.id_;
  return *this;
}

PortBus::Claim::~Claim() { Release(); }

void PortBus::Claim::Release() {
  if (bus_) bus_->Remove(id_);
  bus_ = nullptr;
}

PortBus::Claim PortBus::Install(uint16_t first, uint16_t count, Reader read, Writer write) {
  const uint64_t id = next_claim_++;
  // The 32-bit counter lets a range ending at FFFFh finish, where a 16-bit one would wrap to 0.
  for (uint32_t port = first; port < uint32_t{first} + count; ++port)
    ports_[static_cast<uint16_t>(port)] = Handlers{id, read, write};
  return Claim(this, id);
}

void PortBus::Remove(uint64_t claim) {
  // Matching by id spares ports that a later Install took over.
  for (auto it = ports_.begin(); it != ports_.end();)
    it = it->second.claim == claim ? ports_.erase(it) : std::next(it);
}

uint8_t PortBus::In(uint16_t port) const {
  const auto it = ports_.find(port);
  return it == ports_.end() ? 0xFF : it->second.read(port);
}

void PortBus::Out(uint16_t port, uint8_t value) const {
  const auto it = ports_.find(port);
  if (it != ports_.end()) it->second.write(port, value);
}

}  // namespace pc
