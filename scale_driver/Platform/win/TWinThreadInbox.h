// The thread inbox on Win32: a hidden message-only window of the owner (a
// TLibraryWindow, which may outlive the library on the owner's thread). Work
// from another thread is queued under a slim lock and announced with a
// posted message, which the owner's pumps dispatch wherever they run (the
// host's loop, a wait of the driver, a modal box); the window procedure
// runs the queued work. A caller that waits sleeps on a condition variable
// of the slim lock, within its bound: the inbox holds no kernel object.
#pragma once

#include "IThreadInbox.h"
#include "TInboxQueue.h"
#include "TLibraryWindow.h"

#include <windows.h>

namespace pondrex {

class TWinThreadInbox final : public IThreadInbox {
public:
  // Creates the window on the calling thread; throws std::system_error when
  // it cannot.
  TWinThreadInbox();
  ~TWinThreadInbox() override;
  TWinThreadInbox(const TWinThreadInbox &) = delete;
  TWinThreadInbox &operator=(const TWinThreadInbox &) = delete;

  bool OnOwnerThread() const override { return GetCurrentThreadId() == owner_; }
  bool Call(std::function<void()> work, uint32_t boundMs) override;
  void Post(std::function<void()> work) override;
  void RunPending() override;

private:
  // Queues work and announces it; null when it could not be announced (the
  // owner's window is gone with its thread), and then nothing is queued.
  std::shared_ptr<TInboxWork> Hand(std::function<void()> work);
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  const DWORD owner_;
  TLibraryWindow window_;
  SRWLOCK lock_ = SRWLOCK_INIT;
  // Woken whenever the owner takes or ends a piece of work; callers that
  // wait test the state of their own work under the lock.
  CONDITION_VARIABLE changed_ = CONDITION_VARIABLE_INIT;
  TInboxQueue queue_;
};

} // namespace pondrex
