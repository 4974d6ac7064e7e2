/*
 * Lets other threads run work on the creating thread: they push under mutex_ and wait on done_ in
 * real time, while the owner drains the queue in RunPending, called from the platform's pumps or
 * from its own Call and Post.
 */
#include "TFakeThreadInbox.h"

#include "TFakePlatform.h"

#include <algorithm>
#include <chrono>

namespace pondrex {

TFakeThreadInbox::TFakeThreadInbox(TFakePlatform &platform)
    : platform_(platform), owner_(std::this_thread::get_id()) {
  platform_.inboxes_.push_back(this);
}

TFakeThreadInbox::~TFakeThreadInbox() {
  std::erase(platform_.inboxes_, this);
}

bool TFakeThreadInbox::Call(std::function<void()> work, uint32_t boundMs) {
  // Runs earlier handed-in work first, so the owner's own work keeps the order of handing in.
  if (OnOwnerThread()) {
    RunPending();
    work();
    return true;
  }
  std::unique_lock lock(mutex_);
  const std::shared_ptr<TInboxWork> entry = queue_.Push(std::move(work));
  const auto taken = [&entry] { return entry->State != TInboxWork::TState::Queued; };
  // Returns false only when the bound passed with the entry still queued and it was withdrawn;
  // once taken it is awaited to Done with no bound.
  if (!done_.wait_for(lock, std::chrono::milliseconds(boundMs), taken) && queue_.Withdraw(entry))
    return false;
  done_.wait(lock, [&entry] { return entry->State == TInboxWork::TState::Done; });
  return true;
}

void TFakeThreadInbox::Post(std::function<void()> work) {
  if (OnOwnerThread()) {
    RunPending();
    work();
    return;
  }
  const std::lock_guard lock(mutex_);
  queue_.Push(std::move(work));
}

void TFakeThreadInbox::RunPending() {
  if (!OnOwnerThread())
    return;
  for (;;) {
    std::shared_ptr<TInboxWork> entry;
    {
      const std::lock_guard lock(mutex_);
      entry = queue_.TakeNext();
    }
    if (!entry)
      return;
    done_.notify_all();
    RunInboxWork(*entry);
    {
      const std::lock_guard lock(mutex_);
      entry->State = TInboxWork::TState::Done;
    }
    done_.notify_all();
  }
}

bool TFakeThreadInbox::HasPending() {
  const std::lock_guard lock(mutex_);
  return !queue_.Empty();
}

} // namespace pondrex
