#include "PSensorGlobals.h"

#include "SlimLock.h"

#include <mutex>
#include <utility>

namespace pondrex {

// The codec before the driver object: objects of one file are destroyed in
// reverse order, and a driver object still alive when the process ends frees
// the codec in its own destruction.
std::unique_ptr<TPelqoencode> GlobalEncoding;
std::unique_ptr<TPSensor> GlobalSensor;
TCallbackSlots CallbackSlots;
TLinkProcessFlags ProcessFlags;
std::unique_ptr<TDownloadProgramme> GlobalDownloadProgramme;
std::shared_ptr<TFTPBusComm> GlobalFtpBusComm;

namespace {
// Held only while GlobalFtpBusComm is read or replaced.
TSlimLock PriceBusLock;
// Held while the download front end is looked up or made: a download on
// another thread may make it while the link's thread makes the driver
// object.
TSlimLock DownloadFrontEndLock;
} // namespace

TPSensor &InitializePSensor(IPlatform &platform) {
  if (!GlobalSensor)
    GlobalSensor = std::make_unique<TPSensor>(platform, ProcessFlags, CallbackSlots);
  return *GlobalSensor;
}

void FinalizePSensor() {
  // The name is cleared before the object goes, as the object's own
  // destruction must not find itself through it.
  std::unique_ptr<TPSensor> sensor = std::move(GlobalSensor);
  sensor.reset();
}

TDownloadProgramme &InitializeDownloadProgramme(IPlatform &platform,
                                                const std::filesystem::path &debugLogFile) {
  const std::lock_guard lock(DownloadFrontEndLock);
  if (!GlobalDownloadProgramme)
    GlobalDownloadProgramme =
        std::make_unique<TDownloadProgramme>(platform, ProcessFlags, CallbackSlots, debugLogFile);
  return *GlobalDownloadProgramme;
}

void FinalizeDownloadProgramme() {
  std::unique_ptr<TDownloadProgramme> download = std::move(GlobalDownloadProgramme);
  download.reset();
}

void CreatePriceBus(IPlatform &platform) {
  auto bus = std::make_shared<TFTPBusComm>(platform);
  std::shared_ptr<TFTPBusComm> replaced;
  const std::lock_guard lock(PriceBusLock);
  // The bus replaced goes after the lock, with the last transfer that
  // holds it.
  replaced = std::exchange(GlobalFtpBusComm, std::move(bus));
}

std::shared_ptr<TFTPBusComm> CurrentPriceBus() {
  const std::lock_guard lock(PriceBusLock);
  return GlobalFtpBusComm;
}

void SetPriceBusWindow(THostWindow window) {
  const std::lock_guard lock(PriceBusLock);
  if (GlobalFtpBusComm)
    GlobalFtpBusComm->hRecv = window;
}

void FreePriceBus() {
  std::shared_ptr<TFTPBusComm> freed;
  const std::lock_guard lock(PriceBusLock);
  freed = std::move(GlobalFtpBusComm);
}

} // namespace pondrex
