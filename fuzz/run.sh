#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the fuzz preset and runs every fuzz target for a bounded time.
#
#   fuzz/run.sh [SECONDS [TARGET...]]
#
# SECONDS is the time per target (default 60); without TARGETs all of them
# run, ORVEXER_FUZZ_JOBS of them at a time (default: one per processor). Each target starts from its committed seeds in fuzz/corpus/TARGET and
# writes what it learns, and any crash, timeout or leak input, into a
# temporary folder outside the source tree. The number of executions of each
# target is printed. The exit status is non-zero when any target found
# something (its input is then shown in hex and kept in the folder named).
set -uo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

seconds="${1:-60}"
shift || true
case "$seconds" in
  '' | *[!0-9]*) echo "usage: fuzz/run.sh [SECONDS [TARGET...]]" >&2; exit 2 ;;
esac

# ORVEXER_FUZZ_NO_BUILD=1 runs what is built, e.g. for several runs at once.
if [ "${ORVEXER_FUZZ_NO_BUILD:-0}" != 1 ]; then
  cmake --preset fuzz >/dev/null || exit 1
  cmake --build --preset fuzz || exit 1
fi

bin=build/fuzz/fuzz
if [ "$#" -gt 0 ]; then
  targets=("$@")
else
  targets=()
  # Every target with seeds; one whose code is not in the tree (no binary)
  # is named and skipped.
  for dir in fuzz/corpus/*/; do
    t="$(basename "$dir")"
    if [ -x "$bin/$t" ]; then
      targets+=("$t")
    else
      echo "== $t: not built (its code is not in the tree), skipped"
    fi
  done
fi
if [ "${#targets[@]}" -eq 0 ]; then
  echo "no fuzz targets built" >&2
  exit 1
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/orvexer-fuzz.XXXXXX")"
jobs="${ORVEXER_FUZZ_JOBS:-$(nproc)}"

# Runs one target; its verdict goes to $work/$t/verdict, its log beside it.
run_target() {
  local t="$1"
  mkdir -p "$work/$t/corpus" "$work/$t/artifacts"
  # The first corpus folder receives new inputs; the committed seeds are
  # only read. Options that a target needs (such as a larger -max_len) are
  # in fuzz/corpus/TARGET.options, one per line.
  local opts=()
  if [ -f "fuzz/corpus/$t.options" ]; then
    while IFS= read -r o; do [ -n "$o" ] && opts+=("$o"); done <"fuzz/corpus/$t.options"
  fi
  local log="$work/$t/log"
  # TMPDIR: a target that needs a folder of its own makes it in here.
  (cd "$work/$t" && TMPDIR="$work/$t" "$root/$bin/$t" \
      -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$work/$t/artifacts/" "${opts[@]}" \
      "$work/$t/corpus" "$root/fuzz/corpus/$t") >"$log" 2>&1
  local rc=$?
  local runs
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
  if [ "$rc" -ne 0 ] || [ -n "$(ls -A "$work/$t/artifacts")" ]; then
    echo "$t: FOUND A FAULT after ${runs:-?} executions (exit $rc)" >"$work/$t/verdict"
  else
    echo "$t: ${runs:-?} executions, nothing found" >"$work/$t/verdict"
  fi
}

status=0
running=0
for t in "${targets[@]}"; do
  if [ ! -x "$bin/$t" ]; then
    echo "== $t: not built" >&2
    status=1
    continue
  fi
  echo "== $t: ${seconds} s"
  run_target "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

summary=()
for t in "${targets[@]}"; do
  [ -f "$work/$t/verdict" ] || continue
  verdict="$(cat "$work/$t/verdict")"
  summary+=("$verdict")
  case "$verdict" in
    *"FOUND A FAULT"*)
      status=1
      echo "== $t: log"
      tail -n 60 "$work/$t/log"
      for a in "$work/$t/artifacts"/*; do
        [ -f "$a" ] || continue
        echo "-- input $a:"
        od -A x -t x1z -v "$a" | head -n 40
      done
      ;;
  esac
done

echo "== fuzzing summary (${seconds} s per target)"
printf '%s\n' "${summary[@]}"
if [ "$status" -eq 0 ]; then
  rm -rf "$work"
else
  echo "logs and inputs kept in $work"
fi
exit "$status"
