/*
 * Keeps one constinit WindowsPlatform in static storage; SystemPlatform returns it as a Platform.
 */
#include "runtime/platform/static_platform.h"
#include "runtime/platform/windows/windows_platform.h"

namespace diskmaps {
namespace {

constinit StaticPlatform<WindowsPlatform> system_platform;

}  // namespace

Platform& SystemPlatform() { return system_platform.platform; }

}  // namespace diskmaps
