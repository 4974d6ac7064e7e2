// A host that starts work on a thread of its own from inside a weight
// callback (IS1INFO), raised while the host pumps outside every export, and
// waits for it there with a message loop: a transfer or download awaited
// from a callback.
#pragma once

#include "HostThread.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace pos::test {

// What the callback does, and how often it came.
inline std::function<void()> onWeight;
inline int weightCallbacks = 0;
inline void __stdcall weightCallback(const char *, const char *, const char *, const char *, int32_t) {
  ++weightCallbacks;
  if (onWeight)
    onWeight();
}

struct WorkFromACallback {
  // The callback's wait for the thread ended with the thread (not by its
  // 20 s bound).
  bool waited = false;
  // What work returned.
  bool succeeded = false;
};

// Makes weightCallback (the host's IS1INFO) run work on a thread of its own
// the first time it comes, waiting for it with a message loop; then runs
// raise (which makes the scale send a weight frame) and the host's loop
// until that callback's wait has ended.
inline WorkFromACallback runFromWeightCallback(std::function<bool()> work,
                                               const std::function<void()> &raise) {
  // Shared with the thread, which runs on when the callback stops waiting.
  auto shared = std::make_shared<std::pair<std::function<bool()>, bool>>(std::move(work), false);
  WorkFromACallback outcome;
  bool started = false;
  onWeight = [&] {
    if (started)
      return;
    started = true;
    outcome.waited = runOnOtherThreadWithin(20000, [shared] { shared->second = shared->first(); });
  };
  raise();
  hostLoop([&] { return started; }, 10000);
  onWeight = nullptr;
  outcome.succeeded = outcome.waited && shared->second;
  return outcome;
}

// Whether the callback comes again after raise, within 10 s.
inline bool callbackComesAgain(const std::function<void()> &raise) {
  const int before = weightCallbacks;
  raise();
  hostLoop([&] { return weightCallbacks > before; });
  return weightCallbacks > before;
}

} // namespace pos::test
