// Pondrex.dll loaded and freed again and again, as a host that loads it for
// each sale and frees it afterwards does, with the host's calls on the
// thread that loads the library, on a thread that ends before the library
// is freed, on one that is still running then, and on the loading thread
// and two workers at once, whose throws inside the library meet (the
// runtime's unwinder locks its list of frames at every throw, and a lock
// that two threads contend for must leave nothing). After the first cycles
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

#include <algorithm>
#include <array>
#include <atomic>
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

// A thread of the host that runs work at once and is joined when it goes.
class JoinedThread {
public:
  explicit JoinedThread(std::function<void()> work)
      : work_(std::move(work)), thread_(CreateThread(nullptr, 0, &JoinedThread::run, this, 0, nullptr)) {
    if (!thread_)
      throw std::runtime_error("the host's thread could not be started");
  }
  ~JoinedThread() { WaitForSingleObject(thread_.get(), INFINITE); }
  JoinedThread(const JoinedThread &) = delete;
  JoinedThread &operator=(const JoinedThread &) = delete;

private:
  static DWORD WINAPI run(void *parameter) {
    static_cast<JoinedThread *>(parameter)->work_();
    return 0;
  }

  std::function<void()> work_;
  pos::UniqueHandle thread_;
};

enum class Caller {
  none,
  loadingThread,
  threadThatEnds,
  threadStillRunning,
  loadingThreadAndTwoWorkersAtOnce
};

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

// The failed downloads that the library reported, on whichever thread.
std::atomic<int> failedDownloads{0};

extern "C" void __stdcall countFailedDownload(int32_t, int32_t, int32_t, const char *message) {
  if (std::strcmp(message, "Download Program fail") == 0)
    ++failedDownloads;
}

// SendPrice before there is a bus: 0 at once.
int16_t sendPrice(PondrexExports &pondrex) {
  const double price = 12.5;
  uint32_t slots[2];
  std::memcpy(slots, &price, sizeof price);
  return static_cast<int16_t>(pondrex.call("SendPrice", {slots[0], slots[1]}) & 0xFFFF);
}

// Each thread's answers, each different one once.
class Answers {
public:
  void add(const std::string &answer) {
    if (std::find(seen_.begin(), seen_.end(), answer) == seen_.end())
      seen_.push_back(answer);
  }
  std::string text(const PondrexExports &pondrex) const {
    std::string text;
    for (const std::string &answer : seen_)
      text += (text.empty() ? "" : " | ") + answer;
    if (!pondrex.faults().empty())
      text += " | fault: " + pondrex.faults().front();
    return text;
  }

private:
  std::vector<std::string> seen_;
};

// The link's thread (the loading one) and two workers fail at the same
// moment, each through exports bound on its own thread, so that the
// library's throws on different threads meet. Each worker asks a few times
// over for a price transfer and a firmware download of an image that does
// not exist; the link's thread asks for the same and opens its link on a
// port that does not exist, again and again until both workers are done.
// One download or transfer runs at a time, so a thread is refused while
// another's runs; the download that runs throws and catches inside the
// library, and so does each failed opening of the link. Returns each
// thread's answers and whether every download reported its failure.
Texts failuresOnThreeThreadsAtOnce(const LoadedModule &dll) {
  constexpr int WorkerRounds = 3;
  const pos::UniqueHandle start(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!start)
    throw std::runtime_error("CreateEventW failed");
  std::atomic<int> workersRunning{2};
  std::atomic<int> downloads{0};
  failedDownloads = 0;
  auto transferAndDownload = [&](PondrexExports &pondrex) {
    const int16_t sent = sendPrice(pondrex);
    ++downloads;
    PONDREX_INVOKE(pondrex, DownloadProgramme, "missing-image.bin", "COM99", 9600, &countFailedDownload);
    return "SendPrice " + std::to_string(sent);
  };
  std::array<std::string, 2> workerAnswers;
  auto worker = [&](size_t index) {
    PondrexExports pondrex(dll);
    WaitForSingleObject(start.get(), INFINITE);
    Answers answers;
    for (int i = 0; i < WorkerRounds; ++i)
      answers.add(transferAndDownload(pondrex));
    workerAnswers[index] = answers.text(pondrex);
    --workersRunning;
  };
  Answers linkAnswers;
  PondrexExports pondrex(dll);
  {
    JoinedThread first([&] { worker(0); });
    std::unique_ptr<JoinedThread> second;
    try {
      second = std::make_unique<JoinedThread>([&] { worker(1); });
    } catch (...) {
      // The first worker is let go, so that it can be joined.
      --workersRunning;
      SetEvent(start.get());
      throw;
    }
    SetEvent(start.get());
    do {
      const int32_t opened = PONDREX_INVOKE(pondrex, OpenDevice, "COM99", 9600);
      linkAnswers.add(transferAndDownload(pondrex) + ", OpenDevice " + std::to_string(opened));
    } while (workersRunning.load() > 0);
  }
  return {linkAnswers.text(pondrex), workerAnswers[0], workerAnswers[1],
          failedDownloads.load() == downloads.load() ? "every download failed" : "a download did not fail"};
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
    case Caller::loadingThreadAndTwoWorkersAtOnce:
      answers = failuresOnThreeThreadsAtOnce(dll);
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
    int cycles;
    Texts answers;
  };
  const Texts failed = {"SendPrice 0",
                        "DOWNLOADPROGRESS current=0 total=0 status=0 message=[Download Program fail]"};
  // The throws of the three threads meet in few cycles (one download or
  // transfer runs at a time, and a throw takes the unwinder's lock only
  // briefly), so that case runs many: an event left by a contended lock
  // showed in some 1 to 3 cycles of 2000.
  const std::vector<TCase> cases = {
      {"no export called", Caller::none, 200, {}},
      {"calls on the loading thread", Caller::loadingThread, 200, failed},
      {"calls on a thread that ends before the library is freed", Caller::threadThatEnds, 200, failed},
      {"calls on a thread still running when the library is freed", Caller::threadStillRunning, 200, failed},
      {"calls on the loading thread and two workers at once",
       Caller::loadingThreadAndTwoWorkersAtOnce,
       2000,
       {"SendPrice 0, OpenDevice 0", "SendPrice 0", "SendPrice 0", "every download failed"}},
  };
  // The measuring itself settles first.
  usageNow();
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.name);
    Usage warm;
    for (int i = 0; i < c.cycles; ++i) {
      const Texts answers = cycle(c.caller);
      if (answers != c.answers) {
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
                static_cast<unsigned long>(warm.firstFreeTlsSlot), warm.messageOnlyWindows, c.cycles,
                end.handles, static_cast<long long>(end.committedBytes),
                static_cast<unsigned long>(end.firstFreeTlsSlot), end.messageOnlyWindows);
    EXPECT_EQ(end.handles, warm.handles);
    EXPECT_LE(end.committedBytes - warm.committedBytes, pos::test::CommittedMemoryNoise);
    EXPECT_EQ(end.firstFreeTlsSlot, warm.firstFreeTlsSlot);
    EXPECT_EQ(end.messageOnlyWindows, warm.messageOnlyWindows);
  }
}

} // namespace
