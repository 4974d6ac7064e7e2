// Price transfers on another thread than the weighing link's, while the
// link's thread works and a third thread makes new buses and sets their
// report window all the time: the transfer borrows the link's port through
// the link's own thread and holds the bus it started with, and the threads
// share nothing else but the bus slot. Also run under ThreadSanitizer.
//
// The fake platform is one thread's world, so the transfer's bus runs on a
// platform of the transfer's own, with the price scale on its COM3; on the
// system both are the one stateless platform.
#include "PSensorGlobals.h"
#include "PriceScaleFake.h"
#include "ScaleFrames.h"
#include "TFakePlatform.h"
#include "TPSensor.h"
#include "TPriceTransfer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace pondrex::test {
namespace {

constexpr int32_t TareId = 5;

TEST(PriceTransferThreads, TransfersOnAnotherThreadWhileTheLinksThreadWorks) {
  constexpr int32_t Transfers = 4;
  TFakePlatform linkPlatform;
  linkPlatform.SetRealTimeWaits(true);
  TLinkProcessFlags flags;
  TCallbackSlots slots;
  TPSensor sensor(linkPlatform, flags, slots);
  THecrLink &link = sensor.HecrLink1();
  link.SetCommname(u"COM3");
  link.SetBaudRate(19200);
  link.SetTimeOut(100);
  link.SetRetrycnt(1);
  linkPlatform.Line(u"COM3").SetResponder(
      [](TFakeSerialLine &line, const TWrittenBlock &) { line.Send(ScaleFrame(0x800E0000), 2); });
  link.Open();
  ASSERT_TRUE(link.Active());

  TFakePlatform busPlatform;
  TPriceScaleFake scale(busPlatform.Line(u"COM3"));
  CreatePriceBus(busPlatform);

  std::atomic<bool> done{false};
  std::atomic<int32_t> sent{0};
  std::thread transfers([&] {
    for (int32_t i = 0; i < Transfers; ++i) {
      const std::shared_ptr<TFTPBusComm> bus = CurrentPriceBus();
      TPriceTransfer transfer(link, *bus, busPlatform);
      if (transfer.SendPrice(12.5))
        ++sent;
    }
    done = true;
  });
  // It only makes them: the transfer's thread alone runs them.
  std::thread buses([&] {
    while (!done) {
      CreatePriceBus(busPlatform);
      SetPriceBusWindow(0x1234);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  // The link's thread sends commands and decodes short replies with the
  // shared codec meanwhile.
  TPelqoEventArgs reply;
  reply.Buffer = Bytes(14, '7');
  while (!done) {
    if (link.Active())
      link.SendBuffer(link.GetHecrCommandFormID(TareId), {}, 0, 0, u"123456");
    sensor.SetMode(TPSensorOption::poEcrID);
    sensor.DoLinkStatus(reply);
    linkPlatform.WaitAndPump(2);
  }
  transfers.join();
  buses.join();
  link.RunPendingRequests();
  EXPECT_EQ(sent.load(), Transfers);
  EXPECT_EQ(sensor.EcrIdCode(), u"77777777777777");
  EXPECT_TRUE(link.Active());
  EXPECT_TRUE(link.SendBuffer(link.GetHecrCommandFormID(TareId), {}, 0, 0, u"123456"));
  FreePriceBus();
}

} // namespace
} // namespace pondrex::test
