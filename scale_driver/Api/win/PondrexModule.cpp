#include "PondrexModule.h"

#include "PSensorGlobals.h"
#include "TModuleHold.h"
#include "TComm.h"
#include "TWinPlatform.h"
#include "ThreadRuntime.h"

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <string>

namespace pondrex::win {

namespace {

// A new reference to this library, null when none could be taken.
void *TakeSelfReference() {
  HMODULE self = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&SyncModuleHold),
                          &self))
    return nullptr;
  return self;
}

// Another reference is held, by the host or the hold (it is calling the
// library or a port of it is open): this never unloads it.
void DropSelfReference(void *reference) {
  FreeLibrary(static_cast<HMODULE>(reference));
}

// The reference that the library holds to itself while a port is open,
// with the count of its open ports. Ports on any thread take it; exports on
// any thread drop it.
constinit TModuleHold ModuleHold{&TakeSelfReference, &DropSelfReference};

// The driver object once made, for the exports that run on any thread: it
// is published only when it is whole.
std::atomic<TPSensor *> PublishedDriver{nullptr};

// Any serial port of the library: the link's, a price bus's or a firmware
// bus's, on whichever thread it was opened.
bool SerialPortOpen() {
  return ModuleHold.OpenPorts() > 0;
}

void PortOpened() {
  ModuleHold.PortOpened();
}

void PortClosed() {
  ModuleHold.PortClosed();
}

// Leaves the price bus to the system, as the driver object is left when its
// serial threads may still run or the process ends.
void LeavePriceBus() {
  if (GlobalFtpBusComm) {
    [[maybe_unused]] auto *left = new std::shared_ptr<TFTPBusComm>(std::move(GlobalFtpBusComm));
  }
}

// The debug log of the firmware bus: ".\DEBUG.LOG" after the folder of the
// host's executable.
std::filesystem::path HostDebugLogFile() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0)
      return std::filesystem::path(L".\\DEBUG.LOG");
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  return std::filesystem::path(path.substr(0, path.find_last_of(L"\\/") + 1) + L".\\DEBUG.LOG");
}

} // namespace

// At unload (not at process end): frees the price bus and the driver
// object, whose ports are closed by then, and after them the download front
// end, which has a bus only inside a download.
void UnloadDriver() {
  PublishedDriver.store(nullptr);
  if (SerialPortOpen()) {
    // Only when taking the reference failed: the serial threads run on and
    // cannot be stopped here, so the objects they use are left alone.
    LeavePriceBus();
    [[maybe_unused]] TPSensor *left = GlobalSensor.release();
  } else {
    FreePriceBus();
    if (GlobalSensor)
      FinalizePSensor();
  }
  if (GlobalDownloadProgramme) {
    if (GlobalDownloadProgramme->UProgramme1().Bus() != nullptr) {
      // A download that has not ended (on another thread) holds its bus,
      // whose port and window are that thread's: the same.
      [[maybe_unused]] TDownloadProgramme *left = GlobalDownloadProgramme.release();
    } else {
      FinalizeDownloadProgramme();
    }
  }
}

// The download front end first, then the driver object, on the thread of
// the first export of the weighing link. What other threads asked of the
// link (a download's or transfer's close or reopen) runs first, so that
// the export finds the link as they left it.
TPSensor &Driver() {
  DownloadFrontEnd();
  TPSensor &sensor = InitializePSensor(SystemPlatform());
  PublishedDriver.store(&sensor);
  sensor.HecrLink1().RunPendingRequests();
  return sensor;
}

TPSensor *ExistingDriver() noexcept {
  return PublishedDriver.load();
}

TDownloadProgramme &DownloadFrontEnd() {
  // Every serial component is made after this: each port that opens takes
  // the reference at once, wherever it opens, and is counted until it
  // closes.
  TComm::OnPortOpened.store(&PortOpened);
  TComm::OnPortClosed.store(&PortClosed);
  return InitializeDownloadProgramme(SystemPlatform(), HostDebugLogFile());
}

void SyncModuleHold() {
  ModuleHold.Sync();
}

} // namespace pondrex::win

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  switch (reason) {
  case DLL_PROCESS_ATTACH:
    return pondrex::win::StartThreadRuntime() ? TRUE : FALSE;
  case DLL_THREAD_DETACH:
    pondrex::win::EndThreadRuntimeOfThisThread();
    break;
  case DLL_PROCESS_DETACH:
    if (reserved != nullptr) {
      // The process ends: the other threads are gone, and the system takes
      // back memory, handles and windows.
      [[maybe_unused]] pondrex::TPSensor *left = pondrex::GlobalSensor.release();
      [[maybe_unused]] pondrex::TDownloadProgramme *download = pondrex::GlobalDownloadProgramme.release();
      pondrex::win::LeavePriceBus();
    } else {
      pondrex::win::UnloadDriver();
      // Last, since freeing the driver's objects may still throw and catch.
      pondrex::win::StopThreadRuntime();
    }
    break;
  default:
    break;
  }
  return TRUE;
}
