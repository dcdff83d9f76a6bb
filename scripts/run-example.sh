#!/usr/bin/env bash
# Sets up a fresh machine, builds, and looks the example disc up in the example
# database that the repository ships, as a person would with vantrel.
#   scripts/run-example.sh [unix|windows] [TOC]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build
layout=${1:-unix}
toc=${2:-"1 2 22651 150 13650"}
# A private settings and log directory, so the user's own profile is untouched.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/config/vantrel"
cp "examples/$layout.ini" "$home/config/vantrel/CDPLAYER.INI"
export XDG_CONFIG_HOME="$home/config" XDG_STATE_HOME="$home/state"
./build/vantrel --toc "$toc" lookup
echo
echo "The driver's log:"
cat "$home/state/vantrel/V_CDDB.LOG"
