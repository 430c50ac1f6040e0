// The output side of the text channels: opening, the 128-byte buffer and its
// write-outs, line ends.

#include <algorithm>
#include <cstring>

#include "runtime/channel/text_channel.h"
#include "runtime/number/integer_text.h"
#include "runtime/platform/io_codes.h"

namespace diskmaps {
namespace {

constexpr std::size_t kSize = TextChannel::kBufferSize;
constexpr std::uint8_t kLineEnd[] = {kCarriageReturn, kLineFeed};

bool IsOpenForOutput(const TextChannel& channel) {
  return channel.state == TextChannel::State::kOutput;
}

// The check before every write: ConsoleOutput opens at its first use; any
// channel still not open for output takes code 105.
bool ReadyForOutput(TextChannel& channel) {
  if (IsOpenForOutput(channel)) return true;
  if (&channel == &ConsoleOutput &&
      channel.state == TextChannel::State::kClosed) {
    OpenForWriting(channel);
  }
  if (IsOpenForOutput(channel)) return true;
  IoErrorCode = kIoCodeNotOpenForOutput;
  return false;
}

// Copies n bytes. Runs of up to 32 bytes, which are nearly all of them
// (the reals and line ends of the parameter file, the dialogue's words), take
// two overlapping moves of a fixed size instead of a library call.
inline void CopyBytes(std::uint8_t* to, const std::uint8_t* from,
                      std::size_t n) {
  if (n > 32) {
    std::memcpy(to, from, n);
  } else if (n >= 16) {
    std::memcpy(to, from, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n >= 2) {
    std::memcpy(to, from, 2);
    std::memcpy(to + n - 2, from + n - 2, 2);
  } else if (n == 1) {
    *to = *from;
  }
}

// Appends bytes that fill the buffer at least to its end. Each time the
// buffer fills it is handed over at once, so the system receives blocks of
// exactly 128 bytes; after a failed write-out the rest is dropped.
void AppendFilling(TextChannel& channel, const std::uint8_t* bytes,
                   std::size_t n) {
  std::size_t free = kSize - channel.pending;
  while (n >= free) {
    CopyBytes(channel.buffer + channel.pending, bytes, free);
    channel.pending = kSize;
    bytes += free;
    n -= free;
    if (!WriteOut(channel)) return;
    free = kSize;
  }
  CopyBytes(channel.buffer + channel.pending, bytes, n);
  channel.pending = static_cast<std::uint16_t>(channel.pending + n);
}

// Appends to a channel open for output. Inlined, so that each caller's copy
// sees its own sizes (a line end is always two bytes).
[[gnu::always_inline]] inline void Append(TextChannel& channel,
                                          const std::uint8_t* bytes,
                                          std::size_t n) {
  if (n < kSize - channel.pending) {  // fits and leaves room: the usual case
    CopyBytes(channel.buffer + channel.pending, bytes, n);
    channel.pending = static_cast<std::uint16_t>(channel.pending + n);
    return;
  }
  AppendFilling(channel, bytes, n);
}

}  // namespace

bool WriteOut(TextChannel& channel) {
  if (channel.pending == 0) return true;
  const std::size_t count = channel.pending;
  channel.pending = 0;
  if (const std::int32_t code =
          CurrentPlatform().Write(channel.handle, channel.buffer, count)) {
    IoErrorCode = code;
    return false;
  }
  return true;
}

void HandOverFullBuffer(TextChannel& channel) {
  const std::size_t spilled = channel.pending - kSize;
  channel.pending = kSize;
  if (!WriteOut(channel)) return;
  // The whole spill room in one fixed-size move: it cannot overlap the
  // front, as it is no longer than the buffer.
  static_assert(TextChannel::kLineSpill <= kSize);
  std::memcpy(channel.buffer, channel.buffer + kSize, TextChannel::kLineSpill);
  channel.pending = static_cast<std::uint16_t>(spilled);
}

void OpenForWriting(TextChannel& channel) {
  if (channel.state != TextChannel::State::kClosed) {
    // Reopening an open channel writes it out and closes it first; the
    // standard output stays open and is kept as it is.
    CloseChannel(channel);
    if (channel.state != TextChannel::State::kClosed) return;
  }
  const bool named = channel.name_length != 0;
  Platform& platform = CurrentPlatform();
  Handle handle{};
  const std::int32_t code =
      named ? platform.CreateOutputFile(channel.name, handle)
            : platform.StandardHandle(StandardStream::kOutput, handle);
  if (code != 0) {
    IoErrorCode = code;
    return;
  }
  const DeviceKind kind = platform.ProbeDevice(handle);
  if (kind == DeviceKind::kUnknown) {
    // Only a handle of our own is released: closing the standard output
    // would let a file created later take its descriptor, and console text
    // would land in that file.
    if (named) platform.Close(handle);
    IoErrorCode = kIoCodeNotOpenForOutput;
    return;
  }
  channel.state = TextChannel::State::kOutput;
  channel.handle = handle;
  channel.owns_handle = named;
  channel.line_flush = kind == DeviceKind::kCharacter;
  channel.pending = 0;
}

void WriteText(TextChannel& channel, std::string_view text) {
  if (!ReadyForOutput(channel)) return;
  Append(channel, reinterpret_cast<const std::uint8_t*>(text.data()),
         text.size());
}

void WriteCharacter(TextChannel& channel, char byte) {
  if (!ReadyForOutput(channel)) return;
  if (channel.pending == kSize && !WriteOut(channel)) return;
  channel.buffer[channel.pending++] = static_cast<std::uint8_t>(byte);
}

void WriteInteger(TextChannel& channel, std::int32_t value) {
  if (!ReadyForOutput(channel)) return;
  char digits[kMaxDecimalLength];
  // The bound is known to hold; stated, it lets the compiler see that the
  // copy stays within `digits`.
  const std::size_t length = std::min<std::size_t>(
      WriteDecimal(value, digits) - digits, kMaxDecimalLength);
  Append(channel, reinterpret_cast<const std::uint8_t*>(digits), length);
}

void EndLine(TextChannel& channel) {
  if (ReadyForOutput(channel)) Append(channel, kLineEnd, sizeof kLineEnd);
  if (IsOpenForOutput(channel)) {
    if (channel.line_flush) WriteOut(channel);
  } else if (channel.state == TextChannel::State::kClosed) {
    IoErrorCode = kIoCodeNotOpen;
  }
}

}  // namespace diskmaps
