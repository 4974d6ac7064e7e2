// Native builds: the kernel's thread id and POSIX thread-specific data.
#include "ThisThread.h"

#include <pthread.h>
#include <unistd.h>

#include <type_traits>

namespace pondrex {

static_assert(std::is_same_v<pthread_key_t, unsigned int>);

uint32_t ThisThreadKey() noexcept {
  return static_cast<uint32_t>(gettid());
}

TThreadFlag::TThreadFlag() noexcept {
  pthread_key_t key = 0;
  if (pthread_key_create(&key, nullptr) == 0)
    slot_ = key;
}

TThreadFlag::~TThreadFlag() {
  if (slot_ != NoSlot)
    pthread_key_delete(slot_);
}

bool TThreadFlag::IsSet() const noexcept {
  return slot_ != NoSlot && pthread_getspecific(slot_) != nullptr;
}

void TThreadFlag::Set(bool set) noexcept {
  // Any non-null value marks the flag as set.
  if (slot_ != NoSlot)
    pthread_setspecific(slot_, set ? this : nullptr);
}

} // namespace pondrex
