/*
 * Reads, writes and prints whole files through the platform layer returned by CurrentPlatform,
 * turning its failure codes into short texts; each function opens, uses and closes its own handle.
 */
#include "inspect/file_io.h"

#include <cstdint>

#include "runtime/platform/io_codes.h"
#include "runtime/platform/platform.h"

namespace diskmaps::inspect {
namespace {

std::string FailureText(std::int32_t code) {
  switch (code) {
    case kIoCodeFileNotFound:
    case kIoCodePathNotFound:
      return "no such file or folder";
    case kIoCodeAccessDenied:
      return "access denied";
    default:
      return "system error " + std::to_string(code);
  }
}

}  // namespace

std::string ReadWholeFile(std::string_view name, std::string& bytes) {
  // A name with a NUL could not pass through c_str() whole, so it is refused before any open.
  if (name.find('\0') != std::string_view::npos) return "no such file";
  const std::string terminated(name);
  Platform& platform = CurrentPlatform();
  Handle handle{};
  if (const std::int32_t code =
          platform.OpenInputFile(terminated.c_str(), handle)) {
    return FailureText(code);
  }
  constexpr std::size_t kChunk = 1 << 16;
  bytes.clear();
  std::int32_t code = 0;
  // Reads in 64 KiB chunks until zero bytes are delivered, a failure, or kLargestRead bytes. The
  // string is resized to what was actually delivered, so on failure it keeps what was read.
  while (bytes.size() < kLargestRead) {
    const std::size_t start = bytes.size();
    const std::size_t wanted = std::min(kChunk, kLargestRead - start);
    bytes.resize(start + wanted);
    std::size_t delivered = 0;
    code = platform.Read(handle, reinterpret_cast<std::uint8_t*>(&bytes[start]),
                         wanted, delivered);
    bytes.resize(start + delivered);
    if (code != 0 || delivered == 0) break;
  }
  platform.Close(handle);
  return code == 0 ? "" : FailureText(code);
}

std::string WriteWholeFile(std::string_view name, std::string_view bytes) {
  if (name.find('\0') != std::string_view::npos) return "no such file";
  const std::string terminated(name);
  Platform& platform = CurrentPlatform();
  Handle handle{};
  if (const std::int32_t code =
          platform.CreateOutputFile(terminated.c_str(), handle)) {
    return FailureText(code);
  }
  std::int32_t code = platform.Write(
      handle, reinterpret_cast<const std::uint8_t*>(bytes.data()),
      bytes.size());
  // A close failure is reported only when the write itself succeeded.
  if (const std::int32_t closed = platform.Close(handle); code == 0) {
    code = closed;
  }
  return code == 0 ? "" : FailureText(code);
}

void WriteStandardOutput(std::string_view text) {
  Platform& platform = CurrentPlatform();
  Handle handle{};
  // Output is dropped without a report when no standard output handle is available.
  if (platform.StandardHandle(StandardStream::kOutput, handle) != 0) return;
  platform.Write(handle, reinterpret_cast<const std::uint8_t*>(text.data()),
                 text.size());
}

}  // namespace diskmaps::inspect
