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
  // Room after the buffer's 128 bytes for the end of a line laid out in
  // place that crosses them (WriteFormattedLine). It is never written out
  // from there: once the 128 bytes are handed over, it moves to the front.
  static constexpr std::size_t kLineSpill = 64;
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
  std::uint8_t buffer[kBufferSize + kLineSpill] = {};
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

// Hands the pending bytes to the system in one request. They are gone from
// the buffer whatever the outcome; returns false on failure, with the code in
// IoErrorCode.
bool WriteOut(TextChannel& channel);

// Hands the buffer's 128 bytes over once a line laid out in place has
// reached their end, and moves what it put beyond them to the front. After
// a failed write-out that rest is dropped, as with any append.
void HandOverFullBuffer(TextChannel& channel);

// WriteText of the text that `format` lays out, then EndLine: the same bytes
// and the same write-outs. `format` writes at most kMaxLength bytes from the
// place it is given and returns their end. On a channel open for output and
// not in line-flush mode, EndLine only appends CR LF, so the line is laid out
// in the buffer itself, crossing its end into the spill room if need be.
// Inlined: it runs once per line.
template <std::size_t kMaxLength, typename Format>
[[gnu::always_inline]] inline void WriteFormattedLine(TextChannel& channel,
                                                      Format format) {
  constexpr std::size_t kLineLength = kMaxLength + 2;  // CR LF
  static_assert(kLineLength <= TextChannel::kLineSpill);
  if (channel.state != TextChannel::State::kOutput || channel.line_flush)
      [[unlikely]] {
    char text[kMaxLength];
    WriteText(channel, {text, static_cast<std::size_t>(format(text) - text)});
    EndLine(channel);
    return;
  }
  // pending is at most kBufferSize (WriteCharacter leaves a full buffer to
  // the next write), so the line ends within the spill room.
  char* const buffer = reinterpret_cast<char*>(channel.buffer);
  char* const end = format(buffer + channel.pending);
  end[0] = '\r';
  end[1] = '\n';
  channel.pending = static_cast<std::uint16_t>(end + 2 - buffer);
  if (channel.pending >= TextChannel::kBufferSize) [[unlikely]] {
    HandOverFullBuffer(channel);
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
