#!/usr/bin/env bash
# run-tests.sh -- installs what is missing, builds, starts the test services, runs every
# test with the services required (a missing one fails instead of skipping) and stops
# the services again, whatever the outcome. A process of the run that is still there
# after that fails the run.
#   BUILD_DIR   build folder (default: build)
#   CMAKE_ARGS  extra configure arguments, e.g. -DMARLOX_SANITIZE=ON
#   CTEST_ARGS  extra ctest arguments, e.g. -R Sqlite
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc)}

scripts/install-deps.sh --test
# shellcheck disable=SC2086
cmake -S . -B "$BUILD_DIR" -G Ninja ${CMAKE_ARGS:-} > /dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"

# Every process of this run carries the mark, whoever its parent ends up being: after
# the services are stopped, one that still runs was left behind, and fails the run.
export MARLOX_TEST_RUN=$$-$RANDOM$RANDOM
processes_of_this_run() {
  local environ pid
  for environ in /proc/[0-9]*/environ; do
    pid=${environ#/proc/}; pid=${pid%/environ}
    [ "$pid" != $$ ] && [ "$pid" != "$BASHPID" ] || continue
    grep -qzx "MARLOX_TEST_RUN=$MARLOX_TEST_RUN" "$environ" 2>/dev/null && echo "$pid"
  done
  return 0
}
finish() {
  local status=$? left pid waited=0
  scripts/test-services.sh stop || status=1
  # Processes told to end a moment ago may still be on their way out.
  while left=$(processes_of_this_run) && [ -n "$left" ] && ((waited++ < 50)); do sleep 0.1; done
  if [ -n "$left" ]; then
    echo "run-tests: processes of this run still running after it ended:" >&2
    for pid in $left; do
      printf '  %s %s\n' "$pid" "$(tr '\0' ' ' < "/proc/$pid/cmdline" 2>/dev/null)" >&2
      kill -KILL "$pid" 2>/dev/null || true
    done
    status=1
  fi
  exit "$status"
}

export SERVICES_DIR=${SERVICES_DIR:-/tmp/marlox-test-services-$$}
trap finish EXIT
env_file=$(scripts/test-services.sh start)
# shellcheck disable=SC1090
source "$env_file"
export MARLOX_REQUIRE_SERVICES=1

# shellcheck disable=SC2086
scripts/with-secrets.sh ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" ${CTEST_ARGS:-}
