// The chunks that the read threads of a serial component have read and its
// window procedure has not yet taken.
//
// They stay the component's until then: the message that announces a chunk
// carries no pointer, and the window procedure takes the oldest chunk for
// each announcement it gets. A message that never reaches the component's
// procedure (a window handed back to the system when the library is freed
// on another thread, or one that dies with its thread) thus leaves no block
// behind and makes nobody read a freed one: what is left here is freed with
// the component.
#pragma once

#include "CommMessages.h"
#include "SlimLock.h"

#include <deque>

namespace pondrex {

class TReceivedChunks {
public:
  TReceivedChunks() = default;
  TReceivedChunks(const TReceivedChunks &) = delete;
  TReceivedChunks &operator=(const TReceivedChunks &) = delete;

  // Keeps a chunk behind the others; false when there is no memory for it,
  // and then the chunk is freed.
  bool Keep(TReceivedChunkPtr chunk) noexcept;
  // The oldest chunk kept, or null when there is none.
  TReceivedChunkPtr TakeOldest() noexcept;
  // Takes back the newest chunk, whose announcement could not be posted.
  TReceivedChunkPtr TakeNewest() noexcept;

private:
  TSlimLock lock_;
  std::deque<TReceivedChunkPtr> chunks_;
};

} // namespace pondrex
