// A second thread of a host program: work runs on a thread of its own,
// which has ended when runOnOtherThread returns. Meanwhile the calling
// thread pumps its messages, so that a window of the calling thread (the
// host's report window) gets what the work sends it, or blocks, as a host
// that joins its worker does.
#pragma once

#include "MessageOnlyWindows.h"
#include "UniqueHandle.h"

#include <windows.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

namespace pos::test {

struct OtherThreadJob {
  std::function<void()> work;
  size_t windowsLeft = 0;
};

inline DWORD WINAPI runOtherThreadJob(void *parameter) {
  OtherThreadJob &job = *static_cast<OtherThreadJob *>(parameter);
  job.work();
  job.windowsLeft = messageOnlyWindowsOfThisThread();
  return 0;
}

// Dispatches every message queued for the calling thread.
inline void dispatchQueuedMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// The host's own message loop, until done() or limitMs passed.
template <typename Done> void hostLoop(Done done, DWORD limitMs = 10000) {
  const DWORD started = GetTickCount();
  while (!done() && GetTickCount() - started < limitMs) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    dispatchQueuedMessages();
  }
}

// Pumps the calling thread's messages until thread has ended (true) or
// limitMs have passed (false; INFINITE waits for the end).
inline bool pumpUntilEnded(HANDLE thread, DWORD limitMs) {
  const DWORD started = GetTickCount();
  for (;;) {
    DWORD wait = INFINITE;
    if (limitMs != INFINITE) {
      const DWORD waited = GetTickCount() - started;
      if (waited >= limitMs)
        return false;
      wait = limitMs - waited;
    }
    const DWORD result = MsgWaitForMultipleObjects(1, &thread, FALSE, wait, QS_ALLINPUT);
    if (result == WAIT_OBJECT_0 + 1)
      dispatchQueuedMessages();
    else if (result != WAIT_TIMEOUT)
      return result == WAIT_OBJECT_0;
  }
}

enum class WhileWaiting { pump, block };

// Runs work on a new thread and returns, once that thread has ended, the
// number of message-only windows it owned when work returned.
inline size_t runOnOtherThread(WhileWaiting meanwhile, std::function<void()> work) {
  OtherThreadJob job{std::move(work)};
  const pos::UniqueHandle thread(CreateThread(nullptr, 0, &runOtherThreadJob, &job, 0, nullptr));
  if (!thread)
    throw std::runtime_error("CreateThread failed");
  HANDLE handle = thread.get();
  if (meanwhile == WhileWaiting::block)
    WaitForSingleObject(handle, INFINITE);
  else
    pumpUntilEnded(handle, INFINITE);
  return job.windowsLeft;
}

// The thread of runOnOtherThreadWithin: it owns its work.
inline DWORD WINAPI runOwnedJob(void *parameter) {
  const std::unique_ptr<std::function<void()>> job(static_cast<std::function<void()> *>(parameter));
  (*job)();
  return 0;
}

// Runs work on a new thread while the calling thread pumps its messages, for
// at most limitMs: true when the thread ended within it. Otherwise the
// thread runs on, with work of its own, and the caller goes on (a host that
// gives up waiting); the thread's handle goes with it.
inline bool runOnOtherThreadWithin(DWORD limitMs, std::function<void()> work) {
  auto job = std::make_unique<std::function<void()>>(std::move(work));
  const pos::UniqueHandle thread(CreateThread(nullptr, 0, &runOwnedJob, job.get(), 0, nullptr));
  if (!thread)
    throw std::runtime_error("CreateThread failed");
  job.release();
  return pumpUntilEnded(thread.get(), limitMs);
}

} // namespace pos::test
