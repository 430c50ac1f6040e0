#!/bin/sh
# CTest's emulator for the Windows programs: runs one under wine. CTest
# waits until every process that holds a test's output has ended, so the
# wine server, and the services that the first program starts, are started
# here with their output elsewhere; the server stays 30 seconds after its
# last program, for the next test.
if wineserver -p30 </dev/null >/dev/null 2>&1; then
  wine cmd /c exit </dev/null >/dev/null 2>&1
fi
exec wine "$@"
