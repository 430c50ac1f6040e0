// The files, the console and the clock of the POSIX platform.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "runtime/platform/io_codes.h"
#include "runtime/platform/native_platform.h"
#include "runtime/platform/posix/descriptor.h"
#include "runtime/platform/posix/errno_codes.h"

namespace diskmaps {
namespace {

constexpr long kSecondsPerDay = 86400;
constexpr long kNanosecondsPerMillisecond = 1000000;

bool ShouldRetry(int error_number) { return error_number == EINTR; }

bool WouldBlock(int error_number) {
  return error_number == EAGAIN || error_number == EWOULDBLOCK;
}

// Waits until a non-blocking descriptor is ready for `events`. Returns 0 or
// the I/O code of a failing poll.
std::int32_t WaitUntilReady(int handle, short events) {
  pollfd request = {handle, events, 0};
  while (::poll(&request, 1, -1) < 0) {
    if (!ShouldRetry(errno)) return IoCodeFromErrno(errno);
  }
  return 0;
}

// A file opened while a standard stream is closed would take that stream's
// descriptor, and text meant for the stream would land in the file. Such a
// descriptor is moved above the standard ones.
std::int32_t KeepAboveStandardStreams(int descriptor, Handle& handle) {
  constexpr int kFirstFreeDescriptor = 3;
  if (descriptor >= kFirstFreeDescriptor) {
    handle = HandleOfDescriptor(descriptor);
    return 0;
  }
  const int moved = ::fcntl(descriptor, F_DUPFD_CLOEXEC, kFirstFreeDescriptor);
  // EINVAL: the descriptor limit is at most 3, so none above 2 can be free.
  const int error_number = errno == EINVAL ? EMFILE : errno;
  ::close(descriptor);
  if (moved < 0) return IoCodeFromErrno(error_number);
  handle = HandleOfDescriptor(moved);
  return 0;
}

}  // namespace

std::int32_t NativePlatform::StandardHandle(StandardStream stream,
                                            Handle& handle) {
  const int descriptor =
      stream == StandardStream::kInput ? STDIN_FILENO : STDOUT_FILENO;
  if (::fcntl(descriptor, F_GETFD) < 0) return IoCodeFromErrno(errno);
  handle = HandleOfDescriptor(descriptor);
  return 0;
}

// An existing file is emptied only once its descriptor has its place, so
// that a file that cannot be kept open stays as it was. A file whose kind
// cannot be told is neither emptied nor kept: the open fails with the code
// of that failure, and the old bytes stay.
std::int32_t NativePlatform::CreateOutputFile(const char* name,
                                              Handle& handle) {
  int descriptor;
  while ((descriptor = ::open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666)) <
         0) {
    if (!ShouldRetry(errno)) return IoCodeFromErrno(errno);
  }
  if (const std::int32_t code = KeepAboveStandardStreams(descriptor, handle)) {
    return code;
  }
  const int kept = DescriptorOf(handle);
  struct stat status;
  // Like O_TRUNC, only a regular file is emptied.
  if (::fstat(kept, &status) != 0 ||
      (S_ISREG(status.st_mode) && ::ftruncate(kept, 0) != 0)) {
    const int error_number = errno;
    ::close(kept);
    return IoCodeFromErrno(error_number);
  }
  return 0;
}

std::int32_t NativePlatform::OpenInputFile(const char* name, Handle& handle) {
  int descriptor;
  while ((descriptor = ::open(name, O_RDONLY | O_CLOEXEC)) < 0) {
    if (!ShouldRetry(errno)) return IoCodeFromErrno(errno);
  }
  return KeepAboveStandardStreams(descriptor, handle);
}

DeviceKind NativePlatform::ProbeDevice(Handle handle) {
  struct stat status;
  if (::fstat(DescriptorOf(handle), &status) != 0) return DeviceKind::kUnknown;
  if (S_ISCHR(status.st_mode)) return DeviceKind::kCharacter;
  // Regular files, block devices, directories, FIFOs and sockets.
  return DeviceKind::kStream;
}

std::int32_t NativePlatform::Read(Handle handle, std::uint8_t* buffer,
                                  std::size_t capacity,
                                  std::size_t& delivered) {
  const int descriptor = DescriptorOf(handle);
  delivered = 0;
  for (;;) {
    const ssize_t count = ::read(descriptor, buffer, capacity);
    if (count >= 0) {
      delivered = static_cast<std::size_t>(count);
      return 0;
    }
    if (ShouldRetry(errno)) continue;
    if (!WouldBlock(errno)) return IoCodeFromErrno(errno);
    if (const std::int32_t code = WaitUntilReady(descriptor, POLLIN)) {
      return code;
    }
  }
}

std::int32_t NativePlatform::Write(Handle handle, const std::uint8_t* bytes,
                                   std::size_t count) {
  const int descriptor = DescriptorOf(handle);
  while (count > 0) {
    const ssize_t written = ::write(descriptor, bytes, count);
    if (written > 0) {
      // A short write goes on with the bytes not yet taken.
      bytes += written;
      count -= static_cast<std::size_t>(written);
      continue;
    }
    // A write of a nonzero count that takes nothing and reports no error
    // would loop forever; it counts as a failure.
    if (written == 0) return kIoCodeGeneralFailure;
    if (ShouldRetry(errno)) continue;
    if (!WouldBlock(errno)) return IoCodeFromErrno(errno);
    if (const std::int32_t code = WaitUntilReady(descriptor, POLLOUT)) {
      return code;
    }
  }
  return 0;
}

std::int32_t NativePlatform::Close(Handle handle) {
  // Linux releases the descriptor even when close is interrupted, so an
  // interrupted close is a completed one; closing again could hit a
  // descriptor that has been reused meanwhile.
  if (::close(DescriptorOf(handle)) != 0 && errno != EINTR) {
    return IoCodeFromErrno(errno);
  }
  return 0;
}

TimeOfDay NativePlatform::UtcTimeOfDay() {
  timespec now = {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  long seconds = static_cast<long>(now.tv_sec % kSecondsPerDay);
  if (seconds < 0) seconds += kSecondsPerDay;
  TimeOfDay time;
  time.hour = static_cast<int>(seconds / 3600);
  time.minute = static_cast<int>(seconds / 60 % 60);
  time.second = static_cast<int>(seconds % 60);
  time.millisecond = static_cast<int>(now.tv_nsec / kNanosecondsPerMillisecond);
  return time;
}

}  // namespace diskmaps
