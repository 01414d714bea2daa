#!/usr/bin/env bash
# memcheck.sh -- runs the tests of the code that turns values into text and back (the
# model, the local store and the SQLite driver) and of the readers of restore files
# under valgrind's memcheck, with the test services. AddressSanitizer does not see a
# read of uninitialised bytes inside a buffer; memcheck does. Fails on the first report,
# and on memory that a test program left definitely lost when it ended.
#   BUILD_DIR   build folder (default: build)
#   JOBS        parallel compile jobs (default: the number of cores)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc)}

scripts/install-deps.sh --test
cmake -S . -B "$BUILD_DIR" -G Ninja > /dev/null
cmake --build "$BUILD_DIR" -j "$JOBS" --target test_model test_store test_drivers

export SERVICES_DIR=${SERVICES_DIR:-/tmp/marlox-memcheck-services-$$}
trap 'scripts/test-services.sh stop' EXIT
# shellcheck disable=SC1090
source "$(scripts/test-services.sh start)"
export MARLOX_REQUIRE_SERVICES=1
# The regular-expression JIT reads whole words past a pattern's end by design.
export QT_ENABLE_REGEXP_JIT=0

# A definite leak counts as an error; memory still reachable at the end (Qt's and the
# client libraries' singletons) and what only an interior pointer reaches do not.
memcheck() {
  scripts/with-secrets.sh valgrind --quiet --error-exitcode=99 --track-origins=yes \
    --leak-check=full --show-leak-kinds=definite --errors-for-leak-kinds=definite \
    --suppressions=tests/valgrind.supp "$@"
}
memcheck "$BUILD_DIR/tests/test_model"
# A test that holds the window's calls to a time limit measures valgrind's slowdown, not
# the program; it runs in the regular test run.
memcheck "$BUILD_DIR/tests/test_store" --gtest_filter='-WorkspaceTest.AFileLockedByAnotherProgramHoldsUpNoCallAndLosesNoWrite'
# Every case of the SQLite driver, wherever SQLite stands in its name.
memcheck "$BUILD_DIR/tests/test_drivers" --gtest_filter='*SQLite*'
# The readers of restore files, which follow a file's bytes as the client and the server
# will read them.
cmake --build "$BUILD_DIR" -j "$JOBS" --target test_backup
memcheck "$BUILD_DIR/tests/test_backup" \
  --gtest_filter='MySQLRestoreScope*:MariaDBClientScript*:PsqlRestoreFilter*:PostgresRestoreScope.Finds*:PostgresRestoreScope.TheRefusal*'
