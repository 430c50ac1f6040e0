/*
 * Holds the web platform in never-destroyed static storage; SystemPlatform returns it as the
 * Platform.
 */
#include "runtime/platform/static_platform.h"
#include "runtime/platform/web/web_platform.h"

namespace diskmaps {
namespace {

constinit StaticPlatform<WebPlatform> system_platform;

}  // namespace

Platform& SystemPlatform() { return system_platform.platform; }

}  // namespace diskmaps
