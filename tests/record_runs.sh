#!/usr/bin/env bash
# Records what the built program writes for a fixed set of answers, each run
# at a fixed UTC time of day (so with a fixed seed): its console bytes, its
# exit code and every file it creates, one folder per run under OUT. Every
# build, on every CPU, must record the same bytes: CI compares the records of
# the builds for other CPUs, run under qemu-user, with those of the x86-64
# build.
#
# A failure report names a code address, which is the build's own: the
# record holds ADDRESS in its place.
#
# Usage: tests/record_runs.sh OUT PROGRAM INTERPOSER [EMULATOR...]
#   OUT         folder for the records (emptied first)
#   PROGRAM     the built diskmaps
#   INTERPOSER  the same build's testing/libdiskmaps_interposer.so, which
#               fixes the clock
#   EMULATOR    the command that runs PROGRAM, with its arguments (for
#               example qemu-aarch64 -L /usr/aarch64-linux-gnu); none for a
#               native build
set -euo pipefail

if [[ $# -lt 3 ]]; then
  echo "usage: $0 OUT PROGRAM INTERPOSER [EMULATOR...]" >&2
  exit 2
fi
out=$1
program=$(realpath "$2")
interposer=$(realpath "$3")
shift 3
emulator=("$@")

# name, UTC millisecond of the day, answers
readonly kRuns=(
  "typical|45296789|2\n8\n15\n0.1\n0.9\nessai\n"
  "largest|45296789|3\n65535\n65535\n0.1\n0.9\nlargest\n"
  "midnight|0|0\n2\n0.1\n0.9\nf\n"
  "last_millisecond|86399999|1\n40\n-2\n3\nf\n"
  "bounds_reversed|12345678|3\n8\n15\n0.9\n0.1\nf\n"
  "extreme_bounds|777|3\n65535\n500\n1e-310\n1e300\nf\n"
  "double_edges|31415926|0\n50\n1.7976931348623157e308\n-4.9406564584124654e-324\nf\n"
  "long_mantissas|27182818|2\n7\n60\n0.333333333333333333333333333\n-0.00000000000000000000001234567890123456789e3\nf\n"
  "equal_bounds|1000|0\n3\n0.5\n0.5\nequal\n"
  "infinite_bound|2000|0\n3\n-1\n1e5120\ninfinite\n"
  "clamped_answers|3000|3\n65537\n-65535\n0\n1\ne\n"
  "crlf_and_blanks|4000|  2 \r\n 8\r\n3\r\n 0.25\r\n0.75 \r\n  a name  \r\n"
  "quit|5000|4\n"
  "bad_number|6000|2\nhuit\n"
  "invalid_operation|7000|3\n8\n100\n1e5120\n1\ninf\n"
  "overflow_in_reading|8000|0\n1\n1e4933\n1\nf\n"
)

rm -rf "$out"
mkdir -p "$out"
for run in "${kRuns[@]}"; do
  IFS='|' read -r name millisecond answers <<<"$run"
  record=$out/$name
  mkdir -p "$record/files"
  status=0
  if [[ ${#emulator[@]} -eq 0 ]]; then
    printf "$answers" | (cd "$record/files" &&
      LD_PRELOAD=$interposer DISKMAPS_TEST_UTC_MILLISECOND=$millisecond \
        "$program") >"$record/console" || status=$?
  else
    # The emulator's -E sets the variable for the emulated program alone.
    printf "$answers" | (cd "$record/files" &&
      DISKMAPS_TEST_UTC_MILLISECOND=$millisecond \
        "${emulator[@]}" -E "LD_PRELOAD=$interposer" "$program") \
      >"$record/console" || status=$?
  fi
  echo "$status" >"$record/exit"
  LC_ALL=C sed -i 's/\(dans le module diskmaps \xE0 \)[0-9A-F]\{8\}\./\1ADDRESS./' \
    "$record/console"
done
