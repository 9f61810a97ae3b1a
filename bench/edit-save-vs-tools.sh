#!/usr/bin/env bash
# Open + complete save of the large benchmark files, side by side with
# `mutool clean in out` and `qpdf in out`: wall time and peak memory (the
# best of three runs each), and our ratios to both tools.
# Usage: bench/edit-save-vs-tools.sh BUILD_DIR [WORK_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: edit-save-vs-tools.sh BUILD_DIR [WORK_DIR]}
work=${2:-$(mktemp -d)}
"$here/make-big-pdf.sh" "$work"
ours="$build/bench/edit_save"

# Prints "seconds kilobytes" of the best of three runs of the command.
measure() {
  local best_t="" best_m=""
  for _ in 1 2 3; do
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>&1 || true
    read -r t m <"$work/time"
    if [ -z "$best_t" ] || awk "BEGIN{exit !($t < $best_t)}"; then best_t=$t; fi
    if [ -z "$best_m" ] || [ "$m" -lt "$best_m" ]; then best_m=$m; fi
  done
  echo "$best_t $best_m"
}

printf "%-16s %-8s %9s %10s\n" file tool seconds peak_KiB
for file in big.pdf big-objstm.pdf; do
  in="$work/$file"
  read -r ot om < <(measure "$ours" "$in" "$work/out-ours.pdf")
  read -r mt mm < <(measure mutool clean "$in" "$work/out-mutool.pdf")
  read -r qt qm < <(measure qpdf "$in" "$work/out-qpdf.pdf")
  printf "%-16s %-8s %9s %10s\n" "$file" folivant "$ot" "$om" "$file" mutool "$mt" "$mm" "$file" qpdf "$qt" "$qm"
  awk -v ot="$ot" -v om="$om" -v mt="$mt" -v mm="$mm" -v qt="$qt" -v qm="$qm" -v f="$file" 'BEGIN {
    printf "%-16s time %.2fx mutool, %.2fx qpdf; memory %.2fx mutool, %.2fx qpdf\n",
           f, ot / mt, ot / qt, om / mm, om / qm }'
done
