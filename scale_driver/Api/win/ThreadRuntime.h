// The C++ runtime's per-thread state inside Pondrex.dll, kept by the system
// rather than by the POSIX thread layer that the toolchain links in.
//
// That layer (winpthreads, linked in statically) keeps a record for every
// thread that it did not start as soon as the thread runs a one-time
// initialiser through it for the first time, asks for its identity or for
// data of its own: a duplicate of the thread's handle, an event and some
// memory, and on the first such call in the library a slot of the system's
// thread-local storage. It frees a record when its thread ends while the
// library is loaded, and never otherwise: a thread that outlives the library
// (above all the host's thread that loads and frees it) keeps its record
// for good, and the slot is never given back. The unwinder's registration
// of the library's frames at load runs such an initialiser, the runtime
// keeps each thread's exception state in such data, and a thread that waits
// for another's initialisation of a function-local static waits on the
// layer's condition variable (which asks for the thread's record too); so
// every load and free cost the host a thread handle, an event and memory,
// and after about a thousand of them the system's slots would run out.
//
// So nothing in the library reaches the per-thread part of that layer, which
// is left out of the link:
// - pthread_once, through which the unwinder and the locale run their
//   initialisers, is redirected at link time (--wrap=pthread_once) to the
//   system's one-time initialisation;
// - the guards of function-local statics (__cxa_guard_acquire and its
//   pair) wait on the system's lock and condition variable;
// - each thread's exception state (__cxa_get_globals) lives in a block of
//   the library's own, found through a slot of the system's thread-local
//   storage that the library takes at load and gives back at unload; a
//   thread's block is freed when the thread ends, and every block that is
//   left when the library is freed;
// - the library's own code uses neither thread_local nor std::this_thread
//   (ThisThread.h).
// The layer's mutexes are left out too (the link redirects the mutex
// functions, --wrap=pthread_mutex_lock and its kin, to the library's own):
// one of them makes an event the first time two threads contend for it,
// and only its destruction closes it, while the unwinder's mutex, taken at
// every throw, is never destroyed. So every cycle in which two threads
// threw at once cost the host an event, and every load the mutex's block.
// The library's mutexes are words that wait on the system's lock and
// condition variable: they hold nothing.
// The runtime's emergency pool for exceptions, allocated at every load, is
// freed at unload too.
#pragma once

namespace pondrex::win {

// DLL_PROCESS_ATTACH: takes the slot of the exception state; false when the
// system has none left (the library then cannot be loaded).
bool StartThreadRuntime() noexcept;
// DLL_THREAD_DETACH: frees the ending thread's exception state.
void EndThreadRuntimeOfThisThread() noexcept;
// DLL_PROCESS_DETACH of a library that the host frees: frees every thread's
// exception state, gives the slot back and frees the emergency pool. Runs
// after the driver's objects have been freed.
void StopThreadRuntime() noexcept;

} // namespace pondrex::win
