/*
 * Declares the run's pending I/O result code and the two console channels, and gives every channel
 * its name binding and its closing. Closing follows the channel's state: input just drops the
 * handle it owns, while output first writes out what is pending and stays open when that fails.
 * Failures leave their code in IoErrorCode instead of being raised.
 */
#include "runtime/channel/text_channel.h"

#include "runtime/platform/io_codes.h"

namespace diskmaps {

std::int32_t IoErrorCode = 0;
TextChannel ConsoleInput;
TextChannel ConsoleOutput;

void BindName(TextChannel& channel, std::string_view name) {
  // The name ends at its first NUL, then is cut to kMaxNameLength so the terminator still fits.
  const std::size_t end = name.find('\0');
  if (end != std::string_view::npos) name = name.substr(0, end);
  if (name.size() > TextChannel::kMaxNameLength) {
    name = name.substr(0, TextChannel::kMaxNameLength);
  }
  // Resetting the whole channel leaves it closed with empty buffers, without releasing any handle
  // it held.
  channel = TextChannel();
  name.copy(channel.name, name.size());
  channel.name[name.size()] = '\0';
  channel.name_length = static_cast<std::uint16_t>(name.size());
}

void CloseChannel(TextChannel& channel) {
  switch (channel.state) {
    case TextChannel::State::kClosed:
      // Closing the already-closed standard input is silent; any other closed channel reports
      // not-open.
      if (&channel != &ConsoleInput) IoErrorCode = kIoCodeNotOpen;
      return;
    case TextChannel::State::kInput:
      // The standard input is not ours: nothing is released.
      channel.state = TextChannel::State::kClosed;
      if (channel.owns_handle) {
        // A zero result leaves an earlier pending code untouched.
        if (const std::int32_t code = CurrentPlatform().Close(channel.handle)) {
          IoErrorCode = code;
        }
      }
      return;
    case TextChannel::State::kOutput:
      if (!WriteOut(channel)) return;    // stays open, code kept
      if (!channel.owns_handle) return;  // the standard output stays open
      channel.state = TextChannel::State::kClosed;
      if (const std::int32_t code = CurrentPlatform().Close(channel.handle)) {
        IoErrorCode = code;
      }
      return;
  }
}

}  // namespace diskmaps
