#!/usr/bin/env bash
# run_under_wine.sh PREFIX PROGRAM [ARGS...]: runs a Windows program under headless Wine, for CTest (the
# Windows build's cross-compiling emulator). The prefix is made on first use (one program makes it while
# the others wait); Wine's Mono and Gecko installers are not run, its debug output is off, and the program
# has a time limit.
set -euo pipefail

prefix="$1"
shift
export WINEPREFIX="$prefix"
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG=-all
export LC_ALL=C.UTF-8  # file names in UTF-8 on the Linux side

mkdir -p "$(dirname "$prefix")"
{
  flock 9
  if [ ! -f "$prefix/system.reg" ]; then
    timeout 300 wine wineboot --init >/dev/null 2>&1
  fi
} 9>"$prefix.lock"

# Wine's server stays up 10 seconds after its last program, so that the next test does not wait for it to
# start again (seconds each time); `wineserver -w` waits for it to end.
wineserver -p10 2>/dev/null || true  # fails when one already runs: that one serves
exec timeout "${QUORVEL_WINE_TIME_LIMIT:-300}" wine "$@"
