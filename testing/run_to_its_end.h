#pragma once

// The program's frame run on a fake platform up to the process's end, which
// the fake turns into ProcessEnded. Needs the run library (runtime/run).

#include "runtime/run/run.h"
#include "testing/fake_platform.h"

namespace diskmaps {

// Runs `body` in the program's frame with `platform` as the current
// platform; returns how the process ended.
inline ProcessEnded RunToItsEnd(Platform& platform, void (*body)()) {
  const ScopedPlatform on_fake(platform);
  try {
    RunProgram(body);
  } catch (const ProcessEnded& end) {
    return end;
  }
}

}  // namespace diskmaps
