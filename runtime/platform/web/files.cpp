// The files, the console and the clock of the web page. The page's script
// (page/page.js) keeps the terminal pane, the answer field and the files;
// the functions below hand it the bytes.

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstring>

#include "runtime/platform/io_codes.h"
#include "runtime/platform/native_platform.h"

// The page's side of the platform, in the page's script (page/page.js). Its
// JavaScript is left as written.
// clang-format off

// One answer line from the answer field, at most `capacity` bytes of it,
// once the user has sent it: the module waits without blocking the page.
// 0 is the end of the input.
EM_ASYNC_JS(int, WebReadInput, (std::uint8_t * buffer, int capacity), {
  const bytes = await Module.diskmapsHost.read(capacity);
  HEAPU8.set(bytes, buffer);
  return bytes.length;
});

// Returns 0 or the I/O code of the failure.
EM_JS(int, WebWrite, (int handle, const std::uint8_t* bytes, int count), {
  return Module.diskmapsHost.write(handle, HEAPU8.slice(bytes, bytes + count));
});

// Returns the new file's handle, or the I/O code of the failure negated.
EM_JS(int, WebCreateFile, (const char* name, int length), {
  return Module.diskmapsHost.createFile(HEAPU8.slice(name, name + length));
});

EM_JS(int, WebClose, (int handle), {
  return Module.diskmapsHost.close(handle);
});

// The browser's clock: milliseconds since 1970-01-01 00:00 UTC.
EM_JS(double, WebNow, (), { return Module.diskmapsHost.now(); });
// clang-format on

namespace diskmaps {
namespace {

// The page's handles: the standard streams, then its files.
constexpr Handle kWebStandardInput = static_cast<Handle>(0);
constexpr Handle kWebStandardOutput = static_cast<Handle>(1);

constexpr std::int64_t kMillisecondsPerDay = 86400000;
// A request hands the page or takes from it at most this many bytes.
constexpr std::size_t kMaxRequest = std::size_t{1} << 20;

bool IsStandardStream(Handle handle) {
  return handle == kWebStandardInput || handle == kWebStandardOutput;
}

}  // namespace

std::int32_t NativePlatform::StandardHandle(StandardStream stream,
                                            Handle& handle) {
  handle =
      stream == StandardStream::kInput ? kWebStandardInput : kWebStandardOutput;
  return 0;
}

std::int32_t NativePlatform::CreateOutputFile(const char* name,
                                              Handle& handle) {
  const int result = WebCreateFile(name, static_cast<int>(std::strlen(name)));
  if (result < 0) return -result;
  handle = static_cast<Handle>(result);
  return 0;
}

// The page keeps only the files that its runs write, to be downloaded: none
// is there to be read by name.
std::int32_t NativePlatform::OpenInputFile(const char* name, Handle& handle) {
  static_cast<void>(name);
  static_cast<void>(handle);
  return kIoCodeFileNotFound;
}

// The terminal pane is the console: a character device, each line shown at
// its end. The files are streams.
DeviceKind NativePlatform::ProbeDevice(Handle handle) {
  return IsStandardStream(handle) ? DeviceKind::kCharacter
                                  : DeviceKind::kStream;
}

std::int32_t NativePlatform::Read(Handle handle, std::uint8_t* buffer,
                                  std::size_t capacity,
                                  std::size_t& delivered) {
  delivered = 0;
  if (handle != kWebStandardInput) return kIoCodeInvalidHandle;
  const int count =
      WebReadInput(buffer, static_cast<int>(std::min(capacity, kMaxRequest)));
  delivered = static_cast<std::size_t>(count);
  return 0;
}

std::int32_t NativePlatform::Write(Handle handle, const std::uint8_t* bytes,
                                   std::size_t count) {
  if (handle == kWebStandardInput) return kIoCodeInvalidHandle;
  while (count > 0) {
    const std::size_t piece = std::min(count, kMaxRequest);
    if (const int code = WebWrite(static_cast<int>(handle), bytes,
                                  static_cast<int>(piece))) {
      return code;
    }
    bytes += piece;
    count -= piece;
  }
  return 0;
}

std::int32_t NativePlatform::Close(Handle handle) {
  return WebClose(static_cast<int>(handle));
}

TimeOfDay NativePlatform::UtcTimeOfDay() {
  const auto now = static_cast<std::int64_t>(WebNow());
  std::int64_t of_day = now % kMillisecondsPerDay;
  if (of_day < 0) of_day += kMillisecondsPerDay;
  const auto seconds = static_cast<int>(of_day / 1000);
  TimeOfDay time;
  time.hour = seconds / 3600;
  time.minute = seconds / 60 % 60;
  time.second = seconds % 60;
  time.millisecond = static_cast<int>(of_day % 1000);
  return time;
}

}  // namespace diskmaps
