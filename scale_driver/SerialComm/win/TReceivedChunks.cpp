/*
 * A lock-guarded queue of received chunks: the read thread appends with Keep, the component's
 * thread pops the front per announcement, and the read thread pops the back again when posting
 * fails.
 */
#include "TReceivedChunks.h"

#include <mutex>
#include <new>
#include <utility>

namespace pondrex {

bool TReceivedChunks::Keep(TReceivedChunkPtr chunk) noexcept {
  const std::lock_guard<TSlimLock> hold(lock_);
  // On bad_alloc the deque stays unchanged, so the chunk is still in the parameter and is freed on
  // return.
  try {
    chunks_.push_back(std::move(chunk));
  } catch (const std::bad_alloc &) {
    return false;
  }
  return true;
}

TReceivedChunkPtr TReceivedChunks::TakeOldest() noexcept {
  const std::lock_guard<TSlimLock> hold(lock_);
  if (chunks_.empty())
    return nullptr;
  TReceivedChunkPtr chunk = std::move(chunks_.front());
  chunks_.pop_front();
  return chunk;
}

TReceivedChunkPtr TReceivedChunks::TakeNewest() noexcept {
  const std::lock_guard<TSlimLock> hold(lock_);
  if (chunks_.empty())
    return nullptr;
  TReceivedChunkPtr chunk = std::move(chunks_.back());
  chunks_.pop_back();
  return chunk;
}

} // namespace pondrex
