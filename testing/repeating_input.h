#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "testing/fake_platform.h"

namespace diskmaps {

// A standard input that serves the same text again and again, in requests
// of the asked size, without the fake's records: for benchmarks of the
// reading side, which read far more than a test.
class RepeatingInput final : public FakePlatform {
 public:
  explicit RepeatingInput(std::string text) : text_(std::move(text)) {}
  std::int32_t Read(Handle, std::uint8_t* buffer, std::size_t capacity,
                    std::size_t& delivered) override {
    delivered = std::min(capacity, text_.size() - position_);
    std::memcpy(buffer, text_.data() + position_, delivered);
    position_ = (position_ + delivered) % text_.size();
    return 0;
  }

 private:
  std::string text_;
  std::size_t position_ = 0;
};

}  // namespace diskmaps
