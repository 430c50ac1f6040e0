#include "runtime/platform/posix/posix_platform.h"
#include "runtime/platform/static_platform.h"

namespace diskmaps {
namespace {

constinit StaticPlatform<PosixPlatform> system_platform;

}  // namespace

Platform& SystemPlatform() { return system_platform.platform; }

}  // namespace diskmaps
