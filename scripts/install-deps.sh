#!/usr/bin/env bash
# Installs what building and testing the driver needs on a fresh Debian 12
# machine, and nothing when it is all there already.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config            # the build
  googletest libgtest-dev libgmock-dev         # unit tests
  libbenchmark-dev                             # benchmarks
  nlohmann-json3-dev                           # the host's JSON output
  libcdio-dev                                  # real CD drives and disc images
  libdiscid-dev libcddb2-dev                   # interoperability checks in the tests
  clang libclang-rt-14-dev                     # fuzz targets
  python3 util-linux iproute2                  # test servers, private network namespaces
  lighttpd tinyproxy                           # the CDDB test server over HTTP, and a proxy in front
  libncurses-dev                               # dialogs drawn as forms on a terminal
  python3-pyte                                 # reading a pseudo-terminal's screen in tests
  python3-aiosmtpd postfix                     # SMTP servers the submission is tested against
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt_get() { apt-get -o DPkg::Lock::Timeout=300 "$@"; }
  if [ "$(id -u)" -ne 0 ]; then apt_get() { sudo apt-get -o DPkg::Lock::Timeout=300 "$@"; }; fi
  apt_get update -q
  # Postfix unconfigured: the tests run private instances of their own, and the
  # machine gets no mail system listening on port 25.
  preseed="postfix postfix/main_mailer_type select No configuration"
  if [ "$(id -u)" -ne 0 ]; then echo "$preseed" | sudo debconf-set-selections; else echo "$preseed" | debconf-set-selections; fi
  apt_get install -y -q "${missing[@]}"
fi
