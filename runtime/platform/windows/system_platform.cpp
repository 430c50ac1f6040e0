#include "runtime/platform/windows/windows_platform.h"

namespace diskmaps {

Platform& SystemPlatform() {
  // Never destroyed: channels may still write while the process ends.
  static WindowsPlatform* const platform = new WindowsPlatform();
  return *platform;
}

}  // namespace diskmaps
