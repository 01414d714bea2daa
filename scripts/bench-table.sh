#!/usr/bin/env bash
# bench-table.sh RESULTS -- prints the figures the benchmarks wrote to RESULTS (one line
# each: figure, value, goal, result, tab-separated) as one table, and exits 1 when a goal
# was not met or a figure could not be measured, so that `make bench` fails with it.
set -euo pipefail
results=$1
printf '%-52s %14s  %-10s %s\n' figure value goal result
awk -F'\t' '{ printf "%-52s %14s  %-10s %s\n", $1, $2, $3, $4 }' "$results"
missed=$(awk -F'\t' '$4 == "NOT MET" || $2 == "failed"' "$results" | wc -l)
if [ "$missed" -gt 0 ]; then
  echo "$missed figure(s) missed their goal or could not be measured"
  exit 1
fi
