#include "runtime/random/random_source.h"

namespace diskmaps {

RandomSource Random;

std::uint32_t SeedOfTimeOfDay(const TimeOfDay& time) {
  // The minutes of the day never exceed 1439, so 16 bits hold them.
  const auto minutes_of_day =
      static_cast<std::uint16_t>(time.hour * 60 + time.minute);
  const std::uint32_t seconds_of_day = std::uint32_t{minutes_of_day} * 60 +
                                       static_cast<std::uint32_t>(time.second);
  return seconds_of_day * 1000 + static_cast<std::uint32_t>(time.millisecond);
}

void SeedFromClock() {
  Random.seed = SeedOfTimeOfDay(CurrentPlatform().UtcTimeOfDay());
}

}  // namespace diskmaps
