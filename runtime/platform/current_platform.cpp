/*
 * Holds the platform set by tests or fuzzers; with none set, the system's own is used.
 */
#include "runtime/platform/platform.h"

namespace diskmaps {
namespace {

Platform* current_platform = nullptr;

}  // namespace

Platform& CurrentPlatform() {
  return current_platform != nullptr ? *current_platform : SystemPlatform();
}

void SetCurrentPlatform(Platform* platform) { current_platform = platform; }

}  // namespace diskmaps
