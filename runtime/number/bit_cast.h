#pragma once

#include <type_traits>

namespace diskmaps {

// The bytes of `from` read as a `To`, as std::bit_cast does; through the
// compiler's builtin, which every compiler of the program has, also where
// the C++ library lacks std::bit_cast (the web build's).
template <typename To, typename From>
constexpr To BitCast(const From& from) noexcept {
  static_assert(sizeof(To) == sizeof(From));
  static_assert(std::is_trivially_copyable_v<To> &&
                std::is_trivially_copyable_v<From>);
  return __builtin_bit_cast(To, from);
}

}  // namespace diskmaps
