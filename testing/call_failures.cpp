// A library that the failure tests preload into the program, after the
// clock interposer, to make one chosen call of the C library fail:
// - DISKMAPS_FAIL_FUNCTION names the calls counted: "malloc" (every
//   allocation: malloc, calloc, realloc, aligned_alloc, posix_memalign),
//   "fstat" (fstat of a descriptor above 2: the files the program opens)
//   or "readlink";
// - DISKMAPS_FAIL_NUMBER: the call of that number (from 1) fails; 0 or unset,
//   none does;
// - DISKMAPS_FAIL_FIRST: the calls numbered up to this one fail too (the
//   C++ run-times' exception pools are the first two allocations when the
//   clock interposer is loaded);
// - DISKMAPS_FAIL_ERRNO: the error number it fails with (an allocation
//   always fails with ENOMEM);
// - DISKMAPS_FAIL_COUNT_PATH: where the number of calls counted is written
//   when the process ends normally, as one decimal line.
// Every other call goes to the system unchanged.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// The C library's own allocator, under the names it exports for this use.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
extern char** environ;
}

namespace {

enum class Counted { kNothing, kAllocation, kFstat, kReadlink };

struct Plan {
  bool read = false;
  Counted counted = Counted::kNothing;
  unsigned long failing_number = 0;
  unsigned long failing_first = 0;
  int error_number = 0;
  unsigned long calls = 0;
};
Plan plan;

// Reads the plan once the environment exists (the loader's first
// allocations come before it).
Plan& CurrentPlan() {
  if (!plan.read && environ != nullptr) {
    plan.read = true;
    const char* function = getenv("DISKMAPS_FAIL_FUNCTION");
    if (function != nullptr) {
      if (strcmp(function, "malloc") == 0) plan.counted = Counted::kAllocation;
      if (strcmp(function, "fstat") == 0) plan.counted = Counted::kFstat;
      if (strcmp(function, "readlink") == 0) plan.counted = Counted::kReadlink;
    }
    const char* number = getenv("DISKMAPS_FAIL_NUMBER");
    if (number != nullptr) plan.failing_number = strtoul(number, nullptr, 10);
    const char* first = getenv("DISKMAPS_FAIL_FIRST");
    if (first != nullptr) plan.failing_first = strtoul(first, nullptr, 10);
    const char* error = getenv("DISKMAPS_FAIL_ERRNO");
    if (error != nullptr) plan.error_number = atoi(error);
  }
  return plan;
}

// Counts a call of `kind`; true when it is the one to fail.
bool CountAndDecide(Counted kind) {
  Plan& current = CurrentPlan();
  if (current.counted != kind) return false;
  ++current.calls;
  return current.calls == current.failing_number ||
         current.calls <= current.failing_first;
}

bool AllocationFails() {
  if (!CountAndDecide(Counted::kAllocation)) return false;
  errno = ENOMEM;
  return true;
}

[[gnu::destructor]] void WriteCount() {
  const char* path = getenv("DISKMAPS_FAIL_COUNT_PATH");
  if (path == nullptr) return;
  char text[32];
  int length = 0;
  char digits[24];
  int digit_count = 0;
  unsigned long calls = plan.calls;
  do {
    digits[digit_count++] = static_cast<char>('0' + calls % 10);
    calls /= 10;
  } while (calls != 0);
  while (digit_count > 0) text[length++] = digits[--digit_count];
  text[length++] = '\n';
  const int log = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (log < 0) return;
  static_cast<void>(write(log, text, static_cast<size_t>(length)));
  close(log);
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" void* malloc(size_t size) noexcept {
  return AllocationFails() ? nullptr : __libc_malloc(size);
}

extern "C" void* calloc(size_t count, size_t size) noexcept {
  return AllocationFails() ? nullptr : __libc_calloc(count, size);
}

extern "C" void* realloc(void* block, size_t size) noexcept {
  return AllocationFails() ? nullptr : __libc_realloc(block, size);
}

extern "C" void* aligned_alloc(size_t alignment, size_t size) noexcept {
  return AllocationFails() ? nullptr : __libc_memalign(alignment, size);
}

extern "C" int posix_memalign(void** block, size_t alignment,
                              size_t size) noexcept {
  if (AllocationFails()) return ENOMEM;
  void* const result = __libc_memalign(alignment, size);
  if (result == nullptr) return ENOMEM;
  *block = result;
  return 0;
}

// Declared here without the system's structure: the call is only passed on.
extern "C" int fstat(int descriptor, void* status) {
  if (descriptor > 2 && CountAndDecide(Counted::kFstat)) {
    errno = plan.error_number;
    return -1;
  }
  static const auto real = Next<int (*)(int, void*)>("fstat");
  return real(descriptor, status);
}

extern "C" ssize_t readlink(const char* path, char* buffer,
                            size_t size) noexcept {
  if (CountAndDecide(Counted::kReadlink)) {
    errno = plan.error_number;
    return -1;
  }
  static const auto real =
      Next<ssize_t (*)(const char*, char*, size_t)>("readlink");
  return real(path, buffer, size);
}
