// The library's hold on itself: taken when a port opens, kept while any
// port is open, dropped at the end of an export once none is, and never
// missing while a port is open, also when a port opens on another thread
// just as the hold is dropped.
#include "TModuleHold.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace pondrex::test {
namespace {

// The module's references that the hold took and has not dropped; a test
// may run something of its own inside the next drop.
std::atomic<int32_t> References{0};
std::atomic<bool> TakeFails{false};
std::function<void()> InsideNextDrop;

int ModuleToken = 0;

void *TakeReference() {
  if (TakeFails)
    return nullptr;
  ++References;
  return &ModuleToken;
}

void DropReference(void *) {
  --References;
  if (std::function<void()> inside = std::exchange(InsideNextDrop, nullptr))
    inside();
}

class ModuleHold : public ::testing::Test {
protected:
  ModuleHold() {
    References = 0;
    TakeFails = false;
    InsideNextDrop = nullptr;
  }

  TModuleHold hold{&TakeReference, &DropReference};
};

TEST_F(ModuleHold, KeptWhileAPortIsOpenAndDroppedAtTheFirstSyncAfter) {
  hold.PortOpened();
  hold.PortOpened();
  EXPECT_EQ(References, 1);
  hold.PortClosed();
  hold.Sync();
  EXPECT_EQ(References, 1);
  hold.PortClosed();
  EXPECT_EQ(References, 1);
  hold.Sync();
  EXPECT_EQ(References, 0);
  EXPECT_FALSE(hold.Held());
}

TEST_F(ModuleHold, AHoldThatCouldNotBeTakenIsTakenAtTheNextSync) {
  TakeFails = true;
  hold.PortOpened();
  EXPECT_FALSE(hold.Held());
  TakeFails = false;
  hold.Sync();
  EXPECT_TRUE(hold.Held());
  EXPECT_EQ(References, 1);
}

// The last port closed and an export ends, dropping the hold; meanwhile a
// port opens on another thread. That port gets a hold of its own.
TEST_F(ModuleHold, APortThatOpensWhileTheHoldIsDroppedTakesItAgain) {
  hold.PortOpened();
  hold.PortClosed();
  InsideNextDrop = [this] { std::thread([this] { hold.PortOpened(); }).join(); };
  hold.Sync();
  EXPECT_EQ(hold.OpenPorts(), 1);
  EXPECT_TRUE(hold.Held());
  EXPECT_EQ(References, 1);
}

// Ports open and close on several threads while others end exports: once
// every port is closed and an export ends, nothing is held, and while a
// thread has a port open the hold is there.
TEST_F(ModuleHold, PortsOnSeveralThreadsLeaveNothingHeldOnceAllAreClosed) {
  constexpr int32_t Rounds = 2000;
  std::atomic<int32_t> missing{0};
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < 3; ++t) {
    threads.emplace_back([&] {
      for (int32_t i = 0; i < Rounds; ++i) {
        hold.PortOpened();
        hold.Sync();
        if (!hold.Held() || References == 0)
          ++missing;
        hold.PortClosed();
        hold.Sync();
      }
    });
  }
  for (std::thread &thread : threads)
    thread.join();
  hold.Sync();
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(hold.OpenPorts(), 0);
  EXPECT_FALSE(hold.Held());
  EXPECT_EQ(References, 0);
}

} // namespace
} // namespace pondrex::test
