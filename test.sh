#!/usr/bin/env bash
# Builds everything and runs every test: unit and end-to-end tests through
# CTest, the Debian package with a check of its contents, each fuzz target
# for a short bounded time, clang-tidy's checks when asked, and the whole
# CTest suite again under AddressSanitizer with UndefinedBehaviorSanitizer
# and under ThreadSanitizer, each in a build directory of its own.  The last
# line says what passed.
#
#   CMAKE_BUILD_PARALLEL_LEVEL=n   jobs (default: one a core)
#   ZAN_FUZZ_SECONDS=n             seconds a fuzz target (default 20)
#   ZAN_SANITIZERS="asan+ubsan tsan"  the sanitizer suites to run ("" for none)
#   ZAN_CLANG_TIDY=1               run clang-tidy's checks too
set -euo pipefail
cd "$(dirname "$0")"
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
sanitizers=${ZAN_SANITIZERS-asan+ubsan tsan}
passed=()
skipped=()

# Seconds since the stage began, for the stage's line.
stage_start() { stage_began=$SECONDS; }
stage_end() { echo "test.sh: $1 passed in $((SECONDS - stage_began)) s"; }

# CTest over a build directory; sets tests_run to the number of tests.
run_suite() {
  local dir=$1
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" | tee "$dir/ctest.log"
  tests_run=$(sed -n 's/.* tests failed out of \([0-9]*\)$/\1/p' "$dir/ctest.log")
}

# The build of the developers: every warning an error.  compile_commands.json
# is for clang-tidy.
stage_start
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZAN_WERROR=ON \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
cmake --build build -j "$jobs"
run_suite build
stage_end "build and $tests_run tests"
passed+=("$tests_run tests")

# The Debian package of the build, and what it holds.
stage_start
rm -rf build/package
(cd build && cpack -G DEB -B package >build-package.log 2>&1) || { cat build/build-package.log; exit 1; }
tests/check_package.sh build/package/quorvane_*.deb
stage_end package
passed+=(package)

if command -v clang++ >/dev/null 2>&1 && ls fuzz/fuzz_*.cpp >/dev/null 2>&1; then
  stage_start
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DZAN_FUZZ=ON -DZAN_WERROR=ON \
    -DZAN_TESTS=OFF -DZAN_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build-fuzz -j "$jobs"
  seconds=${ZAN_FUZZ_SECONDS:-20}
  fuzzed=0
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
    fuzzed=$((fuzzed + 1))
  done
  stage_end "$fuzzed fuzz targets"
  passed+=("$fuzzed fuzz targets")
else
  echo "test.sh: no clang++: the fuzz targets are not built"
  skipped+=("fuzz targets: no clang++")
fi

# clang-tidy's checks (.clang-tidy) over every source file of the build,
# when asked: they take about half an hour of processor time.
if [ "${ZAN_CLANG_TIDY:-0}" = 1 ]; then
  stage_start
  tidy=0
  cmake/run_clang_tidy.sh build "$jobs" || tidy=$?
  case $tidy in
    0)
      stage_end clang-tidy
      passed+=(clang-tidy)
      ;;
    77) skipped+=("clang-tidy: not installed") ;;
    *) exit 1 ;;
  esac
fi

# The whole suite again under the sanitizers.  Warnings are not errors
# here: GCC warns falsely of code the sanitizers instrument, and the
# build above has checked the warnings already.
export UBSAN_OPTIONS=print_stacktrace=1
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
for sanitizer in $sanitizers; do
  case "$sanitizer" in
    asan+ubsan) flag=address,undefined dir=build-asan ;;
    tsan) flag=thread dir=build-tsan ;;
    *)
      echo "test.sh: ZAN_SANITIZERS names \"$sanitizer\"; it may hold asan+ubsan and tsan" >&2
      exit 2
      ;;
  esac
  stage_start
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZAN_SANITIZE="$flag" \
    -DZAN_WERROR=OFF -DZAN_BENCH=OFF >/dev/null
  cmake --build "$dir" -j "$jobs"
  run_suite "$dir"
  stage_end "$sanitizer: build and $tests_run tests"
  passed+=("$sanitizer")
done

summary=$(printf '%s, ' "${passed[@]}")
summary="test.sh: ${summary%, } passed"
if [ ${#skipped[@]} -gt 0 ]; then
  summary+=" (skipped: $(printf '%s; ' "${skipped[@]}")"
  summary="${summary%; })"
fi
echo "$summary"
