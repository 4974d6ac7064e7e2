// A window timer fires only while the thread that created it pumps, once per
// pump however long the pump was delayed, and never when disabled, destroyed
// or created on another thread. One destroyed on another thread (as at an
// unload on another thread of the host) leaves nothing on its own thread
// once that thread pumps.
#include "MessageOnlyWindows.h"
#include "TWinPlatform.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>

namespace pondrex {
namespace {

IPlatform &platform = SystemPlatform();

// Sleeps and pumps until done() or about two seconds have passed.
template <typename Done> void PumpUntil(Done done) {
  for (int i = 0; i < 200 && !done(); ++i) {
    platform.Sleep(10);
    platform.PumpMessages();
  }
}

TEST(WinTimer, FiresOnlyWhileTheOwnerPumps) {
  int fired = 0;
  DWORD thread = 0;
  // An interval well above what one pump takes, also where the test runs
  // under an emulator: a pump that lasted a whole interval could see the
  // timer fall due again.
  auto timer = platform.CreateTimer(200, [&] {
    ++fired;
    thread = GetCurrentThreadId();
  });
  timer->SetEnabled(true);
  platform.Sleep(1000);
  EXPECT_EQ(fired, 0) << "not while sleeping";
  platform.PumpMessages();
  EXPECT_EQ(fired, 1) << "once, though several intervals passed";
  EXPECT_EQ(thread, GetCurrentThreadId());
  PumpUntil([&] { return fired == 2; });
  EXPECT_EQ(fired, 2) << "and again an interval later";

  timer->SetEnabled(false);
  platform.Sleep(100);
  platform.PumpMessages();
  EXPECT_EQ(fired, 2);
}

TEST(WinTimer, NeverFiresWithIntervalZeroOrAfterDestruction) {
  int fired = 0;
  auto idle = platform.CreateTimer(0, [&] { ++fired; });
  idle->SetEnabled(true);
  auto destroyed = platform.CreateTimer(10, [&] { ++fired; });
  destroyed->SetEnabled(true);
  platform.Sleep(100);
  destroyed.reset();
  platform.PumpMessages();
  platform.Sleep(100);
  platform.PumpMessages();
  EXPECT_EQ(fired, 0);
}

TEST(WinTimer, TheEventMayDestroyItsTimer) {
  int fired = 0;
  std::unique_ptr<TWindowTimer> timer;
  timer = platform.CreateTimer(10, [&] {
    ++fired;
    timer.reset();
  });
  timer->SetEnabled(true);
  PumpUntil([&] { return fired > 0; });
  platform.Sleep(50);
  platform.PumpMessages();
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(timer, nullptr);
}

TEST(WinTimer, ATimerOfAnotherThreadFiresOnlyThere) {
  std::atomic<int> fired{0};
  std::atomic<bool> created{false};
  std::atomic<bool> mainDone{false};
  std::thread owner([&] {
    auto timer = platform.CreateTimer(20, [&] { ++fired; });
    timer->SetEnabled(true);
    created = true;
    while (!mainDone) {
      Sleep(5);
    }
    PumpUntil([&] { return fired > 0; });
  });
  while (!created) {
    Sleep(5);
  }
  for (int i = 0; i < 10; ++i) {
    platform.Sleep(20);
    platform.PumpMessages();
  }
  EXPECT_EQ(fired, 0) << "this thread does not own the timer";
  mainDone = true;
  owner.join();
  // At least once: on a loaded machine a further interval can pass while the
  // owner's pump dispatches the first event.
  EXPECT_GE(fired, 1);
}

TEST(WinTimer, ATimerDestroyedOnAnotherThreadNeverFiresAndItsWindowClosesThere) {
  std::atomic<int> fired{0};
  std::unique_ptr<TWindowTimer> timer;
  std::atomic<bool> destroyed{false};
  size_t windowsBefore = 0;
  size_t windowsAfter = 0;
  std::thread owner([&] {
    timer = platform.CreateTimer(10, [&] { ++fired; });
    timer->SetEnabled(true);
    windowsBefore = pos::test::messageOnlyWindowsOfThisThread();
    Sleep(50); // WM_TIMER is due by now
    std::thread other([&] {
      timer.reset();
      destroyed = true;
    });
    other.join();
    PumpUntil([] { return pos::test::messageOnlyWindowsOfThisThread() == 0; });
    windowsAfter = pos::test::messageOnlyWindowsOfThisThread();
    platform.Sleep(50);
    platform.PumpMessages();
  });
  owner.join();
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(windowsBefore, 1u);
  EXPECT_EQ(windowsAfter, 0u);
  EXPECT_EQ(fired, 0);
}

} // namespace
} // namespace pondrex
