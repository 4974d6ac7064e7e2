// Windows: the thread id and a slot of the system's thread-local storage.
#include "ThisThread.h"

#include <windows.h>

namespace pondrex {

static_assert(TLS_OUT_OF_INDEXES == UINT32_MAX);

uint32_t ThisThreadKey() noexcept {
  return GetCurrentThreadId();
}

TThreadFlag::TThreadFlag() noexcept : slot_(TlsAlloc()) {}

TThreadFlag::~TThreadFlag() {
  if (slot_ != NoSlot)
    TlsFree(slot_);
}

bool TThreadFlag::IsSet() const noexcept {
  return slot_ != NoSlot && TlsGetValue(slot_) != nullptr;
}

void TThreadFlag::Set(bool set) noexcept {
  // Any non-null value marks the flag as set.
  if (slot_ != NoSlot)
    TlsSetValue(slot_, set ? this : nullptr);
}

} // namespace pondrex
