#!/usr/bin/env bash
# Weighs opening a large file against pdfinfo: the whole-process wall time
# and peak resident memory of bench/page_count_host.c counting the pages of
# big.pdf and big-objstm.pdf, next to `pdfinfo FILE`, each run RUNS times
# side by side; prints the medians and their ratios (ours / pdfinfo).
# Usage: bench/open-vs-pdfinfo.sh BUILD_DIR OUTDIR [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: open-vs-pdfinfo.sh BUILD_DIR OUTDIR [RUNS]}
out=${2:?usage: open-vs-pdfinfo.sh BUILD_DIR OUTDIR [RUNS]}
runs=${3:-7}
host=$build/bench/page_count_host
[ -x "$host" ] || { echo "build the page_count_host target first" >&2; exit 1; }
"$here/make-big-pdf.sh" "$out"

# Prints "seconds cpu-seconds kilobytes" for one run of the command: the
# wall time to the nanosecond clock (time -v rounds to 10 ms), user plus
# system time (steadier than the wall on a loaded machine) and the peak
# resident size from time -v.
measure() {
  local log start end
  log=$(mktemp)
  start=$(date +%s%N)
  /usr/bin/time -v "$@" >/dev/null 2>"$log"
  end=$(date +%s%N)
  awk -F': ' -v ns=$((end - start)) '/User time|System time/ { cpu += $2 }
              /Maximum resident set size/ { kb = $2 }
              END { printf "%.4f %.2f %d\n", ns / 1e9, cpu, kb }' "$log"
  rm -f "$log"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for file in "$out/big.pdf" "$out/big-objstm.pdf"; do
  ours=$("$host" "$file" | awk '/^Pages:/ { print $2 }')
  theirs=$(pdfinfo "$file" 2>/dev/null | awk '/^Pages:/ { print $2 }')
  [ "$ours" = "$theirs" ] || echo "$(basename "$file"): page counts differ: ours $ours, pdfinfo $theirs" >&2
  ours_t=() ours_c=() ours_m=() theirs_t=() theirs_c=() theirs_m=()
  for _ in $(seq "$runs"); do
    read -r t c m < <(measure "$host" "$file"); ours_t+=("$t"); ours_c+=("$c"); ours_m+=("$m")
    read -r t c m < <(measure pdfinfo "$file"); theirs_t+=("$t"); theirs_c+=("$c"); theirs_m+=("$m")
  done
  ot=$(printf '%s\n' "${ours_t[@]}" | median); oc=$(printf '%s\n' "${ours_c[@]}" | median)
  om=$(printf '%s\n' "${ours_m[@]}" | median)
  tt=$(printf '%s\n' "${theirs_t[@]}" | median); tc=$(printf '%s\n' "${theirs_c[@]}" | median)
  tm=$(printf '%s\n' "${theirs_m[@]}" | median)
  awk -v f="$(basename "$file")" -v p="$ours" -v ot="$ot" -v oc="$oc" -v om="$om" \
      -v tt="$tt" -v tc="$tc" -v tm="$tm" 'BEGIN {
    printf "%s (%s pages): time %.4f s vs pdfinfo %.4f s = %.2fx (cpu %.2f s vs %.2f s = %.2fx); " \
           "peak RSS %d KiB vs %d KiB = %.2fx\n", f, p, ot, tt, (tt > 0 ? ot / tt : 0),
           oc, tc, (tc > 0 ? oc / tc : 0), om, tm, (tm > 0 ? om / tm : 0) }'
done
