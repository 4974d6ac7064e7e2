// The exports that wait on the link's thread while its port is handed over
// to a download or price transfer (a loan taken inside one of the wait's
// pumps, as a loan from another thread is): each ends its wait at once and
// fails, writes nothing more to the port, raises no error for the closed
// link and takes no answer from the session that the reopening starts,
// whether the link opens again at once or only later.
#include "AdReads.h"
#include "CommandSend.h"
#include "LinkControl.h"
#include "OpenLinkFixture.h"
#include "OpenScale.h"
#include "PolledWeights.h"
#include "PumpWait.h"
#include "RawWrites.h"

#include <memory>
#include <ostream>
#include <string>
#include <tuple>

namespace pondrex::test {
namespace {

const Bytes Ack = ScaleFrame(0x800E0000);
const Bytes Weight = Is1Frame('S', ' ', "  1.25", "kg", 0x30);
const Bytes FullAd = AdU8Frame("V12", 0x0102, 0x0304);
const Bytes TareZeroAd = AdU9Frame(0x0010, 0x0203);

// When the port is handed over during the wait, and when the link's thread
// opens the link again afterwards.
constexpr uint32_t HandOverAtMs = 50;
constexpr uint32_t LaterReopenMs = 250;

struct THandOverCase {
  const char *name;
  // True when the export reported success.
  std::function<bool(TPSensor &)> succeeded;
  // What the scale answers to every write once the link is open again; it
  // sends it once unasked as well when the link opens.
  Bytes answer;
};

const THandOverCase HandOverCases[] = {
    {"Tare",
     [](TPSensor &s) { return api::SendCommandExport(s, api::CommandExportNamed("Tare"), 0, "1") == -1; },
     Ack},
    {"RawTare", [](TPSensor &s) { return api::RawZeroOrTare(s, 0xFE) == -1; }, Ack},
    {"KeyText", [](TPSensor &s) { return api::KeyText(s, api::TScaleKey::Tare) == 1; }, Ack},
    // Returns 1 whatever happened: only its writes tell.
    {"KeyPairTwice",
     [](TPSensor &s) {
       api::KeyPairTwice(s, api::TScaleKey::Tare);
       return false;
     },
     Ack},
    {"ReadFullAD",
     [](TPSensor &s) {
       char full[api::AdBufferRoom] = {};
       return api::ReadFullAD(s, full) == -1;
     },
     FullAd},
    {"ReadMultiAD",
     [](TPSensor &s) {
       char zero[api::AdBufferRoom] = {}, version[api::AdBufferRoom] = {}, full[api::AdBufferRoom] = {};
       return api::ReadMultiAD(s, zero, version, full) == -1;
     },
     FullAd},
    {"ReadTZAD",
     [](TPSensor &s) {
       char zero[api::AdBufferRoom] = {}, tare[api::AdBufferRoom] = {};
       return api::ReadTZAD(s, zero, tare) == -1;
     },
     TareZeroAd},
    {"ReadAdText", [](TPSensor &s) { return api::ReadAdText(s, api::TAdText::Current).has_value(); }, FullAd},
    {"TakeWeightText", [](TPSensor &s) { return api::TakeWeightText(s).has_value(); }, Weight},
    {"TakeWeightTextInto",
     [](TPSensor &s) {
       char text[api::WeightBufferRoom] = {};
       return api::TakeWeightTextInto(s, text) == -1;
     },
     Weight},
    {"RequestWeight", [](TPSensor &s) { return api::RequestWeight(s).has_value(); }, Weight},
    {"RequestWeightTwoPhases", [](TPSensor &s) { return api::RequestWeightTwoPhases(s).has_value(); },
     Weight},
    {"OpenDevice", [](TPSensor &s) { return api::OpenDevice(s, "COM3", 9600) == -1; }, Weight},
    {"OpenWithDoubleRequest", [](TPSensor &s) { return api::OpenWithDoubleRequest(s, "COM3", 9600) == -1; },
     Weight},
    {"Connection", [](TPSensor &s) { return api::Connection(s.HecrLink1(), "1") == -1; }, Ack},
};

void PrintTo(const THandOverCase &c, std::ostream *out) {
  *out << c.name;
}

class HandOverDuringAWait : public OpenLinkFixture,
                            public testing::WithParamInterface<std::tuple<THandOverCase, bool>> {
protected:
  // Hands the port over HandOverAtMs from now, inside a pump of the link's
  // thread, and gives it back with the link reopened at once or
  // LaterReopenMs after.
  void HandOverDuringTheWait(bool reopenAtOnce) {
    platform.Post(
        [this, reopenAtOnce] {
          writesAtHandOver = line.Writes().size();
          errorsAtHandOver = SensorErrors().size();
          loan = std::make_unique<THecrLink::TPortLoan>(link());
          handedOver = loan->Granted();
          if (reopenAtOnce)
            GiveBack();
          else
            platform.Post([this] { GiveBack(); }, LaterReopenMs);
        },
        HandOverAtMs);
  }

  void GiveBack() {
    loan->SetReopen(true);
    loan.reset();
    reopened = link().Active();
    if (reopened)
      line.Send(answer, 5);
  }

  Bytes answer;
  std::unique_ptr<THecrLink::TPortLoan> loan;
  bool handedOver = false;
  bool reopened = false;
  size_t writesAtHandOver = 0;
  size_t errorsAtHandOver = 0;
};

TEST_P(HandOverDuringAWait, EndsAtOnceAndFailsWithNothingWrittenAfter) {
  const auto &[c, reopenAtOnce] = GetParam();
  answer = c.answer;
  // The scale is silent until the link opens again, then answers everything.
  line.SetResponder([this](TFakeSerialLine &l, const TWrittenBlock &) {
    if (reopened)
      l.Send(answer, 5);
  });
  link().SetTimeOut(1000);
  HandOverDuringTheWait(reopenAtOnce);
  line.ClearEvents();

  EXPECT_FALSE(c.succeeded(sensor));

  ASSERT_TRUE(handedOver);
  EXPECT_EQ(line.Writes().size(), writesAtHandOver);
  const std::vector<int32_t> errorsAfter(
      SensorErrors().begin() + static_cast<std::ptrdiff_t>(errorsAtHandOver), SensorErrors().end());
  EXPECT_EQ(errorsAfter, std::vector<int32_t>{});
  // The link opens again as the loan left it.
  PumpUntil(platform, LaterReopenMs * 2, [this] { return reopened; });
  EXPECT_TRUE(link().Active());
}

INSTANTIATE_TEST_SUITE_P(WaitingExports, HandOverDuringAWait,
                         testing::Combine(testing::ValuesIn(HandOverCases), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<THandOverCase, bool>> &info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "ReopenedAtOnce" : "ReopenedLater");
                         });

} // namespace
} // namespace pondrex::test
