#include "runtime/platform/posix/posix_platform.h"

namespace diskmaps {

Platform& SystemPlatform() {
  // Never destroyed: channels may still write while the process ends.
  static auto* const platform = new PosixPlatform();
  return *platform;
}

}  // namespace diskmaps
