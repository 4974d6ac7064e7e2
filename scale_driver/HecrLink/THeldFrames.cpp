/*
 * Keeps the held-back frames as records, a header and then the frame's bytes, at positions that
 * only grow, in a ring of blocks that are allocated when first written. Push drops the oldest
 * records until the new one fits, then writes it. Pop reads the oldest header, copies out the
 * frame and moves the read position past it. Write takes blocks and ReleaseTo gives them back, so
 * allocatedBlocks_ follows the heap in use.
 */
#include "THeldFrames.h"

#include <algorithm>
#include <cstring>

namespace pondrex {

void THeldFrames::Push(TReceivedKind kind, uint64_t start, std::span<const uint8_t> frame) {
  const size_t record = sizeof(THeader) + frame.size();
  if (record > MaxHeldBytes)
    return;
  // The blocks from the one of the oldest record's first byte to the one of
  // the new record's last byte must be BlockCount at most.
  const auto fits = [&] { return (write_ + record - 1) / BlockSize - read_ / BlockSize < BlockCount; };
  while (count_ > 0 && !fits()) {
    ReleaseTo(read_ + sizeof(THeader) + ReadHeader().Length);
    --count_;
  }
  // Empty, with a block begun that leaves too little room: start afresh.
  if (!fits())
    Clear();
  const THeader header{start, static_cast<uint32_t>(frame.size()), kind};
  std::array<uint8_t, sizeof(THeader)> headerBytes;
  std::memcpy(headerBytes.data(), &header, sizeof(THeader));
  Write(headerBytes);
  Write(frame);
  ++count_;
}

bool THeldFrames::Pop(TReceivedKind &kind, uint64_t &start, std::vector<uint8_t> &frame) {
  if (count_ == 0)
    return false;
  const THeader header = ReadHeader();
  frame.resize(header.Length);
  Read(read_ + sizeof(THeader), frame);
  // Only blocks wholly before the new read position are freed; the block holding it stays, since
  // the next record may already lie there.
  ReleaseTo(read_ + sizeof(THeader) + header.Length);
  --count_;
  kind = header.Kind;
  start = header.Start;
  return true;
}

void THeldFrames::Clear() {
  for (auto &block : blocks_)
    block.reset();
  allocatedBlocks_ = 0;
  read_ = write_ = 0;
  count_ = 0;
}

void THeldFrames::Write(std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const size_t offset = write_ % BlockSize;
    // The slot may wrap to a freed block only because fits has kept the live records within
    // BlockCount blocks.
    std::unique_ptr<TBlock> &block = blocks_[(write_ / BlockSize) % BlockCount];
    if (block == nullptr) {
      block = std::make_unique_for_overwrite<TBlock>();
      ++allocatedBlocks_;
    }
    const size_t size = std::min(bytes.size(), BlockSize - offset);
    std::memcpy(block->data() + offset, bytes.data(), size);
    write_ += size;
    bytes = bytes.subspan(size);
  }
}

void THeldFrames::Read(uint64_t from, std::span<uint8_t> bytes) const {
  while (!bytes.empty()) {
    const size_t offset = from % BlockSize;
    const TBlock &block = *blocks_[(from / BlockSize) % BlockCount];
    const size_t size = std::min(bytes.size(), BlockSize - offset);
    std::memcpy(bytes.data(), block.data() + offset, size);
    from += size;
    bytes = bytes.subspan(size);
  }
}

THeldFrames::THeader THeldFrames::ReadHeader() const {
  std::array<uint8_t, sizeof(THeader)> headerBytes;
  Read(read_, headerBytes);
  THeader header;
  std::memcpy(&header, headerBytes.data(), sizeof(THeader));
  return header;
}

void THeldFrames::ReleaseTo(uint64_t to) {
  for (uint64_t block = read_ / BlockSize; block < to / BlockSize; ++block) {
    std::unique_ptr<TBlock> &slot = blocks_[block % BlockCount];
    if (slot != nullptr) {
      slot.reset();
      --allocatedBlocks_;
    }
  }
  read_ = to;
}

} // namespace pondrex
