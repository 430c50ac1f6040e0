#include "runtime/platform/posix/posix_platform.h"

namespace diskmaps {
namespace {

// In static storage, constant-initialised: nothing is allocated before the
// run's failure layer exists. Never destroyed: channels may still write
// while the process ends.
union SystemPlatformStorage {
  constexpr SystemPlatformStorage() : platform() {}
  // Not "= default", which a member with a destructor of its own deletes.
  ~SystemPlatformStorage() {}  // NOLINT(modernize-use-equals-default)
  PosixPlatform platform;
};
constinit SystemPlatformStorage system_platform_storage;

}  // namespace

Platform& SystemPlatform() { return system_platform_storage.platform; }

}  // namespace diskmaps
