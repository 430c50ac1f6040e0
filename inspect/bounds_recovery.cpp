#include "inspect/bounds_recovery.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "inspect/real_text.h"
#include "runtime/failure/exceptions.h"
#include "runtime/number/format_real.h"
#include "runtime/random/random_source.h"
#include "runtime/records/map_generation.h"

namespace diskmaps::inspect {
namespace {

constexpr int kMostDigits = 17;
// Candidates of one length within a window beyond this are not tried: the
// window is then wide at that length, and a shorter one has been found.
constexpr double kMostCandidates = 4000;
// Pairs of candidates tried at most.
constexpr int kMostPairTries = 20000;
// Maps tried on each candidate pair before the whole file is.
constexpr std::size_t kSampleMaps = 12;

double UnitOf(std::uint32_t draw) {
  return static_cast<double>(draw) / 4294967296.0;
}

// The doubles with exactly `digits` significant digits in [low, high], read
// from their decimal text as the program reads an answer.
std::vector<double> CandidatesOfLength(double low, double high, int digits) {
  std::vector<double> found;
  if (digits == 1 && low <= 0 && high >= 0) found.push_back(0.0);
  const double largest = std::max(std::fabs(low), std::fabs(high));
  if (!(largest > 0) || std::isinf(largest)) return found;
  const int exponent = static_cast<int>(std::floor(std::log10(largest)));
  for (int e = exponent; e >= exponent - 1; --e) {
    const int scale = e - digits + 1;
    const double step = std::pow(10.0, scale);
    const double first = std::ceil(low / step);
    const double last = std::floor(high / step);
    if (!(last - first < kMostCandidates) || !(std::fabs(last) < 1e18))
      continue;
    const auto first_n = static_cast<std::int64_t>(first);
    const auto last_n = static_cast<std::int64_t>(last);
    const auto lower_limit =
        static_cast<std::int64_t>(std::pow(10.0, digits - 1));
    for (std::int64_t n = first_n; n <= last_n; ++n) {
      const std::int64_t magnitude = n < 0 ? -n : n;
      if (magnitude < lower_limit || magnitude >= lower_limit * 10) continue;
      if (digits > 1 && magnitude % 10 == 0) continue;
      char text[48];
      std::snprintf(text, sizeof text, "%lldE%d", static_cast<long long>(n),
                    scale);
      if (const std::optional<double> value = ReadDouble(text)) {
        if (std::find(found.begin(), found.end(), *value) == found.end()) {
          found.push_back(*value);
        }
      }
    }
  }
  return found;
}

// The maps of the attempt (see RecoverBounds), the ones of the smallest and
// largest u3 first.
std::vector<R0Sample> SampleMaps(std::span<const R0Sample> samples,
                                 int attempt) {
  // The two smallest and the two largest draws, in one pass.
  std::size_t low[2] = {0, 0};
  std::size_t high[2] = {0, 0};
  for (std::size_t i = 1; i < samples.size(); ++i) {
    const std::uint32_t draw = samples[i].draw;
    if (draw < samples[low[0]].draw) {
      low[1] = low[0];
      low[0] = i;
    } else if (low[1] == low[0] || draw < samples[low[1]].draw) {
      low[1] = i;
    }
    if (draw > samples[high[0]].draw) {
      high[1] = high[0];
      high[0] = i;
    } else if (high[1] == high[0] || draw > samples[high[1]].draw) {
      high[1] = i;
    }
  }
  if (attempt == 2) {
    if (samples.size() < 4) return {};
    return {samples[low[1]], samples[high[1]]};
  }
  std::vector<R0Sample> chosen = {samples[low[0]], samples[high[0]]};
  if (attempt == 1) return chosen;
  const std::size_t stride =
      std::max<std::size_t>(1, samples.size() / kSampleMaps);
  for (std::size_t i = 0; i < samples.size(); i += stride) {
    chosen.push_back(samples[i]);
  }
  return chosen;
}

struct Window {
  double low = 0.0;
  double high = 0.0;
};

// The estimates of both bounds from the maps of the smallest and largest u3,
// each widened by the uncertainty of the 15 digits it comes from.
bool Estimate(std::span<const R0Sample> chosen, Window& min_window,
              Window& max_window) {
  const R0Sample& lowest = chosen[0];
  const R0Sample& highest = chosen[1];
  const std::optional<Extended> r_low = ReadRealText(lowest.text);
  const std::optional<Extended> r_high = ReadRealText(highest.text);
  if (!r_low || !r_high || lowest.draw == highest.draw) return false;
  // Scaled down, so that no step overflows near the largest doubles.
  constexpr double kScale = 1.0 / 1024;
  const double low = RoughDouble(*r_low) * kScale;
  const double high = RoughDouble(*r_high) * kScale;
  const double u_low = UnitOf(lowest.draw);
  const double u_high = UnitOf(highest.draw);
  const double span = (high - low) / (u_high - u_low);
  const double r0_min = low - u_low * span;
  const double r0_max = r0_min + span;
  // Each text is within one unit of its 15th digit of its value; the margin
  // is twice that.
  const double text_error = 2e-14 * std::max(std::fabs(low), std::fabs(high));
  const double span_error = 2 * text_error / (u_high - u_low);
  const double min_error = text_error + u_low * span_error;
  const double max_error = text_error + (1 - u_high) * span_error;
  const auto widen = [](double value, double error) {
    error = std::max(error, 8 * std::fabs(value) * 1.1102230246251565e-16);
    constexpr double kLargest = 1.7976931348623157e308;
    return Window{std::max(-kLargest, (value - error) / kScale),
                  std::min(kLargest, (value + error) / kScale)};
  };
  min_window = widen(r0_min, min_error);
  max_window = widen(r0_max, max_error);
  return std::isfinite(r0_min) && std::isfinite(r0_max);
}

}  // namespace

std::size_t FirstR0Difference(std::span<const R0Sample> samples, double r0_min,
                              double r0_max, bool& stops) {
  stops = false;
  const R0Range range = PrepareR0Range(r0_min, r0_max);
  char text[kRealTextLength];
  for (std::size_t i = 0; i < samples.size(); ++i) {
    try {
      FormatRealDefault(R0OfDraw(samples[i].draw, range), text);
    } catch (const EMathError&) {
      stops = true;
      return i;
    }
    if (samples[i].text != std::string_view(text, sizeof text)) return i;
  }
  return samples.size();
}

RecoveredBounds RecoverBounds(std::span<const R0Sample> samples, int attempt) {
  RecoveredBounds result;
  if (samples.empty()) return result;
  const std::string_view first = samples[0].text;
  const bool all_alike =
      std::all_of(samples.begin(), samples.end(),
                  [first](const R0Sample& s) { return s.text == first; });
  if (first.find("Inf") != std::string_view::npos && all_alike) {
    result.state = BoundsState::kInfinite;
    result.r0_max =
        first.find('-') != std::string_view::npos ? -HUGE_VAL : HUGE_VAL;
    return result;
  }
  if (samples.size() == 1) {
    result.state = BoundsState::kOneMap;
    return result;
  }
  const std::optional<Extended> first_value = ReadRealText(first);
  if (!first_value) return result;
  if (all_alike) {
    // Equal bounds: r0 is their common value, the double of fewest digits
    // that the text shows.
    const double value = RoughDouble(*first_value);
    const double error = 1e-13 * std::fabs(value);
    for (int digits = 1; digits <= kMostDigits; ++digits) {
      for (const double candidate :
           CandidatesOfLength(value - error, value + error, digits)) {
        bool stops = false;
        if (FirstR0Difference(samples.first(1), candidate, candidate, stops) ==
            1) {
          result = {BoundsState::kCommonValue, candidate, candidate};
          return result;
        }
      }
    }
    return result;
  }

  const std::vector<R0Sample> chosen = SampleMaps(samples, attempt);
  if (chosen.size() < 2) return result;
  Window min_window;
  Window max_window;
  if (!Estimate(chosen, min_window, max_window)) return result;
  // The candidates of each length, made when first needed.
  std::vector<double> mins[kMostDigits + 1];
  std::vector<double> maxes[kMostDigits + 1];
  bool made[kMostDigits + 1] = {};
  const auto make = [&](int digits) {
    if (made[digits]) return;
    made[digits] = true;
    mins[digits] = CandidatesOfLength(min_window.low, min_window.high, digits);
    maxes[digits] = CandidatesOfLength(max_window.low, max_window.high, digits);
  };
  // Pairs by their total of significant digits, fewest first, up to a
  // budget of tries.
  int tries = kMostPairTries;
  for (int total = 2; total <= 2 * kMostDigits; ++total) {
    for (int min_digits = std::max(1, total - kMostDigits);
         min_digits <= std::min(kMostDigits, total - 1); ++min_digits) {
      make(min_digits);
      make(total - min_digits);
      for (const double r0_min : mins[min_digits]) {
        for (const double r0_max : maxes[total - min_digits]) {
          if (--tries < 0) return result;
          bool stops = false;
          if (FirstR0Difference(chosen, r0_min, r0_max, stops) ==
              chosen.size()) {
            return {BoundsState::kRecovered, r0_min, r0_max};
          }
        }
      }
    }
  }
  return result;
}

}  // namespace diskmaps::inspect
