#!/usr/bin/env bash
# Builds zanrun and runs it on the sample files in demo/: two days of
# Prodigy stock, bond and mutual-fund screens become one sorted interchange
# file (layout 3, as demo/zan.cnf sets it), which goes on into a MetaStock
# directory made by zanrun --init; then a CSV download (IBM.csv) adds two
# more days, and the data base is written back out as CSV files.
# Everything happens in a scratch directory under build-demo/.
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD
build=$root/build-demo

# ZANRUN=path runs that zanrun (an installed one) instead of building one.
if [ -n "${ZANRUN:-}" ]; then
  zanrun=$ZANRUN
else
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZAN_TESTS=OFF -DZAN_BENCH=OFF >/dev/null
  cmake --build "$build" --target zanrun
  zanrun=$build/zanrun
fi

scratch=$build/run
rm -rf "$scratch"
mkdir -p "$scratch"
cp demo/zan.cnf demo/prodigy-0410.cap demo/prodigy-0413.cap demo/IBM.csv "$scratch"/
cd "$scratch"

echo "== zanrun prodigy-0410.cap prodigy-0413.cap   (in $scratch)"
status=0
"$zanrun" prodigy-0410.cap prodigy-0413.cap || status=$?
echo
echo "== zanrun ended with status $status"
if [ "$status" -eq 253 ]; then
  echo "   (253: no data directory is configured in zan.cnf, so the quotes"
  echo "    stay in the interchange file and no chart data is updated)"
fi
echo
echo "== DEMO.PRN: symbol, date, open, high, low, close, volume, 0"
tr -d '\r' < DEMO.PRN

# The update: the interchange file goes on into a MetaStock directory that
# the demo makes here with zanrun --init (a MASTER of no record and an empty
# EMASTER).  Each symbol is new
# to it, so zanrun asks for its full name and its directory; the answers
# come from standard input.
echo
echo "== zanrun --init DATA: an empty MetaStock data base; zan.cnf names it"
"$zanrun" --init DATA
printf 'MSP_DATA_DIR0 DATA\r\n' >> zan.cnf
answers=""
for name in "AT&T 5S 2005" "FIDELITY MAGELLAN" "GENERAL MOTORS" "INTL BUS MACHINES" \
            "IBM 4S 2004" "COCA COLA" "VANGUARD INDEX" "EXXON"; do
  answers+="$name"$'\n'"1"$'\n'
done
echo
echo "== zanrun -a DEMO.PRN   (the names and directory 1 answered on standard input)"
status=0
printf '%s' "$answers" | "$zanrun" -a DEMO.PRN || status=$?
echo
echo "== zanrun ended with status $status"
echo
echo "== zan.rpt"
tr -d '\r' < zan.rpt
echo
echo "== zanrun -p: the securities of DATA"
"$zanrun" -p || true
echo
echo "== zanrun -r: the report again from the data base, nothing written to it"
before=$(cat DATA/MASTER DATA/EMASTER DATA/F*.DAT | md5sum)
"$zanrun" -r >/dev/null || true
after=$(cat DATA/MASTER DATA/EMASTER DATA/F*.DAT | md5sum)
[ "$before" = "$after" ] && echo "   MASTER, EMASTER and every F<n>.DAT unchanged"
tr -d '\r' < zan.rpt | tail -n +6

# A file downloaded today: a CSV with a header row, named after its symbol,
# is read as a capture of its own and its days go onto IBM's history.
echo
echo "== IBM.csv, a download: read as a capture, its days added to IBM"
status=0
"$zanrun" IBM.csv >/dev/null || status=$?
echo "   zanrun IBM.csv ended with status $status"
echo
echo "== zanrun --export-csv EXPORT: the data base written back out, one CSV file a security"
"$zanrun" --export-csv EXPORT
echo "-- EXPORT/IBM.csv"
cat EXPORT/IBM.csv
