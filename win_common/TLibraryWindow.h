// A hidden message-only window whose procedure lives in a library that the
// host may free while the window's thread lives on.
//
// The window is of the system's "Message" class, so the library registers
// no class of its own that could be left behind with a procedure in a freed
// image; the library's procedure replaces the class's on this one window.
//
// Destroyed on its own thread, the window is destroyed there and then.
// Destroyed on another thread (the library freed on one of the host's
// threads while the window's thread goes on), where DestroyWindow cannot
// reach it, it is handed back to the system: its user data is cleared, its
// procedure becomes the system's DefWindowProcW, and a WM_CLOSE posted to it
// makes that procedure destroy it on its own thread the next time that
// thread pumps. Whatever was queued for it before goes to the system's
// procedure, which ignores it, so nothing queued reaches the library's code
// after it is gone. (DefWindowProcW rather than the class's own procedure:
// under Wine the "Message" class's procedure ignores every message, WM_CLOSE
// too.) A thread that never pumps again takes the window with it when it
// ends.
#pragma once

#include <windows.h>

#include <utility>

namespace pos {

class TLibraryWindow {
public:
  TLibraryWindow() = default;
  ~TLibraryWindow() { Destroy(); }
  TLibraryWindow(const TLibraryWindow &) = delete;
  TLibraryWindow &operator=(const TLibraryWindow &) = delete;

  // Creates the window on the calling thread, with data as its user data
  // (GWLP_USERDATA) and procedure as its procedure; false, with the reason
  // in GetLastError, when it cannot, and then nothing is left.
  bool Create(WNDPROC procedure, void *data) {
    Destroy();
    HWND window = CreateWindowExW(0, L"Message", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (window == nullptr)
      return false;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(data));
    SetLastError(ERROR_SUCCESS);
    if (SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure)) == 0 &&
        GetLastError() != ERROR_SUCCESS) {
      const DWORD error = GetLastError();
      DestroyWindow(window);
      SetLastError(error);
      return false;
    }
    window_ = window;
    return true;
  }

  HWND Handle() const { return window_; }
  explicit operator bool() const { return window_ != nullptr; }

  // Destroys the window on its own thread, or hands it back to the system
  // from any other (see above).
  void Destroy() noexcept {
    HWND window = std::exchange(window_, nullptr);
    if (window == nullptr)
      return;
    if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) {
      DestroyWindow(window);
      return;
    }
    // A window whose thread has ended is gone already, and these calls
    // fail harmlessly.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DefWindowProcW));
    PostMessageW(window, WM_CLOSE, 0, 0);
  }

private:
  HWND window_ = nullptr;
};

} // namespace pos

namespace pondrex {
using pos::TLibraryWindow;
} // namespace pondrex
