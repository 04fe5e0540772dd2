#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs the KAT program under Valgrind's memcheck on small input files: one
# full run that must succeed, and runs that must stop with a clear code
# (missing file, a folder as input, a read that fails, missing header, bad
# lengths, an overlong text).
#
#   fuzz/valgrind_kat.sh BUILD_DIR
#
# BUILD_DIR is a build without sanitizers (build/dev). Memcheck reports
# through its own exit status (99, distinct from the program's codes 0 to 4)
# and every leak counts as an error. Exit status 0 when every run behaved.
set -uo pipefail

if [ "$#" -ne 1 ]; then
  echo "usage: fuzz/valgrind_kat.sh BUILD_DIR" >&2
  exit 2
fi
build="$(cd "$1" && pwd)" || exit 2
program="$build/bin/orvexerKAT"
if [ ! -x "$program" ]; then
  echo "no KAT program at $program" >&2
  exit 1
fi
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/orvexer-valgrind.XXXXXX")"
trap 'rm -rf "$work"' EXIT

header=$'# Algorithm Name: Orvexer\n# Principal Submitter: The Orvexer developers\n\n'
hex() { # hex COUNT: COUNT bytes of a fixed pattern as hex digits
  local i out=""
  for ((i = 0; i < $1; i++)); do out+=$(printf '%02X' $(((i * 37 + 11) & 255))); done
  printf '%s' "$out"
}

write_good_files() { # write_good_files FOLDER
  printf '%sLen = 0\nMsg = 00\nMD = ??\n\nLen = 12\nMsg = ABCF\n\nLen = 520\nMsg = %s\n' \
    "$header" "$(hex 65)" >"$1/ShortMsgKAT.txt"
  printf '%sLen = 2056\nMsg = %s\n\nLen = 3000\nMsg = %s\n' \
    "$header" "$(hex 257)" "$(hex 375)" >"$1/LongMsgKAT.txt"
  printf '%sRepeat = 3\nText = abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmno\n' \
    "$header" >"$1/ExtremelyLongMsgKAT.txt"
  printf '%sSeed = %s\n' "$header" "$(hex 128)" >"$1/MonteCarlo.txt"
}

status=0
# Environment of the next runs (the read-failure library and its settings).
run_env=()
# run NAME EXPECTED_STATUS [FILE CONTENT]...: the good files, with the given
# files replaced (a CONTENT of "-" removes the file, "/" puts a folder in its
# place).
run() {
  local name="$1" expected="$2"
  shift 2
  local dir="$work/$name"
  mkdir -p "$dir"
  write_good_files "$dir"
  while [ "$#" -ge 2 ]; do
    if [ "$2" = "-" ]; then rm -f "$dir/$1"
    elif [ "$2" = "/" ]; then rm -f "$dir/$1"; mkdir "$dir/$1"
    else printf '%s' "$2" >"$dir/$1"; fi
    shift 2
  done
  (cd "$dir" && env "${run_env[@]}" valgrind -q --error-exitcode=99 --leak-check=full --show-leak-kinds=all \
      --errors-for-leak-kinds=all --track-origins=yes "$program") >"$dir/.out" 2>"$dir/.valgrind"
  local rc=$?
  if [ "$rc" -eq "$expected" ] && [ ! -s "$dir/.valgrind" ]; then
    echo "ok   $name (exit $rc)"
  else
    echo "FAIL $name: exit $rc, expected $expected"
    cat "$dir/.valgrind"
    tail -n 5 "$dir/.out"
    status=1
  fi
}

run full-run 0
run missing-long-file 1 LongMsgKAT.txt -
run folder-as-long-file 1 LongMsgKAT.txt /
# The 30th read of LongMsgKAT.txt, 16 bytes each, fails inside the message
# of its first record (built with the tests only).
shim="$build/tests/kat/libkat_fail_read.so"
if [ -f "$shim" ]; then
  run_env=(LD_PRELOAD="$shim" ORVEXER_FAIL_READ_FILE=LongMsgKAT.txt ORVEXER_FAIL_READ_AT=30
           ORVEXER_FAIL_READ_CHUNK=16)
  run read-error-in-long-file 1
  run_env=()
  if ! grep -qx "Couldn't read <LongMsgKAT.txt>" "$work/read-error-in-long-file/.out"; then
    echo "FAIL read-error-in-long-file: the read error was not reported"
    status=1
  fi
else
  echo "skip read-error-in-long-file: no $shim"
fi
run no-header 2 ShortMsgKAT.txt $'Len = 8\nMsg = AB\n'
run negative-len 3 ShortMsgKAT.txt "${header}"$'Len = -5\nMsg = AB\n'
run len-past-buffer 3 LongMsgKAT.txt "${header}"$'Len = 34305\nMsg = AB\n'
run text-of-65 3 ExtremelyLongMsgKAT.txt "${header}Repeat = 1"$'\n'"Text = $(printf 'x%.0s' {1..65})"$'\n'
run no-seed 3 MonteCarlo.txt "${header}"

if [ "$status" -eq 0 ] && [ "$(ls "$work/full-run"/*_*.txt 2>/dev/null | wc -l)" -ne 16 ]; then
  echo "FAIL full-run: expected 16 result files"
  status=1
fi
exit "$status"
