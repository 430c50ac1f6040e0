#pragma once

namespace diskmaps {

// The system's platform in static storage, constant-initialised: nothing is
// allocated before the run's failure layer exists. Never destroyed: channels
// may still write while the process ends. Each platform folder keeps its
// platform in one.
template <typename SystemPlatformType>
union StaticPlatform {
  constexpr StaticPlatform() : platform() {}
  // Not "= default", which a member with a destructor of its own deletes.
  ~StaticPlatform() {}  // NOLINT(modernize-use-equals-default)
  SystemPlatformType platform;
};

}  // namespace diskmaps
