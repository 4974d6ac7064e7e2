/*
 * Windows builds: the pointer-sized field serves as an SRWLOCK, always taken and released
 * exclusively.
 */
#include "SlimLock.h"

#include <windows.h>

namespace pondrex {

static_assert(sizeof(SRWLOCK) == sizeof(void *));

void TSlimLock::lock() noexcept {
  AcquireSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&srw_));
}

void TSlimLock::unlock() noexcept {
  ReleaseSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&srw_));
}

} // namespace pondrex
