#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs the backend checks on an emulated x86-64 processor with AVX-512
# (F, BW, VL, VBMI), GFNI and VAES, so that every backend is held to the
# portable one even on a machine that lacks those instructions: builds the
# disk image of tests/emulation with the "emulated" preset, boots it in
# Bochs (CPU model tigerlake, no operating system), and reads the results
# from the emulated serial port. Exits 0 when every check passed.
#
#   tools/emulate_x86.sh [--timeout SECONDS] [--keep DIR]
#
# Needs the Debian packages of the "emulate" group in tools/debian-packages
# (tools/bootstrap deps emulate installs them).
set -euo pipefail
cd "$(dirname "$0")/.."

timeout_seconds=900
keep=""
while [ $# -gt 0 ]; do
  case "$1" in
    --timeout) timeout_seconds="$2"; shift 2 ;;
    --keep) keep="$2"; shift 2 ;;
    *) echo "usage: $0 [--timeout SECONDS] [--keep DIR]" >&2; exit 2 ;;
  esac
done

for tool in bochs script; do
  command -v "$tool" >/dev/null || { echo "emulate_x86: $tool is missing (tools/bootstrap deps emulate)" >&2; exit 2; }
done
bios=/usr/share/bochs/BIOS-bochs-latest
vgabios=/usr/share/vgabios/vgabios.bin
for f in "$bios" "$vgabios"; do
  [ -f "$f" ] || { echo "emulate_x86: $f is missing (tools/bootstrap deps emulate)" >&2; exit 2; }
done

cmake --preset emulated >/dev/null
cmake --build --preset emulated
image="$PWD/build/emulated/tests/emulation/emulated_checks.img"

if [ -n "$keep" ]; then
  mkdir -p "$keep"
  work=$(cd "$keep" && pwd)
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
cp "$image" "$work/disk.img"
cat >"$work/bochsrc" <<BOCHSRC
megs: 64
cpu: model=tigerlake, count=1, ips=50000000
romimage: file=$bios
vgaromimage: file=$vgabios
ata0-master: type=disk, path=disk.img, mode=flat, cylinders=5, heads=16, spt=63
boot: disk
com1: enabled=1, mode=file, dev=serial.txt
display_library: term
log: bochs.log
panic: action=fatal
clock: sync=none, time0=local
sound: waveoutdrv=dummy, waveindrv=dummy, midioutdrv=dummy
speaker: enabled=0
BOCHSRC
# The debugger's commands: run, and quit if the emulation ever stops.
printf 'c\nq\n' >"$work/commands"

started=$(date +%s)
# Bochs' terminal display needs a terminal: script gives it one.
(cd "$work" && timeout "$timeout_seconds" script -qfec "bochs -q -f bochsrc -rc commands" /dev/null \
  </dev/null >bochs.out 2>&1) || true
elapsed=$(($(date +%s) - started))

serial="$work/serial.txt"
touch "$serial"
tr -d '\r' <"$serial" | grep -E '^(PASS|FAIL|INFO|emulated:)' || true
echo "emulate_x86: ${elapsed} s in the emulator"

status=0
if [ "$(grep -c 'checks of the backends' "$serial")" -gt 1 ]; then
  echo "emulate_x86: the emulated machine restarted (a fault in the checks?); see bochs.log" >&2
  status=1
fi
summary=$(tr -d '\r' <"$serial" | grep -E '^emulated: [0-9]+ passed, [0-9]+ failed$' | tail -n 1 || true)
if [ -z "$summary" ]; then
  echo "emulate_x86: no result after ${elapsed} s (timeout ${timeout_seconds} s); the emulator's errors:" >&2
  grep -E '^[0-9]+[ep]\[' "$work/bochs.log" | grep -v 'RDMSR' | tail -n 10 >&2 || true
  status=1
elif ! [[ "$summary" =~ \ 0\ failed$ ]] || grep -q '^FAIL' "$serial"; then
  status=1
fi
exit "$status"
