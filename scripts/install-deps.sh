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
  libarchive-dev lbzip2 bzip2 xz-utils         # vantrel import: dump archives (lbzip2 on every core)
  libdiscid-dev libcddb2-dev                   # interoperability checks in the tests
  clang libclang-rt-14-dev                     # fuzz targets
  python3 util-linux iproute2                  # test servers, private network namespaces
  lighttpd tinyproxy                           # the CDDB test server over HTTP, and a proxy in front
  curl                                         # the direct-HTTP peer of the remote bench
  libncurses-dev                               # dialogs drawn as forms on a terminal
  python3-pyte                                 # reading a pseudo-terminal's screen in tests
  python3-aiosmtpd postfix                     # SMTP servers the submission is tested against
  dpkg-dev groff-base                          # the Debian package (CPack), its manual page checked
)

as_root() { if [ "$(id -u)" -ne 0 ]; then sudo "$@"; else "$@"; fi; }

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
  # While they are installed, lighttpd's and tinyproxy's services are not
  # started (policy-rc.d answers 101, "action forbidden", for those two only),
  # unless the machine has a policy of its own.
  policy=/usr/sbin/policy-rc.d
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\ncase "$1" in lighttpd|tinyproxy) exit 101 ;; esac\nexit 0\n' | as_root tee "$policy" >/dev/null
    as_root chmod 755 "$policy"
    trap 'as_root rm -f "$policy"' EXIT
  fi
  apt_get install -y -q "${missing[@]}"
fi

# lighttpd and tinyproxy are here for the tests, which start private instances
# on loopback; their packages enable and start system services on ports 80
# and 8888. Kept installed, they are disabled and stopped, on every run (a
# machine set up before this step gets the same).
for service in lighttpd tinyproxy; do
  dpkg-query -W -f='${Status}' "$service" 2>/dev/null | grep -q "install ok installed" || continue
  if [ -d /run/systemd/system ] && command -v systemctl >/dev/null; then
    if systemctl is-enabled --quiet "$service" 2>/dev/null || systemctl is-active --quiet "$service" 2>/dev/null; then
      as_root systemctl disable --now --quiet "$service" 2>/dev/null || true
    fi
  else
    # Only the system's own instance: the tests' instances have no pid file there.
    if [ -x "/etc/init.d/$service" ] && as_root "/etc/init.d/$service" status >/dev/null 2>&1; then
      as_root "/etc/init.d/$service" stop >/dev/null 2>&1 || true
    fi
    if ls /etc/rc[2-5].d/S*"$service" >/dev/null 2>&1; then
      as_root update-rc.d "$service" disable >/dev/null 2>&1 || true
    fi
  fi
done
