/*
 * Holds the system's one platform, constant-initialized, and hands it out as SystemPlatform.
 */
#include "runtime/platform/native_platform.h"

#include "runtime/platform/static_platform.h"

namespace diskmaps {
namespace {

constinit StaticPlatform<NativePlatform> system_platform;

}  // namespace

Platform& SystemPlatform() { return system_platform.platform; }

}  // namespace diskmaps
