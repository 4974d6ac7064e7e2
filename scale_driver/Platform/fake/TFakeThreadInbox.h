// The thread inbox of the fake platform: work handed in from other threads
// waits in a queue under a mutex, and the owner runs it in its pumps
// (PumpMessages, WaitAndPump). A caller on another thread waits for the
// owner in real time: the virtual clock is the owner's alone.
#pragma once

#include "IThreadInbox.h"
#include "TInboxQueue.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace pondrex {

class TFakePlatform;

class TFakeThreadInbox final : public IThreadInbox {
public:
  explicit TFakeThreadInbox(TFakePlatform &platform);
  ~TFakeThreadInbox() override;
  TFakeThreadInbox(const TFakeThreadInbox &) = delete;
  TFakeThreadInbox &operator=(const TFakeThreadInbox &) = delete;

  bool OnOwnerThread() const override { return std::this_thread::get_id() == owner_; }
  bool Call(std::function<void()> work, uint32_t boundMs) override;
  void Post(std::function<void()> work) override;
  void RunPending() override;
  // Whether work waits for the owner.
  bool HasPending();

private:
  TFakePlatform &platform_;
  const std::thread::id owner_;
  std::mutex mutex_;
  std::condition_variable done_;
  TInboxQueue queue_;
};

} // namespace pondrex
