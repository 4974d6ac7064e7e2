// Pondrex.dll loaded and freed again and again, as a host that loads it for
// each sale and frees it afterwards does, with the host's calls on the
// thread that loads the library, on a thread that ends before the library
// is freed, and on one that is still running then. After the first cycles
// (in which the system and the host's own runtime settle), the process's
// handles, its committed memory, the system's thread-local storage slots and
// the process's message-only windows stay where they were. (The link on a
// thread of the host that outlives the library, with the scale streaming,
// is LinkThreadCyclesTest.cpp.)
#include "HostCallbacks.h"
#include "HostThread.h"
#include "LoadedModule.h"
#include "PondrexExports.h"
#include "ProcessUsage.h"
#include "UniqueHandle.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using pos::test::hostCallbackCalls;
using pos::test::hostCallbackTexts;
using pos::test::LoadedModule;
using pos::test::PondrexExports;
using pos::test::Usage;
using pos::test::usageNow;
using Texts = std::vector<std::string>;

constexpr int Cycles = 200;
constexpr int WarmUpCycles = 5;

// A thread of the host that runs work and then waits until it is let go.
class WaitingThread {
public:
  explicit WaitingThread(std::function<void()> work)
      : work_(std::move(work)), workDone_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        letGo_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        thread_(CreateThread(nullptr, 0, &WaitingThread::run, this, 0, nullptr)) {
    if (!workDone_ || !letGo_ || !thread_)
      throw std::runtime_error("the host's thread could not be started");
    WaitForSingleObject(workDone_.get(), INFINITE);
  }
  // Lets the thread go and waits until it has ended.
  ~WaitingThread() {
    SetEvent(letGo_.get());
    WaitForSingleObject(thread_.get(), INFINITE);
  }
  WaitingThread(const WaitingThread &) = delete;
  WaitingThread &operator=(const WaitingThread &) = delete;

private:
  static DWORD WINAPI run(void *parameter) {
    auto &self = *static_cast<WaitingThread *>(parameter);
    self.work_();
    SetEvent(self.workDone_.get());
    WaitForSingleObject(self.letGo_.get(), INFINITE);
    return 0;
  }

  std::function<void()> work_;
  pos::UniqueHandle workDone_;
  pos::UniqueHandle letGo_;
  pos::UniqueHandle thread_;
};

enum class Caller { none, loadingThread, threadThatEnds, threadStillRunning };

// What the host asks of the library in a cycle, on the caller's thread,
// each of which claims the port on that thread and fails at once: a price
// transfer before there is a bus, and after the bus is made, a firmware
// download of an image that does not exist, whose error the library throws
// and catches on that thread. Returns what they answered.
Texts transferAndDownload(PondrexExports &pondrex) {
  const double price = 12.5;
  uint32_t slots[2];
  std::memcpy(slots, &price, sizeof price);
  const auto sent = static_cast<int16_t>(pondrex.call("SendPrice", {slots[0], slots[1]}) & 0xFFFF);
  PONDREX_INVOKE(pondrex, CreateComm);
  hostCallbackCalls().clear();
  PONDREX_INVOKE(pondrex, DownloadProgramme, "missing-image.bin", "COM99", 9600,
                 reinterpret_cast<TPondrexDownloadProgressProc>(pos::test::downloadProgressSlot()));
  Texts answers = hostCallbackTexts("DOWNLOADPROGRESS");
  answers.insert(answers.begin(), "SendPrice " + std::to_string(sent));
  return answers;
}

// One cycle: load, the host's calls, free. Returns what the calls answered.
Texts cycle(Caller caller) {
  LoadedModule dll(L"Pondrex.dll");
  if (!dll.loaded())
    throw std::runtime_error("LoadLibraryW(Pondrex.dll) failed, error " + std::to_string(dll.loadError()));
  PondrexExports pondrex(dll);
  Texts answers;
  std::unique_ptr<WaitingThread> stillRunning;
  if (caller != Caller::none) {
    // The host sets the library up on its own thread, as it does before a
    // sale.
    PONDREX_INVOKE(pondrex, Config, 5, 300, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    switch (caller) {
    case Caller::loadingThread:
      answers = transferAndDownload(pondrex);
      break;
    case Caller::threadThatEnds:
      pos::test::runOnOtherThread(pos::test::WhileWaiting::block,
                                  [&] { answers = transferAndDownload(pondrex); });
      break;
    case Caller::threadStillRunning:
      stillRunning = std::make_unique<WaitingThread>([&] { answers = transferAndDownload(pondrex); });
      break;
    case Caller::none:
      break;
    }
  }
  if (!pondrex.faults().empty())
    answers.push_back("fault: " + pondrex.faults().front());
  return answers;
  // The library is freed here; a thread that is still running ends after.
}

TEST(PondrexReloadCycles, HandlesMemoryAndThreadStorageStayFlatWhereverTheHostCalls) {
  struct TCase {
    const char *name;
    Caller caller;
  };
  const std::vector<TCase> cases = {
      {"no export called", Caller::none},
      {"calls on the loading thread", Caller::loadingThread},
      {"calls on a thread that ends before the library is freed", Caller::threadThatEnds},
      {"calls on a thread still running when the library is freed", Caller::threadStillRunning},
  };
  // The measuring itself settles first.
  usageNow();
  const Texts failed = {"SendPrice 0",
                        "DOWNLOADPROGRESS current=0 total=0 status=0 message=[Download Program fail]"};
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.name);
    Usage warm;
    for (int i = 0; i < Cycles; ++i) {
      const Texts answers = cycle(c.caller);
      if (c.caller != Caller::none && answers != failed) {
        ADD_FAILURE() << "cycle " << i << " answered " << testing::PrintToString(answers);
        break;
      }
      if (i + 1 == WarmUpCycles)
        warm = usageNow();
    }
    const Usage end = usageNow();
    std::printf("%s: after %d cycles %zu handles, %lld bytes committed, first free TLS slot %lu, %zu "
                "message-only windows; after %d: %zu, %lld, %lu, %zu\n",
                c.name, WarmUpCycles, warm.handles, static_cast<long long>(warm.committedBytes),
                static_cast<unsigned long>(warm.firstFreeTlsSlot), warm.messageOnlyWindows, Cycles,
                end.handles, static_cast<long long>(end.committedBytes),
                static_cast<unsigned long>(end.firstFreeTlsSlot), end.messageOnlyWindows);
    EXPECT_EQ(end.handles, warm.handles);
    EXPECT_LE(end.committedBytes - warm.committedBytes, pos::test::CommittedMemoryNoise);
    EXPECT_EQ(end.firstFreeTlsSlot, warm.firstFreeTlsSlot);
    EXPECT_EQ(end.messageOnlyWindows, warm.messageOnlyWindows);
  }
}

} // namespace
