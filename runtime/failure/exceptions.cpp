/*
 * Builds failure objects whose text is copied into their own fixed buffer, and turns code
 * addresses into offsets from the executable image.
 */
#include "runtime/failure/exceptions.h"

#include <algorithm>
#include <cstring>

#include "runtime/platform/platform.h"

namespace diskmaps {

Exception::Exception(std::string_view class_name, std::string_view message_text)
    : class_name_(class_name) {
  SetMessageText(message_text);
}

void Exception::SetMessageText(std::string_view text) {
  // Nothing is terminated: the text is read back only through message_length_.
  const std::size_t length = std::min(text.size(), kMaxMessageLength);
  std::memcpy(message_, text.data(), length);
  message_length_ = static_cast<std::uint16_t>(length);
}

std::uint32_t FailureLocationOf(const void* code_address) {
  const auto address = reinterpret_cast<std::uintptr_t>(code_address);
  const std::uintptr_t image = CurrentPlatform().ExecutableImageBase();
  // Cut to 32 bits, for example address 0x401234 with base 0x400000 gives 0x1234.
  return static_cast<std::uint32_t>(address - image);
}

}  // namespace diskmaps
