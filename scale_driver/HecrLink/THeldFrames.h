// The frames that the receive path holds back, in the order of the line:
// those that the running scan had not reached when an event handler sent a
// command, those that arrive while that command waits and do not answer it,
// and those that come deeper than the scans may nest. The scan that raised
// the handler takes them from here, one at a time, once the handler returns.
//
// Each frame keeps its kind and the position of its first byte in the
// stream of bytes received, which tells whether it came before the request
// of a wait. A frame is stored as a record, a 16-byte header (kind, start,
// length) followed by its bytes, in a chain of 16 KiB blocks: a block is
// taken when the first record reaches it and given back as soon as the
// records in it have been taken, so a long wait costs the memory of what it
// gathered and no more, and nothing is ever copied to grow or compact the
// store. Once the store is empty it keeps at most the one block it was
// writing into, for the next frames.
//
// The blocks never take more than MaxHeldBytes: when a new record would
// need more, the oldest frames give way. That bounds the store's heap
// whatever the frames' sizes: each frame costs its bytes and its header, so
// the store holds about MaxHeldBytes / (16 + frame size) frames. No wait
// gathers that much at the link's rates and time-outs as set by default,
// but a host whose every callback waits for a scale that never answers
// would otherwise make the frames pile up without end.
#pragma once

#include "ReceivedFrameScan.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace pondrex {

class THeldFrames {
public:
  // Some three minutes of a scale streaming 16-byte weight frames at 115200
  // baud (131,072 records of 32 bytes at most, 130,560 at least).
  static constexpr size_t MaxHeldBytes = 4 * 1024 * 1024;
  static constexpr size_t BlockSize = 16 * 1024;

  bool Empty() const { return count_ == 0; }

  // Puts a frame behind those held; the oldest give way when its record
  // would take the blocks beyond MaxHeldBytes. A frame whose record alone
  // would (the link's frames are at most 4096 bytes) is not held.
  void Push(TReceivedKind kind, uint64_t start, std::span<const uint8_t> frame);
  // Takes the oldest frame into frame (its room is reused) and gives its
  // kind and start; nothing when none is held.
  bool Pop(TReceivedKind &kind, uint64_t &start, std::vector<uint8_t> &frame);
  // Forgets every frame held and gives the memory back.
  void Clear();

  // The heap that the store holds: its blocks (their table lies in the
  // object itself). Never more than MaxHeldBytes.
  size_t AllocatedBytes() const { return allocatedBlocks_ * BlockSize; }

private:
  struct THeader {
    uint64_t Start;
    uint32_t Length;
    TReceivedKind Kind;
  };
  static_assert(sizeof(THeader) == 16);
  using TBlock = std::array<uint8_t, BlockSize>;
  static constexpr size_t BlockCount = MaxHeldBytes / BlockSize;
  static_assert(MaxHeldBytes % BlockSize == 0);

  // Copies bytes to the write position and moves it past them, taking the
  // blocks they reach.
  void Write(std::span<const uint8_t> bytes);
  // Copies the bytes at position from into bytes.
  void Read(uint64_t from, std::span<uint8_t> bytes) const;
  THeader ReadHeader() const;
  // Moves the read position to to, giving back the blocks left behind.
  void ReleaseTo(uint64_t to);

  // The records held lie at the positions [read_, write_) of the stream of
  // bytes stored since the last Clear; position p lies in block p /
  // BlockSize, which is blocks_[(p / BlockSize) % BlockCount].
  std::array<std::unique_ptr<TBlock>, BlockCount> blocks_;
  uint64_t read_ = 0;
  uint64_t write_ = 0;
  size_t count_ = 0;
  size_t allocatedBlocks_ = 0;
};

} // namespace pondrex
