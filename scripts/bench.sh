#!/usr/bin/env bash
# bench.sh -- installs what is missing, builds the benchmarks (Release), starts the test
# services, runs every benchmark with them and prints one table: each figure, its goal
# and whether it is met. Exits non-zero when a benchmark failed or a goal was not met.
# The services are stopped again whatever the outcome.
#   BUILD_DIR          build folder (default: build-bench)
#   MARLOX_BENCH_DATA  where generated tables and dumps are kept (default: a temporary folder)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-bench}
JOBS=${JOBS:-$(nproc)}

scripts/install-deps.sh --test
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMARLOX_BENCH=ON -DMARLOX_TESTS=OFF > /dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"

export SERVICES_DIR=${SERVICES_DIR:-/tmp/marlox-bench-services-$$}
results=$(mktemp)
data_owned=
if [ -z "${MARLOX_BENCH_DATA:-}" ]; then
  MARLOX_BENCH_DATA=$(mktemp -d); data_owned=1
fi
export MARLOX_BENCH_DATA MARLOX_BENCH_RESULTS=$results
trap 'scripts/test-services.sh stop; rm -f "$results"; [ -z "$data_owned" ] || rm -rf "$MARLOX_BENCH_DATA"' EXIT
env_file=$(scripts/test-services.sh start)
# shellcheck disable=SC1090
source "$env_file"

# Every benchmark runs, also after one fails; the table says which did.
status=0
for b in "$BUILD_DIR"/bench/bench_*; do
  [ -f "$b" ] && [ -x "$b" ] || continue
  echo "== ${b##*/}"
  "$b" || { echo "(${b##*/} failed)"; status=1; }
done

echo
scripts/bench-table.sh "$results" || status=1
exit $status
