// The queue of a thread inbox (IThreadInbox): the work handed in, in order,
// and what became of each. It takes no lock; the inbox holds its own lock
// around every call.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

namespace pondrex {

struct TInboxWork {
  enum class TState : uint8_t { Queued, Running, Done, Withdrawn };
  std::function<void()> Work;
  TState State = TState::Queued;
};

class TInboxQueue {
public:
  // Queues work and returns its entry, through which the one who handed it
  // in follows it.
  std::shared_ptr<TInboxWork> Push(std::function<void()> work);
  // The oldest work not taken yet, now Running; null when there is none.
  std::shared_ptr<TInboxWork> TakeNext();
  // Takes work that is still queued out of the queue (it never runs) and
  // returns true; false when the owner has taken it already.
  bool Withdraw(const std::shared_ptr<TInboxWork> &entry);
  bool Empty() const { return queue_.empty(); }

private:
  std::deque<std::shared_ptr<TInboxWork>> queue_;
};

// Runs the work of an entry that the owner took; nothing that it throws
// leaves it (the owner runs it inside a window procedure).
void RunInboxWork(TInboxWork &entry) noexcept;

} // namespace pondrex
