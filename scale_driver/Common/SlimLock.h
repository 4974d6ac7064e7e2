// A lock for the few process-wide objects that threads share; it is held for
// a handful of instructions and never while other code runs. On Windows it
// is the system's slim reader/writer lock: the library keeps no record of
// the threads that take it, and nothing of it is left behind when the
// library is unloaded. Natively it is a std::mutex. It meets BasicLockable,
// so std::lock_guard takes it.
#pragma once

#ifndef _WIN32
#include <mutex>
#endif

namespace pondrex {

class TSlimLock {
public:
  TSlimLock() = default;
  TSlimLock(const TSlimLock &) = delete;
  TSlimLock &operator=(const TSlimLock &) = delete;

  void lock() noexcept;
  void unlock() noexcept;

private:
#ifdef _WIN32
  // An SRWLOCK: one pointer, null while nobody holds it.
  void *srw_ = nullptr;
#else
  std::mutex mutex_;
#endif
};

} // namespace pondrex
