// The message-only windows of the calling thread or of the whole process,
// counted by enumeration (the count of user objects that GetGuiResources
// gives is not kept by every system the tests run on). The library's
// serial components, thread inboxes and timers are such windows; a window
// dies with its thread, so none may stay on a thread after the export
// that made it returned, or after the library is freed.
#pragma once

#include <windows.h>

#include <cstddef>

namespace pos::test {

// The message-only windows for which owned(thread, process) holds.
template <typename Owned> size_t countMessageOnlyWindows(Owned owned) {
  size_t count = 0;
  HWND window = nullptr;
  while ((window = FindWindowExW(HWND_MESSAGE, window, nullptr, nullptr)) != nullptr) {
    DWORD process = 0;
    const DWORD thread = GetWindowThreadProcessId(window, &process);
    if (owned(thread, process))
      ++count;
  }
  return count;
}

inline size_t messageOnlyWindowsOfThisThread() {
  return countMessageOnlyWindows([](DWORD thread, DWORD) { return thread == GetCurrentThreadId(); });
}

inline size_t messageOnlyWindowsOfThisProcess() {
  return countMessageOnlyWindows([](DWORD, DWORD process) { return process == GetCurrentProcessId(); });
}

} // namespace pos::test
