#include "PolledWeights.h"

#include "CallerText.h"
#include "PumpWait.h"
#include "TickCount.h"

#include <string_view>

namespace pondrex::api {

namespace {

using namespace std::string_view_literals;

constexpr uint32_t HeldTextWaitMs = 150;
constexpr uint32_t WeightBufferWaitMs = 1000;
// A weight request is repeated when more than this passed since the last.
constexpr uint32_t RequestSpacingMs = 150;
// The request loops end once their repeat counter exceeds these.
constexpr int32_t RequestRepeatLimit = 6;
constexpr int32_t PhaseRepeatLimit = 3;
constexpr uint32_t PhaseStepMs = 10;

constexpr std::string_view WeightRequest = "\x11"sv;
constexpr std::string_view DoubleWeightRequest = "\x05\x11"sv;

void Write(THecrLink &link, std::string_view bytes) {
  link.write(bytes, static_cast<int32_t>(bytes.size()));
}

// Pumps while text() is empty, for more than limitMs at most; a text already
// held is taken without pumping. False when the port was handed over
// meanwhile: a text that came after that belongs to a later session.
template <typename Text>
bool PumpWhileEmpty(THecrLink &link, IPlatform &platform, Text text, uint32_t limitMs) {
  const THecrLink::THandOverWatch watch(link);
  const uint32_t started = platform.MonotonicMs();
  while (text().empty()) {
    platform.WaitAndPump(MsUntilMoreThan(started, platform.MonotonicMs(), limitMs));
    if (watch.HandedOver())
      return false;
    if (ElapsedMoreThan(started, platform.MonotonicMs(), limitMs))
      break;
  }
  return true;
}

std::optional<std::u16string> HeldOrNone(const std::u16string &text) {
  if (text.empty())
    return std::nullopt;
  return text;
}

// One request phase: writes request whenever more than 150 ms passed, until
// a weight text came, the link closed or the counter passed limit. Each pass
// waits for a message, at most until the next request is due, or in steps
// of 10 ms with sleepEachStep.
void RequestPhase(TPSensor &sensor, const THecrLink::THandOverWatch &watch, std::string_view request,
                  int32_t limit, bool sleepEachStep) {
  THecrLink &link = sensor.HecrLink1();
  IPlatform &platform = sensor.Platform();
  int32_t counter = 0;
  uint32_t last = platform.MonotonicMs();
  for (bool first = true; sensor.Is1Value().empty(); first = false) {
    if (!sleepEachStep)
      PumpPass(platform, first, MsUntilMoreThan(last, platform.MonotonicMs(), RequestSpacingMs));
    if (!link.Active() || watch.HandedOver())
      break;
    const uint32_t now = platform.MonotonicMs();
    if (ElapsedMoreThan(last, now, RequestSpacingMs)) {
      last = now;
      Write(link, request);
      if (++counter > limit)
        break;
    }
    if (sleepEachStep)
      PumpStep(platform, PhaseStepMs, [&] { return !sensor.Is1Value().empty() || watch.HandedOver(); });
  }
}

// The weight text that a request loop got, unless the port was handed over
// during the loop.
std::optional<std::u16string> RequestedText(TPSensor &sensor, const THecrLink::THandOverWatch &watch) {
  if (watch.HandedOver())
    return std::nullopt;
  return HeldOrNone(sensor.Is1Value());
}

} // namespace

std::optional<std::u16string> TakeWeightText(TPSensor &sensor) {
  if (!PumpWhileEmpty(
          sensor.HecrLink1(), sensor.Platform(),
          [&sensor]() -> const std::u16string & { return sensor.Is1Value(); }, HeldTextWaitMs))
    return std::nullopt;
  std::optional<std::u16string> text = HeldOrNone(sensor.Is1Value());
  sensor.SetIs1Value(std::u16string());
  return text;
}

int32_t TakeWeightTextInto(TPSensor &sensor, char *buffer) {
  if (buffer == nullptr)
    return 0;
  IPlatform &platform = sensor.Platform();
  const THecrLink::THandOverWatch watch(sensor.HecrLink1());
  const uint32_t started = platform.MonotonicMs();
  while (true) {
    if (watch.HandedOver())
      return 0;
    if (!sensor.Is1Value().empty()) {
      CopyToCallerBuffer(sensor.Is1Value(), buffer, WeightBufferRoom);
      sensor.SetIs1Value(std::u16string());
      return -1;
    }
    platform.WaitAndPump(MsUntilMoreThan(started, platform.MonotonicMs(), WeightBufferWaitMs));
    if (ElapsedMoreThan(started, platform.MonotonicMs(), WeightBufferWaitMs))
      return 0;
  }
}

std::optional<std::u16string> TakeMeasurementText(TPSensor &sensor) {
  if (!PumpWhileEmpty(
          sensor.HecrLink1(), sensor.Platform(),
          [&sensor]() -> const std::u16string & { return sensor.OpValue(); }, HeldTextWaitMs))
    return std::nullopt;
  std::optional<std::u16string> text = HeldOrNone(sensor.OpValue());
  sensor.SetOpValue(std::u16string());
  return text;
}

std::optional<std::u16string> RequestWeight(TPSensor &sensor) {
  const THecrLink::THandOverWatch watch(sensor.HecrLink1());
  sensor.SetIs1Value(std::u16string());
  Write(sensor.HecrLink1(), WeightRequest);
  RequestPhase(sensor, watch, WeightRequest, RequestRepeatLimit, false);
  return RequestedText(sensor, watch);
}

std::optional<std::u16string> RequestWeightTwoPhases(TPSensor &sensor) {
  const THecrLink::THandOverWatch watch(sensor.HecrLink1());
  sensor.SetIs1Value(std::u16string());
  Write(sensor.HecrLink1(), DoubleWeightRequest);
  RequestPhase(sensor, watch, DoubleWeightRequest, PhaseRepeatLimit, true);
  RequestPhase(sensor, watch, WeightRequest, PhaseRepeatLimit, true);
  return RequestedText(sensor, watch);
}

} // namespace pondrex::api
