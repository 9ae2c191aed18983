#!/usr/bin/env bash
# Builds everything and runs every test: unit and end-to-end tests through
# CTest, the Debian package with a check of its contents, then each fuzz
# target for a short bounded time.
set -euo pipefail
cd "$(dirname "$0")"
# The job count: CMAKE_BUILD_PARALLEL_LEVEL when it is set, else every core.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# The Debian package of the build, and what it holds.
rm -rf build/package
(cd build && cpack -G DEB -B package >build-package.log 2>&1) || { cat build/build-package.log; exit 1; }
tests/check_package.sh build/package/quorvane_*.deb

if command -v clang++ >/dev/null 2>&1 && ls fuzz/fuzz_*.cpp >/dev/null 2>&1; then
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DZAN_FUZZ=ON \
    -DZAN_TESTS=OFF -DZAN_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build-fuzz -j "$jobs"
  seconds=${ZAN_FUZZ_SECONDS:-20}
  for target in build-fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    corpus="fuzz/corpus/${name#fuzz_}"
    mkdir -p build-fuzz/corpus-"$name"
    dirs=(build-fuzz/corpus-"$name")
    [ -d "$corpus" ] && dirs+=("$corpus")
    echo "fuzzing $name for ${seconds}s"
    "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
      -print_final_stats=0 "${dirs[@]}" >build-fuzz/"$name".log 2>&1 ||
      { tail -50 build-fuzz/"$name".log; exit 1; }
  done
fi
