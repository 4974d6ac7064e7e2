#include "TWinWindowTimer.h"

#include <system_error>
#include <utility>

namespace pondrex {

namespace {
constexpr UINT_PTR TimerId = 1;
} // namespace

TWinWindowTimer::TWinWindowTimer(uint32_t intervalMs, TTimerEvent onTimer)
    : TWindowTimer(intervalMs, std::move(onTimer)) {
  if (!window_.Create(&WindowProc, this)) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                            "Cannot create the window of a timer");
  }
}

TWinWindowTimer::~TWinWindowTimer() {
  // On another thread the system may refuse to kill the timer; the window's
  // WM_TIMER then goes to the system's procedure until its close ends it.
  KillTimer(window_.Handle(), TimerId);
  window_.Destroy();
}

void TWinWindowTimer::Arm(uint32_t intervalMs) {
  // Setting a timer that runs already starts its count again. A timer the
  // system refuses would leave a wait on it hanging: say so instead. No
  // timer procedure: WM_TIMER goes to the window's procedure, which is the
  // system's once the window is handed back.
  if (SetTimer(window_.Handle(), TimerId, intervalMs, nullptr) == 0) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "SetTimer failed");
  }
}

void TWinWindowTimer::Disarm() {
  KillTimer(window_.Handle(), TimerId);
}

LRESULT CALLBACK TWinWindowTimer::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_TIMER) {
    return DefWindowProcW(window, message, wParam, lParam);
  }
  auto *timer = reinterpret_cast<TWinWindowTimer *>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // KillTimer leaves a WM_TIMER that was already taken from the queue; Fire
  // ignores it once the timer is disabled.
  if (timer != nullptr && wParam == TimerId) {
    timer->Fire();
  }
  return 0;
}

} // namespace pondrex
