#!/usr/bin/env bash
# Every system call of a small run of the built program failed in turn, under
# strace's fault injection: the loader's, the C library's and the program's
# own. Each answer set runs once cleanly under strace to list its calls; then
# once for each call and each error that the call can plausibly give, with
# exactly that call failing. Nothing may be lost while the run reports
# success:
# - exit code 0: the console and the file exactly as in the clean run;
# - any other end: the file is its old bytes (it was never emptied) or whole
#   128-byte blocks of the clean file, or all of it; exit code 1 ends the
#   console with a report, unless the failed call was a write (the report's
#   own); no signal, no abort, no "terminate called".
# Usage: strace_walk.sh DISKMAPS INTERPOSER
# The interposer fixes the clock, so that each run draws the same maps.
# Where strace cannot inject failures (no ptrace), it says so and skips.
set -uo pipefail

program=$(realpath "$1")
interposer=$(realpath "$2")

if ! command -v strace > /dev/null; then
  echo "strace walk skipped: strace is not installed"
  exit 0
fi
if ! strace -qq -o /dev/null -e trace=getpid -e inject=getpid:error=EPERM \
    true 2> /dev/null; then
  echo "strace walk skipped: strace cannot inject failures here (no ptrace)"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The errors that each system call can plausibly give; an empty list: the
# call is not failed (the program's start and its end).
errors_of() {
  case $1 in
    execve | exit_group | exit) echo "" ;;
    # brk never fails in the kernel: it returns the break unchanged, which
    # an injected error cannot imitate. Memory exhaustion is the allocation
    # walker's (allocation_walk_test).
    brk) echo "" ;;
    mmap | mremap) echo "ENOMEM" ;;
    mprotect) echo "ENOMEM EACCES" ;;
    munmap) echo "EINVAL" ;;
    openat | open) echo "ENOENT EACCES EMFILE ENFILE ENOSPC EROFS EIO ENOMEM EINTR ENAMETOOLONG" ;;
    read | pread64) echo "EIO EBADF EINTR EAGAIN EISDIR" ;;
    write) echo "EIO ENOSPC EDQUOT EFBIG EPIPE EBADF EINTR EAGAIN" ;;
    close) echo "EIO EINTR EBADF ENOSPC EDQUOT" ;;
    newfstatat | fstat | statx) echo "ENOMEM EIO EBADF EOVERFLOW EACCES" ;;
    fcntl) echo "EBADF EMFILE EINVAL" ;;
    ftruncate) echo "EIO EPERM EFBIG EINTR EINVAL" ;;
    readlink) echo "ENOENT EACCES ELOOP" ;;
    getrandom) echo "EINTR EAGAIN ENOSYS" ;;
    poll | ppoll) echo "EINTR ENOMEM" ;;
    access | faccessat) echo "ENOENT EACCES" ;;
    rt_sigaction) echo "EINVAL" ;;
    sigaltstack) echo "ENOMEM EINVAL EPERM" ;;
    prlimit64) echo "EPERM EINVAL" ;;
    ioctl) echo "ENOTTY EIO" ;;
    *) echo "ENOSYS EINVAL" ;;
  esac
}

old_bytes=$(head -c 5280 /dev/zero | tr '\0' v)
runs=0
faults=0
loader_deaths=0
loader_end=

# One run in a fresh folder holding the old essai.txt; leaves out.txt,
# err.txt and the exit code in $work/run.
run_once() {
  local answers=$1
  shift
  rm -rf "$work/run" && mkdir "$work/run"
  printf '%s' "$old_bytes" > "$work/run/essai.txt"
  (cd "$work/run" &&
    DISKMAPS_TEST_UTC_MILLISECOND=37000 strace -qq -o "$work/trace.txt" \
      -E "LD_PRELOAD=$interposer" "$@" "$program" \
      < <(printf "$answers") > out.txt 2> err.txt) 2> /dev/null
  echo $? > "$work/run/code"
}

fault() {
  faults=$((faults + 1))
  echo "FAULT: $*"
}

walk() {
  local name=$1 answers=$2
  run_once "$answers"
  local clean_code
  clean_code=$(cat "$work/run/code")
  cp "$work/run/out.txt" "$work/clean_out.txt"
  cp "$work/run/essai.txt" "$work/clean_file.txt"
  sed -nE 's/^([a-z0-9_]+)\(.*/\1/p' "$work/trace.txt" > "$work/clean_calls.txt"
  local calls
  calls=$(sort "$work/clean_calls.txt" | uniq -c)
  # The loader's part of the run: up to its unmapping of its cache, the last
  # thing it does before the program's own start-up code runs.
  loader_end=$(grep -n -m1 '^munmap$' "$work/clean_calls.txt" | cut -d: -f1)
  local set_runs=0
  while read -r count call; do
    for error in $(errors_of "$call"); do
      for ((n = 1; n <= count; n++)); do
        run_once "$answers" -e "trace=$call" \
          -e "inject=$call:error=$error:when=$n"
        runs=$((runs + 1))
        set_runs=$((set_runs + 1))
        check "$name $call #$n $error" "$call" "$n"
      done
    done
  done <<< "$calls"
  echo "strace walk $name: clean exit code $clean_code," \
    "$(wc -l < "$work/clean_calls.txt") calls, $set_runs runs"
}

# The file is its old bytes, or whole blocks of the clean file, or all of it.
file_is_sound() {
  local file=$work/run/essai.txt
  [[ -f $file ]] || return 1
  cmp -s "$file" "$work/clean_file.txt" && return 0
  [[ $(cat "$file") == "$old_bytes" ]] && return 0
  local size
  size=$(stat -c %s "$file")
  ((size % 128 == 0)) && cmp -s -n "$size" "$file" "$work/clean_file.txt"
}

# Whether the n-th call of that name in the clean run is the loader's.
in_loader() {
  local position
  position=$(grep -n "^$1\$" "$work/clean_calls.txt" | sed -n "${2}p" | cut -d: -f1)
  [[ -n $position && -n $loader_end ]] && ((position <= loader_end))
}

check() {
  local what=$1 call=$2 n=$3
  local code
  code=$(cat "$work/run/code")
  if grep -aq "terminate called" "$work/run/err.txt"; then
    fault "$what: terminate called"
  fi
  # Exit codes 129 to 192 are signals (as strace passes them on); the I/O
  # codes 206 and 232 lie beyond.
  if ((code > 128 && code <= 192)); then
    # The loader itself does not survive some failures (its first mmap):
    # the program never ran, wrote nothing and touched nothing.
    if in_loader "$call" "$n" && [[ ! -s $work/run/out.txt ]] &&
      [[ $(cat "$work/run/essai.txt") == "$old_bytes" ]]; then
      loader_deaths=$((loader_deaths + 1))
      return
    fi
    fault "$what: ended by signal $((code - 128))"
    return
  fi
  if ((code == 0)); then
    if ! cmp -s "$work/run/out.txt" "$work/clean_out.txt"; then
      fault "$what: exit code 0 but the console differs"
    elif grep -aq "cannot be preloaded" "$work/run/err.txt"; then
      # The clock library not loaded: the maps are drawn at another time,
      # the file keeps its size.
      [[ $(stat -c %s "$work/run/essai.txt") == $(stat -c %s "$work/clean_file.txt") ]] ||
        fault "$what: exit code 0 but the file differs in size"
    elif ! cmp -s "$work/run/essai.txt" "$work/clean_file.txt"; then
      fault "$what: exit code 0 but the file differs"
    fi
    return
  fi
  file_is_sound || fault "$what: exit code $code and a damaged file"
  if ((code == 1)) && [[ $call != write ]] &&
    ! tail -c 200 "$work/run/out.txt" | LC_ALL=C grep -aqE \
      '^Exception [A-Za-z]+ dans le module diskmaps'; then
    fault "$what: exit code 1 without a report"
  fi
}

walk typical '2\n8\n15\n0.1\n0.9\nessai\n'
walk quit '4\n'
echo "strace walk: $runs runs, $faults faults;" \
  "$loader_deaths runs ended by the loader's own fault before the program ran"
((faults == 0))
