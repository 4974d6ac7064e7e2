#include "TWinThreadInbox.h"

#include <system_error>
#include <utility>

namespace pondrex {

namespace {

// Posted to the window for every piece of work handed in.
constexpr UINT WorkHandedIn = WM_APP + 0x1A;

// The slim lock held for one step of the queue: never while work runs.
class TExclusiveSrw {
public:
  explicit TExclusiveSrw(SRWLOCK &lock) : lock_(lock) { AcquireSRWLockExclusive(&lock_); }
  ~TExclusiveSrw() { ReleaseSRWLockExclusive(&lock_); }
  TExclusiveSrw(const TExclusiveSrw &) = delete;
  TExclusiveSrw &operator=(const TExclusiveSrw &) = delete;

private:
  SRWLOCK &lock_;
};

[[noreturn]] void ThrowLastError(const char *what) {
  throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

} // namespace

TWinThreadInbox::TWinThreadInbox() : owner_(GetCurrentThreadId()) {
  if (!window_.Create(&WindowProc, this))
    ThrowLastError("Cannot create the window of a thread inbox");
}

TWinThreadInbox::~TWinThreadInbox() {
  // Not on the owner's thread (at unload), the window is handed back to the
  // system and closed on the owner's thread: the announcements still queued
  // there never reach a library that is gone.
  window_.Destroy();
}

LRESULT CALLBACK TWinThreadInbox::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WorkHandedIn) {
    if (auto *inbox = reinterpret_cast<TWinThreadInbox *>(GetWindowLongPtrW(window, GWLP_USERDATA)))
      inbox->RunPending();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

std::shared_ptr<TInboxWork> TWinThreadInbox::Hand(std::function<void()> work) {
  std::shared_ptr<TInboxWork> entry;
  {
    const TExclusiveSrw lock(lock_);
    entry = queue_.Push(std::move(work));
  }
  if (PostMessageW(window_.Handle(), WorkHandedIn, 0, 0))
    return entry;
  const TExclusiveSrw lock(lock_);
  // The owner may have run it already, from the pump of an earlier
  // announcement.
  return queue_.Withdraw(entry) ? nullptr : entry;
}

bool TWinThreadInbox::Call(std::function<void()> work, uint32_t boundMs) {
  if (OnOwnerThread()) {
    RunPending();
    work();
    return true;
  }
  const std::shared_ptr<TInboxWork> entry = Hand(std::move(work));
  if (!entry)
    return false;
  const ULONGLONG started = GetTickCount64();
  const TExclusiveSrw lock(lock_);
  for (;;) {
    if (entry->State == TInboxWork::TState::Done)
      return true;
    // Queued work is waited for until the bound; taken work to its end.
    DWORD wait = INFINITE;
    if (entry->State == TInboxWork::TState::Queued) {
      const ULONGLONG waited = GetTickCount64() - started;
      if (waited >= boundMs) {
        queue_.Withdraw(entry);
        return false;
      }
      wait = static_cast<DWORD>(boundMs - waited);
    }
    SleepConditionVariableSRW(&changed_, &lock_, wait, 0);
  }
}

void TWinThreadInbox::Post(std::function<void()> work) {
  if (OnOwnerThread()) {
    RunPending();
    work();
    return;
  }
  Hand(std::move(work));
}

void TWinThreadInbox::RunPending() {
  if (!OnOwnerThread())
    return;
  for (;;) {
    std::shared_ptr<TInboxWork> entry;
    {
      const TExclusiveSrw lock(lock_);
      entry = queue_.TakeNext();
    }
    if (!entry)
      return;
    WakeAllConditionVariable(&changed_);
    RunInboxWork(*entry);
    {
      const TExclusiveSrw lock(lock_);
      entry->State = TInboxWork::TState::Done;
    }
    WakeAllConditionVariable(&changed_);
  }
}

} // namespace pondrex
