#include "FirmwareDownload.h"

#include "DriverText.h"
#include "ScopeExit.h"
#include "ThisThread.h"

namespace pondrex::api {

namespace {

// Set on a thread while it reports a refused call.
TThreadFlag reportingRefusal;

} // namespace

void ReportDownloadFailure(TDownloadProgressProc progress) noexcept {
  if (progress != nullptr)
    progress(0, 0, TUProgrammeEventAge::Failed, "Download Program fail");
}

void ReportRefusedDownload(TDownloadProgressProc progress) noexcept {
  // The calling thread's own download runs: its last report stands.
  if (BorrowedLinkPort.RunningOnThisThread() == TPortBorrower::Download)
    return;
  // One refusal report at a time on a thread: a call refused inside it
  // gets none.
  if (reportingRefusal.IsSet())
    return;
  reportingRefusal.Set(true);
  const TScopeExit reported([] { reportingRefusal.Set(false); });
  ReportDownloadFailure(progress);
}

void DownloadProgramme(TPSensor *sensor, TDownloadProgramme &download, TCallbackSlots &slots,
                       const char *fileName, const char *portName, int32_t baudRate,
                       TDownloadProgressProc progress) noexcept {
  slots.DownloadProgressProc = progress;
  try {
    if (sensor == nullptr) {
      download.Execute(DriverText(fileName), DriverText(portName), baudRate, TCommunicationMode::cmCOM);
      return;
    }
    // The link's own thread closes the link and lends its port for the
    // download, and opens the link again afterwards when it was open.
    THecrLink::TPortLoan loan(sensor->HecrLink1());
    if (!loan.Granted()) {
      ReportDownloadFailure(progress);
      return;
    }
    loan.SetReopen(loan.WasActive());
    download.Execute(DriverText(fileName), DriverText(portName), baudRate, loan.Mode());
  } catch (...) {
    ReportDownloadFailure(progress);
  }
}

} // namespace pondrex::api
