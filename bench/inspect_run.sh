#!/usr/bin/env bash
# diskmaps-inspect on the largest file against the program writing it:
# the instructions that each executes once (valgrind's callgrind; every
# instruction of the process, the system's libraries included), the
# program writing the largest job (type 3, degree 65535, 65535 maps, bounds
# 0.1 and 0.9) and diskmaps-inspect checking that file with its bounds
# recovered, then drawing its picture. The check must take at most twice
# the program's instructions.
#
# Usage: bench/inspect_run.sh [build directory]
# Build first: cmake --build <build> --target diskmaps diskmaps-inspect
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(cd "${1:-$source_dir/build}" && pwd)
program=$build_dir/diskmaps
inspect=$build_dir/diskmaps-inspect
work_dir=$build_dir/inspect_run
mkdir -p "$work_dir"
cd "$work_dir"

readonly kAnswersLargest='3\n65535\n65535\n0.1\n0.9\nlargest\n'
printf "$kAnswersLargest" | "$program" >/dev/null

instructions() {  # the command in "$@"; prints the count
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 \
    >/dev/null | awk '/Collected :/ { print $NF }'
}
if ! command -v valgrind >/dev/null; then
  echo "valgrind is not installed" >&2
  exit 1
fi
write_count=$(printf "$kAnswersLargest" | instructions "$program")
check_count=$(instructions "$inspect" largest.txt)
picture_count=$(instructions "$inspect" --svg largest.svg largest.txt)
ratio=$(awk -v c="$check_count" -v w="$write_count" 'BEGIN { printf "%.2f", c / w }')
echo "instructions: diskmaps writing $write_count," \
  "diskmaps-inspect checking $check_count ($ratio times)," \
  "checking and drawing $picture_count"
echo "picture: $(stat -c %s largest.svg) bytes"
awk -v c="$check_count" -v w="$write_count" 'BEGIN { exit !(c <= 2 * w) }' ||
  { echo "the check takes more than twice the program's instructions" >&2; exit 1; }
