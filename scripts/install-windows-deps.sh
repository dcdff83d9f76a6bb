#!/usr/bin/env bash
# Installs what cross-building the 32-bit Windows module and testing it under
# Wine needs on a fresh Debian 12 machine, and nothing when it is all there.
# wine32 has no candidate until the i386 architecture is added; adding it may
# upgrade many amd64 packages to the current point release.
set -euo pipefail

packages=(
  g++-mingw-w64-i686                   # the cross compilers of both thread models, windres
  binutils-mingw-w64-i686              # objdump and c++filt for the checks of the binaries
  wine wine64 wine32:i386              # running the module and its tests
  xvfb xauth                           # a display for windows and dialogs
  googletest                           # sources, cross-built with the tests
  locales                              # a Russian system under Wine (code page 1251)
  cmake ninja-build python3
)

export DEBIAN_FRONTEND=noninteractive
apt_get() { apt-get -o DPkg::Lock::Timeout=300 "$@"; }
if [ "$(id -u)" -ne 0 ]; then apt_get() { sudo apt-get -o DPkg::Lock::Timeout=300 "$@"; }; fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  if [ "$(id -u)" -ne 0 ]; then sudo dpkg --add-architecture i386; else dpkg --add-architecture i386; fi
  apt_get update -q
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  apt_get update -q
  apt_get install -y -q "${missing[@]}"
fi

# Wine takes its system's code page from the Unix locale, which must exist:
# the tests of typed text run a Russian one.
if ! locale -a 2>/dev/null | grep -qix 'ru_RU.utf8'; then
  if [ "$(id -u)" -ne 0 ]; then sudo localedef -i ru_RU -c -f UTF-8 ru_RU.UTF-8; else localedef -i ru_RU -c -f UTF-8 ru_RU.UTF-8; fi
fi

# Without the 32-bit loader a 32-bit program "runs" and exits 0 having done nothing.
if [ ! -x /usr/lib/wine/wine ]; then
  echo "install-windows-deps: /usr/lib/wine/wine (the 32-bit Wine loader) is missing" >&2
  exit 1
fi
