// Work of which only one may run in the process at a time, and the claim on
// it: the work is taken atomically when the claim is made and given back
// when the claim goes. A claim made while the work is taken (by another
// thread, or by the caller's own work further up the stack) holds nothing
// and gives nothing back.
//
// The work remembers what runs under the claim (TWork, an enumeration) and
// on which thread, so that a refused caller can tell its own thread's work,
// further up its stack, from another thread's. The thread is the system's
// (ThisThreadKey), since the claims are made on the host's threads.
#pragma once

#include "ThisThread.h"

#include <atomic>
#include <cstdint>
#include <optional>

namespace pondrex {

template <typename TWork> class TExclusiveClaim;

template <typename TWork> class TExclusiveWork {
public:
  // What runs under the claim of the calling thread; none when the calling
  // thread holds no claim (another thread's may be held).
  std::optional<TWork> RunningOnThisThread() const noexcept {
    if (holder_.load() != ThisThreadKey())
      return std::nullopt;
    return work_.load();
  }

private:
  friend class TExclusiveClaim<TWork>;
  std::atomic<bool> taken_{false};
  // Written only by the thread that took the work, before it runs and
  // before it is given back; so a thread that reads its own key here reads
  // the work it runs itself. 0 while no thread holds the work.
  std::atomic<uint32_t> holder_{0};
  std::atomic<TWork> work_{};
};

template <typename TWork> class TExclusiveClaim {
public:
  TExclusiveClaim(TExclusiveWork<TWork> &exclusive, TWork work) noexcept
      : exclusive_(exclusive.taken_.exchange(true) ? nullptr : &exclusive) {
    if (exclusive_ == nullptr)
      return;
    exclusive_->work_.store(work);
    exclusive_->holder_.store(ThisThreadKey());
  }
  ~TExclusiveClaim() {
    if (exclusive_ == nullptr)
      return;
    exclusive_->holder_.store(0);
    exclusive_->taken_.store(false);
  }
  TExclusiveClaim(const TExclusiveClaim &) = delete;
  TExclusiveClaim &operator=(const TExclusiveClaim &) = delete;

  bool Held() const noexcept { return exclusive_ != nullptr; }

private:
  TExclusiveWork<TWork> *exclusive_;
};

} // namespace pondrex
