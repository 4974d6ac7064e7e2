// The calling thread as the system knows it: its number, and flags that each
// thread keeps for itself. On Windows both come straight from the system
// (the thread id, a slot of its thread-local storage), never from the POSIX
// thread layer that the toolchain links in: that layer keeps a record of
// every thread that it did not start once such a thread asks it who it is or
// for data of its own, and a thread that outlives the library which asked
// (the host's thread that loads and frees the library) keeps the record for
// good. So the code built into the library uses these instead of
// std::this_thread and thread_local.
#pragma once

#include <cstdint>

namespace pondrex {

// The calling thread's number: never 0, and no two threads that run at the
// same time have the same one.
uint32_t ThisThreadKey() noexcept;

// A flag that each thread has for itself, clear on every thread until the
// thread sets it. Made and freed on any thread; its storage is taken when it
// is made and given back when it goes.
class TThreadFlag {
public:
  TThreadFlag() noexcept;
  ~TThreadFlag();
  TThreadFlag(const TThreadFlag &) = delete;
  TThreadFlag &operator=(const TThreadFlag &) = delete;

  // The calling thread's flag. Where the system had no storage left for the
  // flag when it was made, it stays clear and setting it does nothing.
  bool IsSet() const noexcept;
  void Set(bool set) noexcept;

private:
  // The system's slot for the flag, or NoSlot.
  static constexpr uint32_t NoSlot = UINT32_MAX;
  uint32_t slot_ = NoSlot;
};

} // namespace pondrex
