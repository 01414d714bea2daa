#!/usr/bin/env bash
# run-tests.sh -- installs what is missing, builds, starts the test services, runs every
# test with the services required (a missing one fails instead of skipping) and stops
# the services again, whatever the outcome.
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

export SERVICES_DIR=${SERVICES_DIR:-/tmp/marlox-test-services-$$}
trap 'scripts/test-services.sh stop' EXIT
env_file=$(scripts/test-services.sh start)
# shellcheck disable=SC1090
source "$env_file"
export MARLOX_REQUIRE_SERVICES=1

# shellcheck disable=SC2086
scripts/with-secrets.sh ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" ${CTEST_ARGS:-}
