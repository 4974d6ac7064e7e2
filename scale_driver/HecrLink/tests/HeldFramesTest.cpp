// The frames held back for a scan: out in the order they went in, with
// their kinds and starts, while new ones keep coming; and the oldest give
// way once the store's memory would exceed MaxHeldBytes, whatever the
// frames' sizes.
#include "THeldFrames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace pondrex::test {
namespace {

// Frame n of size bytes: byte i is n + i (low byte), starting at size n.
std::vector<uint8_t> FrameNumber(uint64_t n, size_t size = 16) {
  std::vector<uint8_t> frame(size);
  for (size_t i = 0; i < size; ++i)
    frame[i] = static_cast<uint8_t>(n + i);
  return frame;
}

void ExpectFrame(THeldFrames &held, uint64_t n, TReceivedKind kind, size_t size = 16) {
  TReceivedKind gotKind = TReceivedKind::Skip;
  uint64_t start = 0;
  std::vector<uint8_t> frame;
  ASSERT_TRUE(held.Pop(gotKind, start, frame)) << n;
  EXPECT_EQ(gotKind, kind) << n;
  EXPECT_EQ(start, size * n) << n;
  EXPECT_EQ(frame, FrameNumber(n, size)) << n;
}

TEST(HeldFrames, ComeOutInOrderWhileNewOnesKeepComing) {
  THeldFrames held;
  uint64_t pushed = 0;
  uint64_t popped = 0;
  // Two in, one out, over many blocks.
  while (pushed < 100000) {
    for (int i = 0; i < 2; ++i, ++pushed)
      held.Push(pushed % 3 == 0 ? TReceivedKind::ProtocolFrame : TReceivedKind::Is1, 16 * pushed,
                FrameNumber(pushed));
    ExpectFrame(held, popped, popped % 3 == 0 ? TReceivedKind::ProtocolFrame : TReceivedKind::Is1);
    ++popped;
  }
  for (; popped < pushed; ++popped)
    ExpectFrame(held, popped, popped % 3 == 0 ? TReceivedKind::ProtocolFrame : TReceivedKind::Is1);
  EXPECT_TRUE(held.Empty());
}

// Frames of one size pushed well past the limit: the store's memory never
// exceeds it, the frames kept are the newest, in order, and fill the limit
// but for a little; and once they are taken the memory is given back.
TEST(HeldFrames, TheOldestGiveWayWhenTheMemoryWouldExceedTheLimit) {
  // Some three minutes of 16-byte weight frames at 115200 baud (11,520
  // bytes a second).
  constexpr uint64_t ThreeMinutesOfWeights = 3 * 60 * 11520 / 16;
  struct TCase {
    size_t Size;
    uint64_t AtLeastKept;
  };
  for (const TCase c :
       {TCase{1, 0}, TCase{16, ThreeMinutesOfWeights}, TCase{250, 0}, TCase{4096, 0}, TCase{20000, 0}}) {
    SCOPED_TRACE(c.Size);
    THeldFrames held;
    // Twice what fits, each frame costing its bytes and a 16-byte header.
    const uint64_t pushes = 2 * THeldFrames::MaxHeldBytes / (16 + c.Size);
    size_t peak = 0;
    for (uint64_t n = 0; n < pushes; ++n) {
      held.Push(n % 2 == 0 ? TReceivedKind::Is1 : TReceivedKind::AdU9, c.Size * n, FrameNumber(n, c.Size));
      peak = std::max(peak, held.AllocatedBytes());
    }
    EXPECT_LE(peak, THeldFrames::MaxHeldBytes);

    TReceivedKind kind = TReceivedKind::Skip;
    uint64_t start = 0;
    std::vector<uint8_t> frame;
    ASSERT_TRUE(held.Pop(kind, start, frame));
    const uint64_t first = start / c.Size;
    const uint64_t kept = pushes - first;
    EXPECT_GE(kept * (16 + c.Size), THeldFrames::MaxHeldBytes * 95 / 100);
    EXPECT_GE(kept, c.AtLeastKept);
    EXPECT_EQ(kind, first % 2 == 0 ? TReceivedKind::Is1 : TReceivedKind::AdU9);
    EXPECT_EQ(frame, FrameNumber(first, c.Size));
    for (uint64_t n = first + 1; n < pushes; ++n)
      ExpectFrame(held, n, n % 2 == 0 ? TReceivedKind::Is1 : TReceivedKind::AdU9, c.Size);
    EXPECT_TRUE(held.Empty());
    EXPECT_LE(held.AllocatedBytes(), THeldFrames::BlockSize);
  }
}

TEST(HeldFrames, ClearGivesEverythingBack) {
  THeldFrames held;
  for (uint64_t n = 0; n < 5000; ++n)
    held.Push(TReceivedKind::Is1, 16 * n, FrameNumber(n));
  held.Clear();
  EXPECT_TRUE(held.Empty());
  EXPECT_EQ(held.AllocatedBytes(), 0u);
  // What Clear leaves takes new frames.
  held.Push(TReceivedKind::AdU9, 16, FrameNumber(1));
  ExpectFrame(held, 1, TReceivedKind::AdU9);
  EXPECT_TRUE(held.Empty());
}

TEST(HeldFrames, AFrameLargerThanTheLimitIsNotHeldAndLeavesTheOthers) {
  THeldFrames held;
  held.Push(TReceivedKind::Is1, 0, FrameNumber(0));
  held.Push(TReceivedKind::ProtocolFrame, 16, std::vector<uint8_t>(THeldFrames::MaxHeldBytes));
  EXPECT_LE(held.AllocatedBytes(), THeldFrames::MaxHeldBytes);
  ExpectFrame(held, 0, TReceivedKind::Is1);
  EXPECT_TRUE(held.Empty());
}

} // namespace
} // namespace pondrex::test
