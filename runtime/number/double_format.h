#pragma once

#include <cstdint>

namespace diskmaps::double_format {

// The fields of an IEEE 754 double in its 64 bits: the sign bit on top, an
// 11-bit exponent field with bias 1023 (all ones for infinities and NaNs),
// and a 52-bit fraction below an implicit integer bit; the fraction's top
// bit marks a quiet NaN.
inline constexpr int kFractionBits = 52;
inline constexpr std::uint32_t kMaxExponent = 0x7FF;
inline constexpr std::int32_t kBias = 1023;
inline constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;
inline constexpr std::uint64_t kExponentField = std::uint64_t{kMaxExponent}
                                                << kFractionBits;
inline constexpr std::uint64_t kFractionField =
    (std::uint64_t{1} << kFractionBits) - 1;
inline constexpr std::uint64_t kQuietBit = std::uint64_t{1}
                                           << (kFractionBits - 1);

}  // namespace diskmaps::double_format
