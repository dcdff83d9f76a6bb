#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (AddressSanitizer and UBSan on)
# and runs one of them, or each in turn, on its seed corpus.
#   scripts/fuzz.sh TARGET [SECONDS]    e.g. scripts/fuzz.sh fuzz_entry_reader 180
#   scripts/fuzz.sh all [SECONDS]       every target built; run SECONDS each when given
# A target fuzz/DIR/NAME.cpp has its seeds in fuzz/DIR/NAME_corpus/; what the
# run finds goes to build-fuzz/corpus/NAME, never into the source tree. (The
# ordinary build links every target too, without libFuzzer, and its tests
# run each on its seeds.)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
target=${1:?usage: scripts/fuzz.sh TARGET|all [SECONDS]}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVCDDB_FUZZ=ON -DVCDDB_TESTS=OFF -DVCDDB_BENCH=OFF -DVCDDB_SANITIZE=address,undefined >/dev/null

run() {
  local name=$1 seconds=$2
  local seeds work exe
  seeds=$(find fuzz -type d -name "${name}_corpus" | head -n 1)
  work=build-fuzz/corpus/$name
  mkdir -p "$work"
  exe=$(find build-fuzz/fuzz -type f -name "$name" -perm -u+x | head -n 1)
  ASAN_OPTIONS=detect_leaks=1 "$exe" -max_total_time="$seconds" -timeout=10 "$work" ${seeds:+"$seeds"}
}

if [ "$target" = all ]; then
  targets=()
  for source in fuzz/*/fuzz_*.cpp; do targets+=("$(basename "$source" .cpp)"); done
  cmake --build build-fuzz --target "${targets[@]}"
  if [ -n "${2:-}" ]; then
    for name in "${targets[@]}"; do run "$name" "$2"; done
  fi
else
  cmake --build build-fuzz --target "$target"
  run "$target" "${2:-60}"
fi
