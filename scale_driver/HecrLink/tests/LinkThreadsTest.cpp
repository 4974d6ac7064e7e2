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
#include <utility>
#include <vector>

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

// Loans one after another on another thread while the link is closed and
// its thread does not pump: each is lent the port at once, also while the
// reopening that the one before left has not run yet; it takes that duty
// over. The link's thread then leaves the link as the last loan asked, and
// opens the port once at most.
TEST_F(LinkFixture, LoansOneAfterAnotherOnAClosedLinkAreEachLentThePortAtOnce) {
  for (const bool lastReopens : {true, false}) {
    SCOPED_TRACE(lastReopens ? "the last loan reopens" : "the last loan leaves the link closed");
    OpenSerial();
    link.Close();
    line.ClearEvents();
    std::vector<std::pair<bool, bool>> loans;
    std::thread other([&] {
      for (int32_t i = 0; i < 3; ++i) {
        THecrLink::TPortLoan loan(link);
        loans.emplace_back(loan.Granted(), loan.WasActive());
        loan.SetReopen(i < 2 || lastReopens);
      }
    });
    other.join();
    // The first found the link closed; the others took over its reopening.
    EXPECT_EQ(loans, (std::vector<std::pair<bool, bool>>{{true, false}, {true, true}, {true, true}}));
    EXPECT_FALSE(link.Active());
    link.RunPendingRequests();
    EXPECT_EQ(link.Active(), lastReopens);
    EXPECT_EQ(line.EventsOf(TSerialEventKind::Started).size(), lastReopens ? 1u : 0u);
    if (!lastReopens)
      OpenSerial();
    AnswerWith(Ack);
    EXPECT_TRUE(Send(TareId));
  }
}

// One loan at a time: while a loan holds the port, another one, on the
// link's thread or any other, is refused, and its end leaves the port lent
// to the first.
TEST_F(LinkFixture, ASecondLoanWhileTheFirstHoldsThePortIsRefused) {
  OpenSerial();
  {
    THecrLink::TPortLoan first(link);
    ASSERT_TRUE(first.Granted());
    {
      THecrLink::TPortLoan second(link);
      EXPECT_FALSE(second.Granted());
      second.SetReopen(true);
    }
    bool otherGranted = true;
    std::thread other([&] { otherGranted = THecrLink::TPortLoan(link).Granted(); });
    other.join();
    EXPECT_FALSE(otherGranted);
    events.clear();
    link.RunPendingRequests();
    link.Open();
    EXPECT_EQ(Errors(), std::vector<int32_t>{THecrLink::ErrOpenFailed});
    EXPECT_FALSE(line.IsOpen());
    first.SetReopen(true);
  }
  EXPECT_TRUE(link.Active());
}

} // namespace
} // namespace pondrex::test
