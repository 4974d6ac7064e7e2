/*
 * Keeps the port count and module reference under one lock; taking and dropping references run
 * outside it, and Keep decides which reference stays.
 */
#include "TModuleHold.h"

#include <mutex>

namespace pondrex {

void *TModuleHold::Keep(void *reference, bool forOpenedPort) {
  const std::lock_guard lock(lock_);
  if (forOpenedPort)
    ++openPorts_;
  // A second reference, or one arriving with no port open, goes back to the caller to drop.
  if (held_ != nullptr || openPorts_ == 0)
    return reference;
  held_ = reference;
  return nullptr;
}

void TModuleHold::PortOpened() {
  if (void *surplus = Keep(take_(), true))
    drop_(surplus);
}

void TModuleHold::PortClosed() {
  const std::lock_guard lock(lock_);
  --openPorts_;
}

void TModuleHold::Sync() {
  bool portOpen = false;
  void *drop = nullptr;
  {
    const std::lock_guard lock(lock_);
    portOpen = openPorts_ > 0;
    if (portOpen && held_ != nullptr)
      return;
    // No port open: the hold is detached under the lock and dropped after it.
    if (!portOpen) {
      drop = held_;
      held_ = nullptr;
    }
  }
  // A port open without the hold: taking it failed before.
  if (portOpen)
    drop = Keep(take_(), false);
  if (drop != nullptr)
    drop_(drop);
}

int32_t TModuleHold::OpenPorts() {
  const std::lock_guard lock(lock_);
  return openPorts_;
}

bool TModuleHold::Held() {
  const std::lock_guard lock(lock_);
  return held_ != nullptr;
}

} // namespace pondrex
