// What a process holds of the system, to see that loading and freeing a
// library again and again leaves nothing behind: its handles, its committed
// memory, its slots of thread-local storage and its message-only windows.
#pragma once

#include "MessageOnlyWindows.h"

#include <windows.h>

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

// The memory committed to the process, summed region by region over its
// address space as VirtualQuery describes it: every committed private
// region (the heaps, and with them whatever malloc and operator new take,
// VirtualAlloc's regions, thread stacks) and the committed pages of mapped
// files and loaded images that are writable or copy-on-write, the part of a
// view that Windows charges to the process. A library that keeps memory
// after it is freed makes it grow; reserved ranges and the system's own
// memory outside the process's regions do not count.
// GetProcessMemoryInfo is not used for this: Wine takes its figures from
// the status of the Unix process, which under qemu's i386 emulator also
// holds the emulator's own heap and its translated code, and those grow with
// every new load of a library.
inline int64_t committedMemory() {
  constexpr DWORD Writable =
      PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
  int64_t total = 0;
  const char *address = nullptr;
  MEMORY_BASIC_INFORMATION region{};
  while (VirtualQuery(address, &region, sizeof region) == sizeof region) {
    if (region.State == MEM_COMMIT && (region.Type == MEM_PRIVATE || (region.Protect & Writable) != 0))
      total += static_cast<int64_t>(region.RegionSize);
    const char *next = static_cast<const char *>(region.BaseAddress) + region.RegionSize;
    if (next <= address)
      break;
    address = next;
  }
  return total;
}

struct Usage {
  size_t handles = 0;
  // The committed memory (committedMemory).
  int64_t committedBytes = 0;
  // The lowest slot of thread-local storage that is free: it climbs when a
  // slot is taken and never given back.
  DWORD firstFreeTlsSlot = 0;
  size_t messageOnlyWindows = 0;
};

inline Usage usageNow() {
  Usage usage;
  usage.handles = processHandles();
  usage.committedBytes = committedMemory();
  usage.firstFreeTlsSlot = TlsAlloc();
  TlsFree(usage.firstFreeTlsSlot);
  usage.messageOnlyWindows = messageOnlyWindowsOfThisProcess();
  return usage;
}

} // namespace pos::test
