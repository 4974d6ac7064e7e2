#!/usr/bin/python3
"""Checks that a DLL links no part of the POSIX thread layer that keeps a
record of each thread it did not start, nor the layer's mutexes.

That layer (winpthreads, linked in statically) makes such a record, which
holds a thread handle and an event, for every thread that asks it for its
identity, for thread-local data or for a one-time initialiser, waits on its
condition variables or sleeps through it; it never frees the record of a
thread that outlives the DLL. The DLL keeps its runtime's per-thread state
with the system instead (scale_driver/Api/win/ThreadRuntime.h), so none of
the layer's functions below may be linked in: code that needs one of them
(std::this_thread, thread_local, std::thread, std::condition_variable,
std::call_once) brings the leak back on the paths that run it.

Nor may the layer's mutexes be linked in: one makes an event the first time
two threads contend for it, which only its destruction closes, and the
unwinder's mutex, taken at every throw, is never destroyed; so a host that
loads and frees the DLL lost an event in each cycle in which two threads
threw at once. The DLL's mutexes are its own (the link redirects the mutex
functions to them); the layer's mutex functions come back when code needs
one that the DLL does not redirect (a recursive mutex's attributes, a timed
lock).

Fails when the symbol table of FILE (the DLL's debug file) defines any of
them.

Usage: check_thread_runtime.py --nm NM FILE
"""
import argparse
import subprocess
import sys

# The layer's entry points that make or use a thread's record, the emulated
# thread-local data, which keeps its data through them, and the layer's
# mutexes.
FORBIDDEN = [
    "pthread_self",
    "pthread_once",
    "pthread_getspecific",
    "pthread_setspecific",
    "pthread_key_create",
    "pthread_cond_wait",
    "pthread_cond_timedwait",
    "pthread_join",
    "pthread_create",
    "nanosleep",
    "__emutls_get_address",
    "pthread_mutex_init",
    "pthread_mutex_destroy",
    "pthread_mutex_lock",
    "pthread_mutex_trylock",
    "pthread_mutex_timedlock",
    "pthread_mutex_unlock",
    "pthread_mutexattr_settype",
]


def defined_symbols(nm, path):
    """Returns the names of the global symbols that FILE defines, without the
    leading underscore of 32-bit names."""
    text = subprocess.run([nm, "--defined-only", "--extern-only", path], check=True, capture_output=True,
                          text=True).stdout
    names = set()
    for line in text.splitlines():
        fields = line.split()
        if len(fields) == 3:
            names.add(fields[2][1:] if fields[2].startswith("_") else fields[2])
    return names


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--nm", required=True)
    parser.add_argument("file")
    args = parser.parse_args()
    names = defined_symbols(args.nm, args.file)
    if not names:
        print(f"{args.file}: no symbols", file=sys.stderr)
        return 1
    linked = [name for name in FORBIDDEN if name in names]
    for name in linked:
        print(f"{args.file}: links {name} of the POSIX thread layer", file=sys.stderr)
    return 1 if linked else 0


if __name__ == "__main__":
    sys.exit(main())
