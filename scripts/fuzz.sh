#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (AddressSanitizer and UBSan on)
# and runs one of them on its seed corpus.
#   scripts/fuzz.sh TARGET [SECONDS]    e.g. scripts/fuzz.sh fuzz_entry_reader 180
# A target fuzz/DIR/NAME.cpp has its seeds in fuzz/DIR/NAME_corpus/; what the
# run finds goes to build-fuzz/corpus/NAME, never into the source tree.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
target=${1:?usage: scripts/fuzz.sh TARGET [SECONDS]}
seconds=${2:-60}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVCDDB_FUZZ=ON -DVCDDB_TESTS=OFF -DVCDDB_BENCH=OFF -DVCDDB_SANITIZE=address,undefined >/dev/null
cmake --build build-fuzz --target "$target"
seeds=$(find fuzz -type d -name "${target}_corpus" | head -n 1)
work=build-fuzz/corpus/$target
mkdir -p "$work"
exe=$(find build-fuzz/fuzz -type f -name "$target" -perm -u+x | head -n 1)
ASAN_OPTIONS=detect_leaks=1 "$exe" -max_total_time="$seconds" -timeout=10 "$work" ${seeds:+"$seeds"}
