#include "TComm.h"

#include "CommDcb.h"
#include "CommMessages.h"
#include "ECommsError.h"

#include <cstring>
#include <string>

namespace pondrex {

namespace {
// How long StopComm waits for each thread, and StartComm for the write
// thread's queue.
constexpr DWORD ThreadWaitMs = 10000;

std::wstring DevicePath(const std::u16string &name) {
  std::wstring path = L"\\\\.\\";
  path.append(name.begin(), name.end());
  return path;
}
} // namespace

TComm::TComm() {
  if (!FHWnd.Create(&TComm::HandleCommMessage, this)) {
    throw ECommsError("Unable to create the serial component window", GetLastError());
  }
}

TComm::~TComm() {
  StopComm();
  // Before the chunks that its messages announce: on its own thread the
  // window is destroyed, on another one its procedure is the system's from
  // here on.
  FHWnd.Destroy();
}

void TComm::StartComm() {
  if (hCommFile) {
    throw ECommsError("This serial port already opened");
  }
  // Everything is held by local owners until the last step succeeded, so a
  // failure leaves no handle, event or thread behind.
  UniqueHandle port(CreateFileW(DevicePath(settings_.CommName).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED,
                                nullptr));
  if (!port) {
    throw ECommsError("Error opening serial port", GetLastError());
  }
  // A file that is no character device is no system failure: code 0,
  // unless the system could not tell the type.
  const DWORD fileType = GetFileType(port.get());
  if (fileType != FILE_TYPE_CHAR) {
    throw ECommsError("File handle is not a comm handle ",
                      fileType == FILE_TYPE_UNKNOWN ? GetLastError() : 0);
  }
  if (!SetupComm(port.get(), CommBufferSize, CommBufferSize)) {
    throw ECommsError("Cannot setup comm buffer", GetLastError());
  }
  PurgeComm(port.get(), PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
  FSendDataEmpty = true;
  ApplyCommTimeoutsTo(port.get());
  ApplyCommStateTo(port.get());

  UniqueHandle closeEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!closeEvent) {
    throw ECommsError("Unable to create event", GetLastError());
  }
  std::unique_ptr<TReadThread> readThread =
      TReadThread::Create(port.get(), closeEvent.get(), FHWnd.Handle(), &chunksRead_, &received_);
  if (!readThread) {
    throw ECommsError("Unable to create read thread", GetLastError());
  }
  SetThreadPriority(readThread->Handle(), THREAD_PRIORITY_HIGHEST);
  std::unique_ptr<TWriteThread> writeThread =
      TWriteThread::Create(port.get(), closeEvent.get(), FHWnd.Handle(), &FSendDataEmpty);
  if (!writeThread) {
    const DWORD error = GetLastError();
    // The read thread never ran: releasing it lets it end at once.
    SetEvent(closeEvent.get());
    readThread.reset();
    throw ECommsError("Unable to create write thread", error);
  }
  SetThreadPriority(writeThread->Handle(), THREAD_PRIORITY_ABOVE_NORMAL);

  hCommFile = std::move(port);
  if (void (*opened)() = OnPortOpened.load())
    opened();
  hCloseEvent = std::move(closeEvent);
  ReadThread_ = std::move(readThread);
  WriteThread_ = std::move(writeThread);
  ReadThread_->Resume();
  WriteThread_->Resume();
  // A write right after StartComm must find the write thread's queue.
  WriteThread_->WaitUntilReady(ThreadWaitMs);
}

void TComm::StopComm() {
  if (!hCommFile) {
    return;
  }
  CloseReadThread();
  CloseWriteThread();
  hCloseEvent.reset();
  hCommFile.reset();
  if (void (*closed)() = OnPortClosed.load())
    closed();
}

void TComm::CloseReadThread() {
  if (!ReadThread_) {
    return;
  }
  SetEvent(hCloseEvent.get());
  PurgeComm(hCommFile.get(), PURGE_RXABORT | PURGE_RXCLEAR);
  WaitForSingleObject(ReadThread_->Handle(), ThreadWaitMs);
  ReadThread_.reset(); // waits until the thread has ended
}

void TComm::CloseWriteThread() {
  if (!WriteThread_) {
    return;
  }
  SetEvent(hCloseEvent.get());
  PurgeComm(hCommFile.get(), PURGE_TXABORT | PURGE_TXCLEAR);
  FSendDataEmpty = true;
  WaitForSingleObject(WriteThread_->Handle(), ThreadWaitMs);
  WriteThread_.reset();
}

bool TComm::WriteCommData(const uint8_t *pDataToWrite, uint32_t dwSizeofDataToWrite) {
  // The count travels as 16 bits; a longer block is refused whole rather
  // than cut short.
  if (!WriteThread_ || dwSizeofDataToWrite == 0 || dwSizeofDataToWrite > 0xFFFF || pDataToWrite == nullptr) {
    return false;
  }
  TCommBlock block = NewCommBlock(size_t{dwSizeofDataToWrite} + 1);
  if (!block) {
    return false;
  }
  std::memcpy(block.get(), pDataToWrite, dwSizeofDataToWrite);
  // Cleared before the post, so the write thread's "empty" after writing
  // the block cannot be overwritten by a late "not empty" from here.
  const bool wasEmpty = FSendDataEmpty.exchange(false);
  if (!PostThreadMessageW(WriteThread_->ThreadId(), CommDataMessage, dwSizeofDataToWrite,
                          BlockParam(block))) {
    FSendDataEmpty = wasEmpty;
    return false; // the block is freed here
  }
  block.release(); // the write thread owns it now
  return true;
}

uint32_t TComm::GetModemState() {
  DWORD status = 0;
  if (!hCommFile || !GetCommModemStatus(hCommFile.get(), &status)) {
    return 0;
  }
  return status;
}

void TComm::ApplyCommState() {
  ApplyCommStateTo(hCommFile.get());
}

void TComm::ApplyCommTimeouts() {
  ApplyCommTimeoutsTo(hCommFile.get());
}

void TComm::ApplyCommTimeoutsTo(HANDLE port) const {
  COMMTIMEOUTS timeouts{};
  if (port == nullptr || !GetCommTimeouts(port, &timeouts)) {
    return;
  }
  FillCommTimeouts(timeouts, settings_);
  SetCommTimeouts(port, &timeouts);
}

void TComm::ApplyCommStateTo(HANDLE port) const {
  // Start from the driver's DCB so the fields the settings do not own keep
  // the driver's values.
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (port == nullptr || !GetCommState(port, &dcb)) {
    return;
  }
  FillDcb(dcb, settings_);
  SetCommState(port, &dcb);
}

LRESULT CALLBACK TComm::HandleCommMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message < CommDataMessage || message > CommSendEmptyMessage) {
    return DefWindowProcW(window, message, wParam, lParam);
  }
  auto *comm = reinterpret_cast<TComm *>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (comm == nullptr) {
    return 0;
  }
  try {
    comm->Deliver(message, lParam);
  } catch (...) {
    // An exception must not unwind into the system's dispatch code.
  }
  return 0;
}

void TComm::Deliver(UINT message, LPARAM lParam) {
  switch (message) {
  case CommDataMessage: {
    // Freed whether or not anyone listens.
    const TReceivedChunkPtr chunk = received_.TakeOldest();
    if (!chunk) {
      break;
    }
    deliveredChunk_ = chunk->Number;
    if (OnReceiveData) {
      OnReceiveData(*this, chunk->Bytes.get(), chunk->Length);
    }
    break;
  }
  case CommErrorMessage:
    if (OnReceiveError) {
      OnReceiveError(*this, static_cast<uint32_t>(lParam));
    }
    break;
  case CommHangupMessage:
    if (OnRequestHangup) {
      OnRequestHangup(*this);
    }
    break;
  case CommModemMessage:
    if (OnModemStateChange) {
      OnModemStateChange(*this, static_cast<uint32_t>(lParam));
    }
    break;
  case CommSendEmptyMessage:
    if (OnSendDataEmpty) {
      OnSendDataEmpty(*this);
    }
    break;
  default:
    break;
  }
}

} // namespace pondrex
