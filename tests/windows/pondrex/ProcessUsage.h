// What a process holds of the system, to see that loading and freeing a
// library again and again leaves nothing behind: its handles, its committed
// memory, its slots of thread-local storage and its message-only windows.
#pragma once

#include <windows.h>

#include <psapi.h>
#include <winternl.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace pos::test {

// The committed memory may move by this much, whatever the number of
// cycles: the heap grows in steps of its own.
inline constexpr int64_t CommittedMemoryNoise = 64 * 1024;

// The handles that the process holds, counted from the system's list of
// every process's handles (the count that GetProcessHandleCount gives is
// not kept by every system the tests run on).
inline size_t processHandles() {
  struct Entry {
    void *object;
    ULONG_PTR processId;
    ULONG_PTR handle;
    ULONG access;
    USHORT creatorBackTraceIndex;
    USHORT objectTypeIndex;
    ULONG attributes;
    ULONG reserved;
  };
  struct Table {
    ULONG_PTR count;
    ULONG_PTR reserved;
    Entry entries[1];
  };
  const auto systemExtendedHandleInformation = static_cast<SYSTEM_INFORMATION_CLASS>(64);
  constexpr NTSTATUS InfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004);
  std::vector<ULONG_PTR> buffer(16384);
  for (;;) {
    ULONG length = 0;
    const NTSTATUS status =
        NtQuerySystemInformation(systemExtendedHandleInformation, buffer.data(),
                                 static_cast<ULONG>(buffer.size() * sizeof(ULONG_PTR)), &length);
    if (status == InfoLengthMismatch) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (status != 0)
      throw std::runtime_error("NtQuerySystemInformation failed");
    break;
  }
  const auto *table = reinterpret_cast<const Table *>(buffer.data());
  size_t count = 0;
  for (ULONG_PTR i = 0; i < table->count; ++i) {
    if (table->entries[i].processId == GetCurrentProcessId())
      ++count;
  }
  return count;
}

// The message-only windows of every thread of the process, counted by
// enumeration (the count of user objects that GetGuiResources gives is not
// kept by every system the tests run on). The library's hidden windows are
// such windows.
inline size_t messageOnlyWindowsOfThisProcess() {
  size_t count = 0;
  HWND window = nullptr;
  while ((window = FindWindowExW(HWND_MESSAGE, window, nullptr, nullptr)) != nullptr) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId())
      ++count;
  }
  return count;
}

struct Usage {
  size_t handles = 0;
  // The commit charge: the process's private memory.
  int64_t committedBytes = 0;
  // The lowest slot of thread-local storage that is free: it climbs when a
  // slot is taken and never given back.
  DWORD firstFreeTlsSlot = 0;
  size_t messageOnlyWindows = 0;
};

inline Usage usageNow() {
  Usage usage;
  usage.handles = processHandles();
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
    throw std::runtime_error("GetProcessMemoryInfo failed");
  usage.committedBytes = static_cast<int64_t>(counters.PagefileUsage);
  usage.firstFreeTlsSlot = TlsAlloc();
  TlsFree(usage.firstFreeTlsSlot);
  usage.messageOnlyWindows = messageOnlyWindowsOfThisProcess();
  return usage;
}

} // namespace pos::test
