#!/usr/bin/env bash
# Whether the window-manager tests hold on a busy machine: the tests of
# `ctest -L wm` run at -j8, each up to three times until one fails, while
# the offscreen collection tests run beside them at -j4. Run it after a
# build, from anywhere:
#
#   bash bench/suite-under-load.sh [--cores N] [--rounds R]
#
# --cores N pins both runs to the first N cores (taskset), as on a small
# machine; --rounds R repeats the whole thing (default 1). Each round prints
# what failed and how long the longest test took; the last line says how
# many rounds passed; the logs of a failed round are kept, and their folder
# named. BUILD_DIR names the build folder (default build/).
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
cores=0
rounds=1
while [ $# -gt 0 ]; do
  case $1 in
  --cores) cores=$2; shift 2 ;;
  --rounds) rounds=$2; shift 2 ;;
  *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
pin=()
if [ "$cores" -gt 0 ]; then pin=(taskset -c "0-$((cores - 1))"); fi

# The longest test of a ctest log, "name seconds".
longest() {
  sed -n 's/^ *[0-9]*\/[0-9]* Test *#[0-9]*: \([^ ]*\) \.*.* \([0-9.]*\) sec$/\1 \2/p' "$1" | sort -k2 -n | tail -1
}

passed=0
for round in $(seq "$rounds"); do
  logs=$(mktemp -d /tmp/suite-under-load.XXXXXX)
  cd "$build" || exit 2
  QT_QPA_PLATFORM=offscreen "${pin[@]}" ctest -L collect -LE wm -j4 --timeout 300 --output-on-failure >"$logs/beside.log" 2>&1 &
  beside=$!
  "${pin[@]}" ctest -L wm -j8 --timeout 300 --repeat until-fail:3 --output-on-failure >"$logs/wm.log" 2>&1
  wm=$?
  wait "$beside"
  offscreen=$?
  echo "round $round: wm $([ $wm = 0 ] && echo passed || echo FAILED), longest $(longest "$logs/wm.log") s;" \
    "offscreen collect beside it $([ $offscreen = 0 ] && echo passed || echo FAILED), longest $(longest "$logs/beside.log") s"
  for log in wm beside; do
    grep -E '\*\*\*Failed|\*\*\*Timeout|\*\*\*Exception' "$logs/$log.log" | sed 's/^/  /'
  done
  if [ $wm = 0 ] && [ $offscreen = 0 ]; then
    passed=$((passed + 1))
    rm -rf "$logs"
  else
    echo "  logs in $logs"
  fi
done
echo "passed $passed of $rounds rounds"
[ "$passed" = "$rounds" ]
