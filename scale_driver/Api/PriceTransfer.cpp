/*
 * Exports for price transfer: each file call turns the caller's name into a path, takes the
 * current price bus, builds a TPriceTransfer over the sensor's link, that bus and the platform,
 * and turns its true or false into the host's result code. An empty file name or no current bus
 * fails at once, with no transfer.
 */
#include "PriceTransfer.h"

#include "DriverText.h"
#include "PSensorGlobals.h"
#include "TPriceTransfer.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace pondrex::api {

namespace {

std::optional<std::filesystem::path> FilePath(const char *fileName) {
  const std::u16string name = DriverText(fileName);
  if (name.empty())
    return std::nullopt;
  return std::filesystem::path(name);
}

// run(transfer) on the current bus, which the call holds on to; false
// without a bus.
template <typename Run> bool OnCurrentBus(TPSensor &sensor, Run run) {
  // The local shared_ptr keeps this bus alive until the transfer returns.
  const std::shared_ptr<TFTPBusComm> bus = CurrentPriceBus();
  if (!bus)
    return false;
  TPriceTransfer transfer(sensor.HecrLink1(), *bus, sensor.Platform());
  return run(transfer);
}

} // namespace

void SetRecvHandle(THostWindow window) {
  SetPriceBusWindow(window);
}

int16_t SendPrice(TPSensor &sensor, double price) {
  const bool sent = OnCurrentBus(sensor, [price](TPriceTransfer &t) { return t.SendPrice(price); });
  // SendPrice reports success as -1 and failure as 0, unlike the PLU calls' 1 and 0.
  return sent ? -1 : 0;
}

uint8_t DownLoadPlu(TPSensor &sensor, const char *fileName) {
  const std::optional<std::filesystem::path> path = FilePath(fileName);
  if (!path)
    return 0;
  return OnCurrentBus(sensor, [&path](TPriceTransfer &t) { return t.DownLoadPlu(*path); }) ? 1 : 0;
}

uint8_t UpLoadPlu(TPSensor &sensor, const char *fileName) {
  const std::optional<std::filesystem::path> path = FilePath(fileName);
  if (!path)
    return 0;
  return OnCurrentBus(sensor, [&path](TPriceTransfer &t) { return t.UpLoadPlu(*path); }) ? 1 : 0;
}

} // namespace pondrex::api
