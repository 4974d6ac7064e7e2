// Work that other threads hand to one thread, the inbox's owner (the thread
// that created it). The work runs on the owner only, inside its pumps (its
// own message loop, a wait of the driver, a modal box, a host's loop inside
// a callback), the way a window's messages do. So the objects of the owner
// are changed from other threads without a lock: those threads ask the owner
// to change them, and no lock is held while the owner runs anything.
#pragma once

#include <cstdint>
#include <functional>

namespace pondrex {

class IThreadInbox {
public:
  virtual ~IThreadInbox();

  // Whether the calling thread is the owner.
  virtual bool OnOwnerThread() const = 0;

  // Runs work on the owner and returns true once it has run. On the owner
  // it runs at once, after the work handed in earlier. From another thread
  // the owner runs it the next time it pumps, and the caller waits at most
  // boundMs for the owner to take it: work not taken by then (the owner did
  // not pump, or has ended) is withdrawn, never runs, and the result is
  // false. Work that the owner has taken is waited for until it ends, so it
  // must not wait for anything that may take long.
  virtual bool Call(std::function<void()> work, uint32_t boundMs) = 0;

  // Hands work to the owner without waiting for it: on the owner it runs at
  // once, after the work handed in earlier; from another thread the owner
  // runs it the next time it pumps, in the order in which it was handed in.
  virtual void Post(std::function<void()> work) = 0;

  // On the owner: runs the work handed in that has not run yet (the pumps do
  // this too). Elsewhere: nothing.
  virtual void RunPending() = 0;
};

} // namespace pondrex
