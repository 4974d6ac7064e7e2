// Pondrex.dll loaded and freed again and again by a host that keeps a thread
// of its own for the scale: the host's main thread loads and frees the
// library, and the scale's thread, which outlives every load, sets it up,
// opens the link while the simulated scale streams weights, stops pumping
// for a moment so that the serial component's messages stay queued there,
// and closes the link. After the free that thread pumps its messages: none
// may reach the freed library, and the library's hidden windows on that
// thread (the serial component's and the thread inbox's) must be gone. Over
// the cycles the process's windows, handles, committed memory and
// thread-local storage slots stay where they were.
#include "HostThread.h"
#include "LoadedModule.h"
#include "PeerClient.h"
#include "PondrexExports.h"
#include "ProcessUsage.h"
#include "UniqueHandle.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

using pos::test::LoadedModule;
using pos::test::PondrexExports;
using pos::test::ScaleClient;

constexpr int Cycles = 200;
constexpr int WarmUpCycles = 5;
// Weight frames the scale sends in a cycle, one every StreamIntervalMs: more
// than the cycle takes, so that frames keep coming while the link's thread
// does not pump. The interval is longer than the link's read interval
// time-out (20 ms), so that each frame is a chunk of its own, announced by a
// message of its own as it comes.
constexpr uint32_t StreamedFrames = 40;
constexpr uint32_t StreamIntervalMs = 25;
// The open's weight and a streamed one.
constexpr uint32_t WeightsBeforeThePause = 2;
// How long the link's thread waits at most, without pumping, for the
// serial component's messages before it closes the link.
constexpr DWORD QueueWaitMs = 2000;

// A thread of the host that keeps the scale: it runs what it is given, one
// piece at a time, and waits for the next piece without pumping its
// messages.
class HostScaleThread {
public:
  HostScaleThread()
      : workReady_(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
        workDone_(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
        thread_(CreateThread(nullptr, 0, &HostScaleThread::run, this, 0, nullptr)) {
    if (!workReady_ || !workDone_ || !thread_)
      throw std::runtime_error("the host's scale thread could not be started");
  }
  ~HostScaleThread() {
    work_ = nullptr;
    SetEvent(workReady_.get());
    WaitForSingleObject(thread_.get(), INFINITE);
  }
  HostScaleThread(const HostScaleThread &) = delete;
  HostScaleThread &operator=(const HostScaleThread &) = delete;

  // Runs work on the thread and returns when it is done.
  void call(std::function<void()> work) {
    work_ = std::move(work);
    SetEvent(workReady_.get());
    WaitForSingleObject(workDone_.get(), INFINITE);
    work_ = nullptr;
  }

private:
  static DWORD WINAPI run(void *parameter) {
    auto &self = *static_cast<HostScaleThread *>(parameter);
    for (;;) {
      WaitForSingleObject(self.workReady_.get(), INFINITE);
      if (!self.work_)
        return 0;
      self.work_();
      SetEvent(self.workDone_.get());
    }
  }

  std::function<void()> work_;
  pos::UniqueHandle workReady_;
  pos::UniqueHandle workDone_;
  pos::UniqueHandle thread_;
};

std::atomic<uint32_t> weightsSeen{0};

extern "C" void __stdcall countWeight(const char *, const char *, const char *, const char *, int32_t) {
  ++weightsSeen;
}

// What the scale's thread saw of the link in a cycle.
struct LinkSession {
  int32_t opened = 0;
  uint32_t weights = 0;
  int32_t closed = 0;
  // Whether messages were queued for the thread when the link had closed.
  bool messagesQueued = false;
  std::string fault;

  bool asExpected() const {
    return opened == -1 && weights >= WeightsBeforeThePause && closed == -1 && fault.empty();
  }
  std::string describe() const {
    return "OpenDevice " + std::to_string(opened) + ", " + std::to_string(weights) +
           " weights, CloseDevice " + std::to_string(closed) +
           (messagesQueued ? ", messages queued" : ", nothing queued") + (fault.empty() ? "" : ", " + fault);
  }
};

// On the scale's thread: the set-up, the open, weights while the thread
// pumps, a pause without pumping while the scale streams on, the close.
LinkSession runLinkSession(PondrexExports &pondrex, ScaleClient &scale, const std::string &port) {
  LinkSession session;
  weightsSeen = 0;
  PONDREX_INVOKE(pondrex, Config, 5, 300, 0, nullptr, nullptr, nullptr, nullptr, &countWeight, nullptr);
  session.opened = static_cast<int32_t>(PONDREX_INVOKE(pondrex, OpenDevice, port.c_str(), 9600));
  scale.stream(StreamedFrames, StreamIntervalMs);
  pos::test::hostLoop([] { return weightsSeen.load() >= WeightsBeforeThePause; }, 5000);
  // No pumping until the serial component's messages wait in the queue.
  MSG message;
  const DWORD paused = GetTickCount();
  while (!PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE) && GetTickCount() - paused < QueueWaitMs)
    Sleep(5);
  session.weights = weightsSeen.load();
  session.closed = static_cast<int32_t>(PONDREX_INVOKE(pondrex, CloseDevice));
  session.messagesQueued = PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE) != FALSE;
  if (!pondrex.faults().empty())
    session.fault = pondrex.faults().front();
  return session;
}

// A fault on any thread (a message dispatched to a procedure of the freed
// library, say) ends the program at once with its code and address, rather
// than in Wine's debugger, which waits until the test's time limit.
LONG WINAPI reportFault(EXCEPTION_POINTERS *fault) {
  std::printf("fault 0x%08lx at %p on thread %lu\n",
              static_cast<unsigned long>(fault->ExceptionRecord->ExceptionCode),
              fault->ExceptionRecord->ExceptionAddress, static_cast<unsigned long>(GetCurrentThreadId()));
  std::fflush(stdout);
  TerminateProcess(GetCurrentProcess(), 3);
  return EXCEPTION_EXECUTE_HANDLER;
}

void printUsage(int cycles, const pos::test::Usage &usage) {
  std::printf("after %d cycles: %zu message-only windows, %zu handles, %lld bytes committed, first free TLS "
              "slot %lu\n",
              cycles, usage.messageOnlyWindows, usage.handles, static_cast<long long>(usage.committedBytes),
              static_cast<unsigned long>(usage.firstFreeTlsSlot));
}

TEST(PondrexLinkThreadCycles, TheLinksThreadPumpsSafelyAfterTheFreeAndKeepsNoWindow) {
  SetUnhandledExceptionFilter(&reportFault);
  ScaleClient scale;
  scale.reset();
  scale.setId(123456);
  // A weight frame for the open's request and the handshake echoed: each
  // opening is quick.
  scale.is1Text('S', ' ', "  0.00", "kg");
  scale.echo(true);
  const std::string port = ScaleClient::comPort();
  HostScaleThread scaleThread;
  pos::test::usageNow();
  pos::test::Usage warm;
  for (int i = 0; i < Cycles; ++i) {
    auto dll = std::make_unique<LoadedModule>(L"Pondrex.dll");
    ASSERT_TRUE(dll->loaded()) << "LoadLibraryW(Pondrex.dll) failed, error " << dll->loadError();
    auto pondrex = std::make_unique<PondrexExports>(*dll);
    LinkSession session;
    scaleThread.call([&] { session = runLinkSession(*pondrex, scale, port); });
    pondrex.reset();
    dll.reset();
    ASSERT_EQ(GetModuleHandleW(L"Pondrex.dll"), nullptr) << "cycle " << i << ": the library stayed loaded";
    size_t windowsLeft = 0;
    scaleThread.call([&] {
      pos::test::dispatchQueuedMessages();
      windowsLeft = pos::test::messageOnlyWindowsOfThisThread();
    });
    if (!session.asExpected() || !session.messagesQueued || windowsLeft != 0) {
      ADD_FAILURE() << "cycle " << i << ": " << session.describe() << "; " << windowsLeft
                    << " windows left on the scale's thread after it pumped";
      break;
    }
    if (i + 1 == WarmUpCycles) {
      warm = pos::test::usageNow();
      printUsage(WarmUpCycles, warm);
    }
  }
  const pos::test::Usage end = pos::test::usageNow();
  printUsage(Cycles, end);
  EXPECT_EQ(end.messageOnlyWindows, warm.messageOnlyWindows);
  EXPECT_EQ(end.handles, warm.handles);
  EXPECT_LE(end.committedBytes - warm.committedBytes, pos::test::CommittedMemoryNoise);
  EXPECT_EQ(end.firstFreeTlsSlot, warm.firstFreeTlsSlot);
}

} // namespace
