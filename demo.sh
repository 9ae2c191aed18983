#!/usr/bin/env bash
# Builds zanrun and runs it on the sample Prodigy captures in demo/: two
# days of stock, bond and mutual-fund screens become one sorted
# interchange file (layout 3, as demo/zan.cnf sets it), which is shown.
# Everything happens in a scratch directory under build-demo/.
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD
build=$root/build-demo

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZAN_TESTS=OFF -DZAN_BENCH=OFF >/dev/null
cmake --build "$build" --target zanrun

scratch=$build/run
rm -rf "$scratch"
mkdir -p "$scratch"
cp demo/zan.cnf demo/prodigy-0410.cap demo/prodigy-0413.cap "$scratch"/
cd "$scratch"

echo "== zanrun prodigy-0410.cap prodigy-0413.cap   (in $scratch)"
status=0
"$build/zanrun" prodigy-0410.cap prodigy-0413.cap || status=$?
echo
echo "== zanrun ended with status $status"
if [ "$status" -eq 253 ]; then
  echo "   (253: no data directory is configured in zan.cnf, so the quotes"
  echo "    stay in the interchange file and no chart data is updated)"
fi
echo
echo "== DEMO.PRN: symbol, date, open, high, low, close, volume, 0"
tr -d '\r' < DEMO.PRN
