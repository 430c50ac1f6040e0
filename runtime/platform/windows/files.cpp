// Files, the console and the clock on Win32 calls. The codes of failed
// calls go to the run as GetLastError gives them: the I/O codes are the
// system's own numbers.

#include <windows.h>

#include <algorithm>
#include <limits>

#include "runtime/platform/io_codes.h"
#include "runtime/platform/native_platform.h"
#include "runtime/platform/windows/handle.h"

namespace diskmaps {
namespace {

// The code of the call that has just failed; never 0, so that a failure
// cannot pass for a success.
std::int32_t LastErrorCode() {
  const DWORD error = GetLastError();
  return error != 0 ? static_cast<std::int32_t>(error) : kIoCodeGeneralFailure;
}

// The largest request that one ReadFile or WriteFile takes.
DWORD RequestSize(std::size_t count) {
  return static_cast<DWORD>(
      std::min<std::size_t>(count, std::numeric_limits<DWORD>::max()));
}

}  // namespace

std::int32_t NativePlatform::StandardHandle(StandardStream stream,
                                            Handle& handle) {
  const HANDLE standard = GetStdHandle(
      stream == StandardStream::kInput ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE);
  if (standard == INVALID_HANDLE_VALUE) return LastErrorCode();
  // A process started without this stream has no handle for it at all.
  if (standard == nullptr) return ERROR_INVALID_HANDLE;
  handle = HandleOf(standard);
  return 0;
}

std::int32_t NativePlatform::CreateOutputFile(const char* name,
                                              Handle& handle) {
  const HANDLE file =
      CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastErrorCode();
  handle = HandleOf(file);
  return 0;
}

std::int32_t NativePlatform::OpenInputFile(const char* name, Handle& handle) {
  const HANDLE file =
      CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastErrorCode();
  handle = HandleOf(file);
  return 0;
}

DeviceKind NativePlatform::ProbeDevice(Handle handle) {
  switch (GetFileType(SystemHandleOf(handle))) {
    case FILE_TYPE_UNKNOWN:
      return DeviceKind::kUnknown;
    case FILE_TYPE_CHAR:
      return DeviceKind::kCharacter;
    default:  // a disk file, a pipe
      return DeviceKind::kStream;
  }
}

std::int32_t NativePlatform::Read(Handle handle, std::uint8_t* buffer,
                                  std::size_t capacity,
                                  std::size_t& delivered) {
  delivered = 0;
  DWORD count = 0;
  if (!ReadFile(SystemHandleOf(handle), buffer, RequestSize(capacity), &count,
                nullptr)) {
    return LastErrorCode();
  }
  delivered = count;
  return 0;
}

std::int32_t NativePlatform::Write(Handle handle, const std::uint8_t* bytes,
                                   std::size_t count) {
  while (count > 0) {
    DWORD written = 0;
    if (!WriteFile(SystemHandleOf(handle), bytes, RequestSize(count), &written,
                   nullptr)) {
      return LastErrorCode();
    }
    // A write that takes nothing and reports no error would loop forever.
    if (written == 0) return kIoCodeGeneralFailure;
    // A short write goes on with the bytes not yet taken.
    bytes += written;
    count -= std::min<std::size_t>(written, count);
  }
  return 0;
}

std::int32_t NativePlatform::Close(Handle handle) {
  return CloseHandle(SystemHandleOf(handle)) ? 0 : LastErrorCode();
}

TimeOfDay NativePlatform::UtcTimeOfDay() {
  SYSTEMTIME now = {};
  GetSystemTime(&now);
  TimeOfDay time;
  time.hour = now.wHour;
  time.minute = now.wMinute;
  time.second = now.wSecond;
  time.millisecond = now.wMilliseconds;
  return time;
}

}  // namespace diskmaps
