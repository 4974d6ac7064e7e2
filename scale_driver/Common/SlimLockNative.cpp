/*
 * Native builds: the lock forwards each call to its std::mutex.
 */
#include "SlimLock.h"

namespace pondrex {

void TSlimLock::lock() noexcept {
  mutex_.lock();
}

void TSlimLock::unlock() noexcept {
  mutex_.unlock();
}

} // namespace pondrex
