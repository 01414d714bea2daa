#!/usr/bin/env bash
# Runs scripts/bench-table.sh on small tables of figures and checks its verdict: `make
# bench` must fail when any goal is missed or a figure could not be measured, and pass
# when every goal is met, figures kept for reference included.
set -uo pipefail
SCRIPT=$(cd "$(dirname "$0")/../.." && pwd)/scripts/bench-table.sh
WORK=$(mktemp -d); trap 'rm -rf "$WORK"' EXIT
failures=0
tab=$'\t'

# case name, expected exit status, then the lines of the results file
check() {
  local name=$1 expected=$2; shift 2
  printf '%s\n' "$@" > "$WORK/results"
  "$SCRIPT" "$WORK/results" > "$WORK/out" 2>&1
  local status=$?
  if [ "$status" -ne "$expected" ]; then
    echo "FAIL: $name: exit $status, expected $expected" >&2
    cat "$WORK/out" >&2
    failures=$((failures + 1))
  fi
  # Every figure is printed, whatever the verdict.
  local figure
  for line in "$@"; do
    figure=${line%%"$tab"*}
    grep -qF "$figure" "$WORK/out" || { echo "FAIL: $name: '$figure' not printed" >&2; failures=$((failures + 1)); }
  done
}

met="SQL tokens${tab}151.00 MB/s${tab}>= 150${tab}met"
reference="read: time / psql${tab}1.20 x${tab}-${tab}for reference"
missed="SQL statement split${tab}69.00 MB/s${tab}>= 150${tab}NOT MET"
failed="MariaDB read${tab}failed${tab}-${tab}Tovarin driver failed"

check "every goal met" 0 "$met" "$reference"
check "one goal missed among met ones" 1 "$met" "$missed" "$reference"
check "a figure that could not be measured" 1 "$met" "$failed"
check "a goal missed at the very end" 1 "$reference" "$missed"

[ "$failures" -eq 0 ] || exit 1
echo "bench table verdicts: all cases pass"
