#!/bin/sh
# Runs a command in the private network namespace that unshare -n has made
# around this script: loopback up, nothing else, so servers may take the fixed
# port 25 and no byte leaves the machine.
set -e
ip link set lo up
VCDDB_PRIVATE_NETWORK=1 exec "$@"
