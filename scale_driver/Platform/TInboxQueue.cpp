/*
 * Keeps handed-in work in a first-in first-out deque of shared entries: TakeNext marks the oldest
 * Running, Withdraw marks a still-queued one Withdrawn, and the runner sets Done; nothing here
 * locks.
 */
#include "TInboxQueue.h"

#include "IThreadInbox.h"

#include <algorithm>

namespace pondrex {

IThreadInbox::~IThreadInbox() = default;

std::shared_ptr<TInboxWork> TInboxQueue::Push(std::function<void()> work) {
  auto entry = std::make_shared<TInboxWork>();
  entry->Work = std::move(work);
  queue_.push_back(entry);
  return entry;
}

std::shared_ptr<TInboxWork> TInboxQueue::TakeNext() {
  if (queue_.empty())
    return nullptr;
  std::shared_ptr<TInboxWork> entry = std::move(queue_.front());
  queue_.pop_front();
  entry->State = TInboxWork::TState::Running;
  return entry;
}

bool TInboxQueue::Withdraw(const std::shared_ptr<TInboxWork> &entry) {
  // Matches by pointer, so only that entry counts; once taken it is out of the deque and this
  // returns false.
  const auto found = std::find(queue_.begin(), queue_.end(), entry);
  if (found == queue_.end())
    return false;
  queue_.erase(found);
  entry->State = TInboxWork::TState::Withdrawn;
  return true;
}

void RunInboxWork(TInboxWork &entry) noexcept {
  try {
    entry.Work();
  } catch (...) {
  }
  // The work's captures go now, on the owner.
  entry.Work = nullptr;
}

} // namespace pondrex
