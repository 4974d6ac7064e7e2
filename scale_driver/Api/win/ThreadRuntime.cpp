#include "ThreadRuntime.h"

#include <windows.h>

#include <pthread.h>

#include <cerrno>
#include <cstdlib>
#include <cxxabi.h>

// A thread's exception state as the C++ ABI lays it out; cxxabi.h only
// names the type.
namespace __cxxabiv1 {
struct __cxa_eh_globals {
  void *caughtExceptions;
  unsigned int uncaughtExceptions;
};
} // namespace __cxxabiv1

// The runtime's function that frees its emergency pool for exceptions (it
// has it for leak checkers; no header declares it).
namespace __gnu_cxx {
void __freeres() noexcept;
} // namespace __gnu_cxx

namespace pondrex::win {

namespace {

using TExceptionState = __cxxabiv1::__cxa_eh_globals;

// One thread's exception state, in the list of every thread's.
struct TThreadState {
  TExceptionState exceptions;
  TThreadState *previous;
  TThreadState *next;
};

// The exception state of every thread that has used it since the load.
class TThreadStates {
public:
  bool Start() noexcept {
    slot_ = TlsAlloc();
    return slot_ != TLS_OUT_OF_INDEXES;
  }

  TExceptionState &OfThisThread() noexcept {
    // Only the thread that loads or frees the library runs its code while
    // there is no slot: the static constructors before DLL_PROCESS_ATTACH,
    // the static destructors after DLL_PROCESS_DETACH.
    if (slot_ == TLS_OUT_OF_INDEXES)
      return withoutSlot_;
    // The runtime asks for the state while it throws and catches, where the
    // caller's last error must stay as it was.
    const DWORD lastError = GetLastError();
    auto *state = static_cast<TThreadState *>(TlsGetValue(slot_));
    if (state == nullptr) {
      state = static_cast<TThreadState *>(std::calloc(1, sizeof(TThreadState)));
      // As the runtime itself does when it has no memory for the state.
      if (state == nullptr || !TlsSetValue(slot_, state))
        std::abort();
      AcquireSRWLockExclusive(&lock_);
      state->next = first_;
      if (first_ != nullptr)
        first_->previous = state;
      first_ = state;
      ReleaseSRWLockExclusive(&lock_);
    }
    SetLastError(lastError);
    return state->exceptions;
  }

  void EndThisThread() noexcept {
    if (slot_ == TLS_OUT_OF_INDEXES)
      return;
    auto *state = static_cast<TThreadState *>(TlsGetValue(slot_));
    if (state == nullptr)
      return;
    TlsSetValue(slot_, nullptr);
    AcquireSRWLockExclusive(&lock_);
    if (state->previous != nullptr)
      state->previous->next = state->next;
    else
      first_ = state->next;
    if (state->next != nullptr)
      state->next->previous = state->previous;
    ReleaseSRWLockExclusive(&lock_);
    std::free(state);
  }

  // No other thread runs the library's code any more.
  void Stop() noexcept {
    if (slot_ != TLS_OUT_OF_INDEXES) {
      TlsFree(slot_);
      slot_ = TLS_OUT_OF_INDEXES;
    }
    AcquireSRWLockExclusive(&lock_);
    while (first_ != nullptr) {
      TThreadState *state = first_;
      first_ = state->next;
      std::free(state);
    }
    ReleaseSRWLockExclusive(&lock_);
    withoutSlot_ = TExceptionState{};
  }

private:
  DWORD slot_ = TLS_OUT_OF_INDEXES;
  SRWLOCK lock_ = SRWLOCK_INIT;
  TThreadState *first_ = nullptr;
  TExceptionState withoutSlot_{};
};

// Ready before any constructor of the library runs.
constinit TThreadStates threadStates;

BOOL CALLBACK RunInitialiser(PINIT_ONCE, void *initialiser, void **) noexcept {
  (*static_cast<void (**)()>(initialiser))();
  return TRUE;
}

// The function-local statics' one-time initialisation, on the system's lock
// and condition variable, which hold no handle and no memory. A guard's
// first byte says that its static is initialised (the compiler's code reads
// it before it calls in here), its second that a thread is initialising it;
// the other threads that reach the static meanwhile wait until it is done.
SRWLOCK staticsLock = SRWLOCK_INIT;
CONDITION_VARIABLE staticDone = CONDITION_VARIABLE_INIT;

unsigned char *GuardBytes(__cxxabiv1::__guard *guard) {
  return reinterpret_cast<unsigned char *>(guard);
}

// The runtime's mutexes (the unwinder's lock of its list of frames, taken
// at every throw, the emergency pool's and the locale's), each a word of
// its own: free (the value that pthread_mutex_init and the static
// initialiser give, or 0 after an unlock), held, or held with threads
// waiting. A thread that finds it held waits on the system's condition
// variable, which all of them share; so a mutex holds no handle and no
// memory, and one that is never destroyed (the unwinder's) leaves nothing.
// Only plain mutexes are used in the library (no recursive or
// error-checking one).
constexpr pthread_mutex_t MutexHeld = 1;
constexpr pthread_mutex_t MutexWaitedFor = 2;
SRWLOCK mutexWaitLock = SRWLOCK_INIT;
CONDITION_VARIABLE mutexReleased = CONDITION_VARIABLE_INIT;

bool MutexFree(pthread_mutex_t state) {
  return state == 0 || state == PTHREAD_MUTEX_INITIALIZER;
}

bool TryTakeMutex(pthread_mutex_t *mutex) {
  pthread_mutex_t seen = __atomic_load_n(mutex, __ATOMIC_RELAXED);
  while (MutexFree(seen)) {
    if (__atomic_compare_exchange_n(mutex, &seen, MutexHeld, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
      return true;
  }
  return false;
}

} // namespace

bool StartThreadRuntime() noexcept {
  return threadStates.Start();
}

void EndThreadRuntimeOfThisThread() noexcept {
  threadStates.EndThisThread();
}

void StopThreadRuntime() noexcept {
  threadStates.Stop();
  __gnu_cxx::__freeres();
}

} // namespace pondrex::win

// The runtime's per-thread exception state and its guards of function-local
// statics (the runtime's own, eh_globals and guard, are left out of the link
// since these are defined here).
namespace __cxxabiv1 {
extern "C" {

__cxa_eh_globals *__cxa_get_globals() noexcept {
  return &pondrex::win::threadStates.OfThisThread();
}

__cxa_eh_globals *__cxa_get_globals_fast() noexcept {
  return &pondrex::win::threadStates.OfThisThread();
}

// 1 when the caller is to initialise the static and then call
// __cxa_guard_release (or __cxa_guard_abort when the initialisation throws),
// 0 when the static is initialised.
int __cxa_guard_acquire(__guard *guard) {
  unsigned char *bytes = pondrex::win::GuardBytes(guard);
  if (__atomic_load_n(&bytes[0], __ATOMIC_ACQUIRE) != 0)
    return 0;
  AcquireSRWLockExclusive(&pondrex::win::staticsLock);
  while (bytes[0] == 0 && bytes[1] != 0)
    SleepConditionVariableSRW(&pondrex::win::staticDone, &pondrex::win::staticsLock, INFINITE, 0);
  const bool initialise = bytes[0] == 0;
  if (initialise)
    bytes[1] = 1;
  ReleaseSRWLockExclusive(&pondrex::win::staticsLock);
  return initialise ? 1 : 0;
}

void __cxa_guard_release(__guard *guard) noexcept {
  unsigned char *bytes = pondrex::win::GuardBytes(guard);
  AcquireSRWLockExclusive(&pondrex::win::staticsLock);
  bytes[1] = 0;
  __atomic_store_n(&bytes[0], 1, __ATOMIC_RELEASE);
  ReleaseSRWLockExclusive(&pondrex::win::staticsLock);
  WakeAllConditionVariable(&pondrex::win::staticDone);
}

void __cxa_guard_abort(__guard *guard) noexcept {
  unsigned char *bytes = pondrex::win::GuardBytes(guard);
  AcquireSRWLockExclusive(&pondrex::win::staticsLock);
  bytes[1] = 0;
  ReleaseSRWLockExclusive(&pondrex::win::staticsLock);
  WakeAllConditionVariable(&pondrex::win::staticDone);
}

} // extern "C"
} // namespace __cxxabiv1

// Every mutex function of the library, the runtime's included (the link
// redirects them here).
extern "C" {

// Attributes are given only for the other kinds of mutex, which the library
// does not use: refused.
int __wrap_pthread_mutex_init(pthread_mutex_t *mutex, const pthread_mutexattr_t *attributes) {
  if (attributes != nullptr)
    return ENOTSUP;
  __atomic_store_n(mutex, pthread_mutex_t{0}, __ATOMIC_RELEASE);
  return 0;
}

int __wrap_pthread_mutex_destroy(pthread_mutex_t *mutex) {
  return pondrex::win::MutexFree(__atomic_load_n(mutex, __ATOMIC_ACQUIRE)) ? 0 : EBUSY;
}

int __wrap_pthread_mutex_trylock(pthread_mutex_t *mutex) {
  return pondrex::win::TryTakeMutex(mutex) ? 0 : EBUSY;
}

int __wrap_pthread_mutex_lock(pthread_mutex_t *mutex) {
  using namespace pondrex::win;
  if (TryTakeMutex(mutex))
    return 0;
  // Marked as waited for before the wait, under the wait lock, so that the
  // holder's unlock, which takes that lock before it wakes the waiters,
  // cannot slip in between the check and the sleep.
  AcquireSRWLockExclusive(&mutexWaitLock);
  while (!MutexFree(__atomic_exchange_n(mutex, MutexWaitedFor, __ATOMIC_ACQUIRE)))
    SleepConditionVariableSRW(&mutexReleased, &mutexWaitLock, INFINITE, 0);
  ReleaseSRWLockExclusive(&mutexWaitLock);
  return 0;
}

int __wrap_pthread_mutex_unlock(pthread_mutex_t *mutex) {
  using namespace pondrex::win;
  if (__atomic_exchange_n(mutex, pthread_mutex_t{0}, __ATOMIC_RELEASE) == MutexWaitedFor) {
    AcquireSRWLockExclusive(&mutexWaitLock);
    ReleaseSRWLockExclusive(&mutexWaitLock);
    WakeAllConditionVariable(&mutexReleased);
  }
  return 0;
}

} // extern "C"

// Every pthread_once of the library, the runtime's included (the link
// redirects them here): the system's one-time initialisation on the same
// storage, whose initial value (zero) is that of PTHREAD_ONCE_INIT. An
// initialiser that throws ends the process, as it does through the POSIX
// layer's own.
extern "C" int __wrap_pthread_once(pthread_once_t *once, void (*initialiser)()) {
  static_assert(sizeof(pthread_once_t) == sizeof(INIT_ONCE) && alignof(pthread_once_t) >= alignof(INIT_ONCE));
  return InitOnceExecuteOnce(reinterpret_cast<INIT_ONCE *>(once), &pondrex::win::RunInitialiser, &initialiser,
                             nullptr)
             ? 0
             : EINVAL;
}
