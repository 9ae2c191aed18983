#!/usr/bin/env bash
# clang-tidy's checks (.clang-tidy) over every source file of a build:
#   cmake/run_clang_tidy.sh BUILD_DIR [JOBS]
# The build must be configured with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON (as
# test.sh's is).  Without clang-tidy it says so and ends with 77, the
# status of a skipped check.
set -euo pipefail
build=${1:?usage: run_clang_tidy.sh BUILD_DIR [JOBS]}
jobs=${2:-$(nproc)}
source=$(cd "$(dirname "$0")/.." && pwd)

tidy=$(command -v clang-tidy || command -v clang-tidy-14 || true)
runner=$(command -v run-clang-tidy || command -v run-clang-tidy-14 || true)
if [ -z "$tidy" ] || [ -z "$runner" ]; then
  echo "run_clang_tidy: clang-tidy not found: its checks are skipped"
  exit 77
fi
if [ ! -f "$build/compile_commands.json" ]; then
  echo "run_clang_tidy: $build/compile_commands.json is missing (configure with" \
    "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON)" >&2
  exit 2
fi

# Every file the build compiles; the headers of the tree through
# .clang-tidy's HeaderFilterRegex.  A finding fails the run.
log=$build/clang-tidy.log
if ! "$runner" -clang-tidy-binary "$tidy" -p "$build" -j "$jobs" -quiet \
  "^$source/(platform|config|io|index|loader|setup|tests|bench|fuzz)/" >"$log" 2>&1 ||
  grep -q ': \(warning\|error\): ' "$log"; then
  grep -A3 ': \(warning\|error\): ' "$log" | head -200 >&2
  echo "run_clang_tidy: findings above (all of them in $log)" >&2
  exit 1
fi
echo "run_clang_tidy: $(grep -c '"file"' "$build/compile_commands.json") files pass .clang-tidy"
