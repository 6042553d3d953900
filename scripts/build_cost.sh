#!/usr/bin/env bash
# Prints what the last build cost per target, from Ninja's log: compile seconds (the sum
# of each step's own time, close to CPU time), translation units, and the slowest unit.
#
#   bash scripts/build_cost.sh [BUILD_DIR]      (default: build-test, where scripts/test.sh builds)
#
# For a clean figure, build from nothing first: rm -rf build-test && bash scripts/test.sh
set -euo pipefail
dir="${1:-build-test}"
log="$dir/.ninja_log"
[ -f "$log" ] || { echo "no $log: build first" >&2; exit 2; }

# A step's output names its target: .../CMakeFiles/<target>.dir/...; links and other
# steps are counted under "(link and other)".
awk -F'\t' '
  NR == 1 { next }
  {
    # Ninja appends a line per run; the last one for an output is the one that counts.
    ms[$4] = $2 - $1
  }
  END {
    for (out in ms) {
      target = "(link and other)"
      if (match(out, /CMakeFiles\/[^\/]+\.dir\//)) {
        target = substr(out, RSTART + 11, RLENGTH - 16)
      }
      if (out ~ /cmake_pch/) target = target " [pch]"
      sum[target] += ms[out]; n[target]++
      if (ms[out] > worst[target]) { worst[target] = ms[out]; worstOut[target] = out }
      total += ms[out]; units++
    }
    printf "%-34s %9s %6s %9s  %s\n", "target", "seconds", "steps", "slowest", "slowest step"
    for (t in sum) {
      w = worstOut[t]; sub(/.*\//, "", w)
      printf "%-34s %9.1f %6d %9.1f  %s\n", t, sum[t] / 1000, n[t], worst[t] / 1000, w | "sort -k2 -n -r"
    }
    close("sort -k2 -n -r")
    printf "%-34s %9.1f %6d\n", "total", total / 1000, units
  }' "$log"
