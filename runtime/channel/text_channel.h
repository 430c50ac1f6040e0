#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/channel/console_line_ends.h"
#include "runtime/number/extended.h"
#include "runtime/platform/platform.h"

namespace diskmaps {

// A buffered byte stream with one fixed 128-byte buffer: closed, open for
// reading or open for output. The empty name stands for the process's
// standard stream.
struct TextChannel {
  static constexpr std::size_t kBufferSize = 128;
  static constexpr std::size_t kMaxNameLength = 259;

  enum class State : std::uint8_t { kClosed, kInput, kOutput };

  State state = State::kClosed;
  char name[kMaxNameLength + 1] = {};  // NUL-terminated
  std::uint16_t name_length = 0;
  Handle handle{};
  bool owns_handle = false;
  bool line_flush = false;
  // Output: bytes pending in `buffer`. Input: read position and fill end.
  std::uint16_t pending = 0;
  std::uint16_t read_position = 0;
  std::uint16_t fill_end = 0;
  // Input line-end translation: bytes received but not yet translated sit
  // in buffer[raw_start, kBufferSize).
  LineEndState line_ends;
  std::uint16_t raw_start = kBufferSize;
  std::uint8_t buffer[kBufferSize] = {};
};

// The pending I/O result code of the run; 0 for none.
extern std::int32_t IoErrorCode;

extern TextChannel ConsoleInput;
extern TextChannel ConsoleOutput;

// The end-of-input byte.
inline constexpr std::uint8_t kEndOfInput = 26;

// Both sides. Every channel works on the current platform.
void BindName(TextChannel& channel, std::string_view name);
void CloseChannel(TextChannel& channel);

// Output side.
void OpenForWriting(TextChannel& channel);
void WriteText(TextChannel& channel, std::string_view text);
void WriteCharacter(TextChannel& channel, char byte);
void WriteInteger(TextChannel& channel, std::int32_t value);
void EndLine(TextChannel& channel);

// WriteText of the text that `format` lays out, then EndLine: the same bytes
// and the same write-outs. `format` writes at most kMaxLength bytes from the
// place it is given and returns their end. On a channel open for output and
// not in line-flush mode, EndLine only appends CR LF: the line is then laid
// out in the buffer itself when it fits without filling it, and otherwise
// appended whole from a local buffer.
template <std::size_t kMaxLength, typename Format>
void WriteFormattedLine(TextChannel& channel, Format format) {
  if (channel.state != TextChannel::State::kOutput || channel.line_flush)
      [[unlikely]] {
    char text[kMaxLength];
    WriteText(channel, {text, static_cast<std::size_t>(format(text) - text)});
    EndLine(channel);
    return;
  }
  constexpr std::size_t kLineLength = kMaxLength + 2;  // CR LF
  const bool fits = channel.pending + kLineLength < TextChannel::kBufferSize;
  char line[kLineLength];
  char* const start =
      fits ? reinterpret_cast<char*>(channel.buffer) + channel.pending : line;
  char* const end = format(start);
  end[0] = '\r';
  end[1] = '\n';
  const auto length = static_cast<std::size_t>(end + 2 - start);
  if (fits) [[likely]] {
    channel.pending = static_cast<std::uint16_t>(channel.pending + length);
  } else {
    WriteText(channel, {line, length});
  }
}

// Input side. Only the standard input can be opened for reading.
void OpenForReading(TextChannel& channel);
std::int32_t RefillInput(TextChannel& channel);
std::uint8_t ReadByte(TextChannel& channel);
bool SkipBlanks(TextChannel& channel);
// With code 106 (malformed number) these return 0 and +0.
std::int32_t ReadInteger(TextChannel& channel);
Extended ReadReal(TextChannel& channel);
void ReadLineText(TextChannel& channel, std::string& destination);
void SkipLine(TextChannel& channel);

}  // namespace diskmaps
