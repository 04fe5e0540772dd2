#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target for a bounded time.
#
#   fuzz/run.sh [SECONDS [TARGET...]]
#
# SECONDS is the time per target (default 60); without TARGETs all of them
# run. Each target starts from its committed seeds in fuzz/corpus/TARGET and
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
status=0
summary=()
for t in "${targets[@]}"; do
  if [ ! -x "$bin/$t" ]; then
    echo "== $t: not built" >&2
    status=1
    continue
  fi
  mkdir -p "$work/$t/corpus" "$work/$t/artifacts"
  echo "== $t: ${seconds} s"
  # The first corpus folder receives new inputs; the committed seeds are
  # only read. Options that a target needs (such as a larger -max_len) are
  # in fuzz/corpus/TARGET.options, one per line.
  opts=()
  if [ -f "fuzz/corpus/$t.options" ]; then
    while IFS= read -r o; do [ -n "$o" ] && opts+=("$o"); done <"fuzz/corpus/$t.options"
  fi
  log="$work/$t/log"
  # TMPDIR: a target that needs a folder of its own makes it in here.
  (cd "$work/$t" && TMPDIR="$work/$t" "$root/$bin/$t" \
      -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$work/$t/artifacts/" "${opts[@]}" \
      "$work/$t/corpus" "$root/fuzz/corpus/$t") >"$log" 2>&1
  rc=$?
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
  if [ "$rc" -ne 0 ] || [ -n "$(ls -A "$work/$t/artifacts")" ]; then
    status=1
    summary+=("$t: FOUND A FAULT after ${runs:-?} executions (exit $rc)")
    tail -n 60 "$log"
    for a in "$work/$t/artifacts"/*; do
      [ -f "$a" ] || continue
      echo "-- input $a:"
      od -A x -t x1z -v "$a" | head -n 40
    done
  else
    summary+=("$t: ${runs:-?} executions, nothing found")
  fi
done

echo "== fuzzing summary (${seconds} s per target)"
printf '%s\n' "${summary[@]}"
if [ "$status" -eq 0 ]; then
  rm -rf "$work"
else
  echo "logs and inputs kept in $work"
fi
exit "$status"
