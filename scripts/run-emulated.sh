#!/usr/bin/env bash
# Runs a command with every 32-bit x86 program forced through the project's
# patched qemu-i386 (scripts/build-emulator.sh), also on a kernel that runs
# such programs itself, to see the tests as a machine without IA-32 support
# runs them. The command runs in private user, mount and process namespaces
# with a binfmt_misc instance of their own (Linux 6.7 or later), in which the
# emulator is registered for 32-bit x86 programs as install-deps.sh
# registers it; the rest of the machine keeps its own entries. Every process
# that the command leaves behind (a Wine server, an X server) ends with it.
# Usage: run-emulated.sh command [argument...]
#   e.g. scripts/run-emulated.sh scripts/test.sh
# There scripts/build.sh sees the emulator and gives the 32-bit tests four
# times their limits; a later build.sh outside sets them back.
set -euo pipefail
[ $# -gt 0 ] || {
  echo "usage: run-emulated.sh command [argument...]" >&2
  exit 2
}
emulator=$("$(dirname "$0")/build-emulator.sh")
# The same entry as install-deps.sh's: ELF, 32-bit, little-endian,
# executable or shared object, machine 386; F: the kernel opens the emulator
# at registration.
# shellcheck disable=SC2016 # the inner shell expands them
exec unshare --user --map-root-user --mount --pid --fork --mount-proc bash -c '
set -euo pipefail
binfmt=/proc/sys/fs/binfmt_misc
if ! mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null; then
  echo "run-emulated.sh: binfmt_misc cannot be mounted in a user namespace here (Linux 6.7 or later needed)" >&2
  exit 1
fi
printf ":%s:M::%s:%s:%s:F" pos-qemu-i386 \
  "\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00" \
  "\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff" \
  "$1" >"$binfmt/register"
shift
exec "$@"' run-emulated "$emulator" "$@"
