// The library's hold on itself while any of its serial ports is open: a
// reference to its own module, so that a host that frees the library then
// does not unmap code that the ports' threads run. The reference is taken
// when a port opens and dropped at the end of an export once no port is
// open. The count of open ports and the reference change together, under
// one lock: a port that opens while the reference is being dropped takes a
// new one, so no port is ever open without it. Taking and dropping the
// reference themselves (the system's loader) run outside the lock.
#pragma once

#include "SlimLock.h"

#include <cstdint>

namespace pondrex {

class TModuleHold {
public:
  // A new reference to the module (null when none could be taken), and the
  // release of one.
  using TTakeReference = void *(*)();
  using TDropReference = void (*)(void *reference);

  constexpr TModuleHold(TTakeReference take, TDropReference drop) : take_(take), drop_(drop) {}
  TModuleHold(const TModuleHold &) = delete;
  TModuleHold &operator=(const TModuleHold &) = delete;

  // A port opened, on any thread: the hold is taken if it is not.
  void PortOpened();
  // A port closed, on any thread; the hold stays until the next Sync.
  void PortClosed();
  // At the end of an export: drops the hold when no port is open, takes it
  // when one is open and it is not held (an earlier take failed).
  void Sync();

  int32_t OpenPorts();
  bool Held();

private:
  // Makes reference the hold when there is none and a port is open (or
  // always, with forOpenedPort); returns what is left to drop.
  void *Keep(void *reference, bool forOpenedPort);

  TTakeReference take_;
  TDropReference drop_;
  TSlimLock lock_;
  int32_t openPorts_ = 0;
  void *held_ = nullptr;
};

} // namespace pondrex
