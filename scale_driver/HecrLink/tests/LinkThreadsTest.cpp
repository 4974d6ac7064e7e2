// The link's own thread and another thread that borrows its port, as a
// firmware download or a price transfer does (THecrLink::TPortLoan). The
// other thread only asks; the link's thread closes and reopens the link
// wherever it pumps. These tests run under ThreadSanitizer as well.
#include "LinkTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace pondrex::test {
namespace {

constexpr int32_t TareId = 5;
const Bytes Ack = ScaleFrame(0x800E0000);
const Bytes Weight = Is1Frame('S', ' ', "  1.25", "kg", 0x30);

// The waits of the link's thread let real time pass, so that what the other
// thread asks meanwhile reaches them.
class LinkThreads : public LinkFixture {
protected:
  LinkThreads() { platform.SetRealTimeWaits(true); }
};

// The link's thread sends commands and takes weights and acknowledgements
// while the other thread borrows the port again and again; every loan is
// granted, and the link works afterwards.
TEST_F(LinkThreads, LoansFromAnotherThreadWhileTheLinkWorks) {
  constexpr int32_t Loans = 40;
  link.SetTimeOut(100);
  link.SetRetrycnt(1);
  OpenSerial();
  line.SetResponder([](TFakeSerialLine &l, const TWrittenBlock &) {
    l.Send(Weight, 1);
    l.Send(Ack, 2);
  });
  std::atomic<bool> done{false};
  std::atomic<int32_t> granted{0};
  std::thread other([&] {
    for (int32_t i = 0; i < Loans; ++i) {
      THecrLink::TPortLoan loan(link);
      if (loan.Granted() && loan.PortName() == u"COM3")
        ++granted;
      loan.SetReopen(true);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    done = true;
  });
  while (!done) {
    if (link.Active())
      Send(TareId);
    platform.WaitAndPump(2);
  }
  other.join();
  link.RunPendingRequests();
  EXPECT_EQ(granted.load(), Loans);
  EXPECT_TRUE(link.Active());
  events.clear();
  EXPECT_TRUE(Send(TareId));
  platform.WaitAndPump(5);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().What, TLinkEvent::IS1);
}

// A loan asked for while a command waits for the scale's answer ends that
// wait at once: the command fails without further retries, and the link
// opens again when the loan ends.
TEST_F(LinkThreads, ALoanDuringAWaitEndsItAndTheCommandFails) {
  OpenSerial();
  std::atomic<bool> granted{false};
  std::atomic<bool> wasActive{false};
  std::thread other([&] {
    THecrLink::TPortLoan loan(link);
    granted = loan.Granted();
    wasActive = loan.WasActive();
    loan.SetReopen(true);
  });
  // The silent scale would keep it waiting 5 x 5 s.
  EXPECT_FALSE(Send(TareId));
  other.join();
  EXPECT_TRUE(granted.load());
  EXPECT_TRUE(wasActive.load());
  EXPECT_EQ(line.Writes().size(), 1u);
  const std::vector<int32_t> errors = Errors();
  EXPECT_EQ(std::count(errors.begin(), errors.end(), THecrLink::ErrRetriesExhausted), 0);
  link.RunPendingRequests();
  EXPECT_TRUE(link.Active());
  AnswerWith(Ack);
  EXPECT_TRUE(Send(TareId));
}

// A link's thread that does not pump within the loan's bound: the loan is
// not granted and the link stays as it was.
TEST_F(LinkThreads, ALoanThatTheLinksThreadDoesNotTakeChangesNothing) {
  OpenSerial();
  bool granted = true;
  std::thread other([&] { granted = THecrLink::TPortLoan(link).Granted(); });
  other.join();
  EXPECT_FALSE(granted);
  platform.PumpMessages();
  EXPECT_TRUE(link.Active());
  AnswerWith(Ack);
  EXPECT_TRUE(Send(TareId));
}

// A closed link lends its port at once on another thread, without its own
// thread (which does not pump here); the link cannot open while the port is
// lent, and opens again when the loan ends.
TEST_F(LinkThreads, AClosedLinkLendsItsPortWithoutItsThread) {
  OpenSerial();
  link.Close();
  enum : int32_t { Asking, Granted, Refused };
  std::atomic<int32_t> loan{Asking};
  std::atomic<bool> tried{false};
  std::thread other([&] {
    THecrLink::TPortLoan held(link);
    loan = held.Granted() && !held.WasActive() && held.PortName() == u"COM3" ? Granted : Refused;
    while (!tried)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  while (loan == Asking)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  events.clear();
  link.Open();
  tried = true;
  other.join();
  EXPECT_EQ(loan.load(), Granted);
  EXPECT_EQ(Errors(), std::vector<int32_t>{THecrLink::ErrOpenFailed});
  EXPECT_FALSE(link.Active());
  OpenSerial();
}

// On the link's own thread a loan closes the link at once; while the port is
// lent the link cannot be opened, and it opens again only when asked to.
TEST_F(LinkFixture, WhileThePortIsLentTheLinkDoesNotOpen) {
  OpenSerial();
  for (const bool reopen : {false, true}) {
    SCOPED_TRACE(reopen ? "reopened" : "left closed");
    {
      THecrLink::TPortLoan loan(link);
      ASSERT_TRUE(loan.Granted());
      EXPECT_FALSE(link.Active());
      EXPECT_FALSE(line.IsOpen());
      events.clear();
      link.Open();
      EXPECT_EQ(Errors(), std::vector<int32_t>{THecrLink::ErrOpenFailed});
      EXPECT_FALSE(line.IsOpen());
      loan.SetReopen(reopen);
    }
    EXPECT_EQ(link.Active(), reopen);
    EXPECT_EQ(line.IsOpen(), reopen);
    if (!reopen)
      OpenSerial();
  }
}

} // namespace
} // namespace pondrex::test
