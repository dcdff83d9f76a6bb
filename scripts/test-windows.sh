#!/usr/bin/env bash
# Cross-builds the 32-bit Windows module, its host, its tests and the
# benchmarks that build there with MinGW-w64, and runs the tests under Wine.
#   scripts/test-windows.sh [BUILD_DIR [GENERATOR]]
# BUILD_DIR defaults to build-win32/, GENERATOR to CMake's default (Unix
# Makefiles); "Ninja" builds with Ninja. A build directory keeps the
# generator it was first made with.
# Two trees: BUILD_DIR, by the compilers' win32 thread model, holds what ships
# (V_CDDB.dll, vantrel.exe, the ZIP package) and every test that needs no
# GoogleTest; BUILD_DIR/posix, by the posix model, the GoogleTest programs,
# since GoogleTest needs std::mutex (cmake/mingw-i686.cmake says why).
# The tests run in a private network namespace with only loopback (when one
# can be made: as root), wineserver included, since Wine's sockets are made
# by the wineserver: port 80 is free there, and no byte leaves the machine.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" != "--run" ]; then
  dir=${1:-build-win32}
  generator=()
  if [ -n "${2:-}" ]; then generator=(-G "$2"); fi
  scripts/install-deps.sh          # the test servers, the JSON headers of the host
  scripts/install-windows-deps.sh
  for model in win32 posix; do
    tree=$dir
    if [ "$model" = posix ]; then tree=$dir/posix; fi
    cmake -S . -B "$tree" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-i686.cmake" -DVCDDB_MINGW_THREADS=$model >/dev/null
    cmake --build "$tree" -j"$(nproc)"
  done
  if [ "${VCDDB_PRIVATE_NETNS:-}" != 1 ] && command -v unshare >/dev/null && command -v ip >/dev/null &&
     unshare -n true 2>/dev/null; then
    export VCDDB_PRIVATE_NETNS=1
    exec unshare -n sh -c 'ip link set lo up && exec "$@"' sh "$0" --run "$dir"
  fi
  echo "test-windows: no private network namespace; the remote lookups are skipped" >&2
  set -- --run "$dir"
fi
dir=$2

# A prefix of the build's own, quiet, without the .NET and HTML installers.
case "$dir" in
  /*) export WINEPREFIX="$dir/wineprefix" ;;
  *) export WINEPREFIX="$PWD/$dir/wineprefix" ;;
esac
export WINEDEBUG=-all
# winedbg off: a crash ends its test at once instead of waiting on a debugger.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
export WINEARCH=win64

# Wine without its 32-bit loader "runs" a 32-bit program and exits 0 having
# done nothing: no exit code means anything until that is ruled out.
if [ ! -x /usr/lib/wine/wine ]; then
  echo "test-windows: the 32-bit Wine loader /usr/lib/wine/wine is missing (wine32:i386)" >&2
  exit 1
fi

# Windows and dialogs without a display: Wine's null graphics driver. The
# setting is read when the prefix's desktop starts, so a new prefix is made,
# set, and its server stopped before the run's own starts.
if [ ! -f "$WINEPREFIX/.vcddb-null-graphics" ]; then
  mkdir -p "$WINEPREFIX"
  wine wineboot -i </dev/null >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  touch "$WINEPREFIX/.vcddb-null-graphics"
fi

# One long-lived wineserver for every test: one started per test would inherit
# CTest's pipe and cost seconds each. Its stdio is kept away from our pipes.
cleanup() { wineserver -k >/dev/null 2>&1 || true; wineserver -w >/dev/null 2>&1 || true; }
trap cleanup EXIT
wineserver -p </dev/null >/dev/null 2>&1
wine wineboot </dev/null >/dev/null 2>&1

# The loader is there; now prove that an exit code comes through: the host
# exits 2 on a usage error.
set +e
wine "$dir/vantrel.exe" --no-such-option </dev/null >/dev/null 2>&1
code=$?
set -e
if [ "$code" -ne 2 ]; then
  echo "test-windows: vantrel.exe --no-such-option gave exit code $code under Wine, not 2: Wine runs nothing" >&2
  exit 1
fi

# Both trees' tests, the second also when the first fails.
status=0
ctest --test-dir "$dir" --output-on-failure -j"$(nproc)" || status=1
ctest --test-dir "$dir/posix" --output-on-failure -j"$(nproc)" || status=1
exit $status
