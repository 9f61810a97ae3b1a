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

# Prints "seconds kilobytes" for one run of the command.
measure() {
  local log
  log=$(mktemp)
  /usr/bin/time -v "$@" >/dev/null 2>"$log"
  awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i] }
              /Maximum resident set size/ { kb = $2 }
              END { printf "%.3f %d\n", s, kb }' "$log"
  rm -f "$log"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for file in "$out/big.pdf" "$out/big-objstm.pdf"; do
  ours=$("$host" "$file" | awk '/^Pages:/ { print $2 }')
  theirs=$(pdfinfo "$file" 2>/dev/null | awk '/^Pages:/ { print $2 }')
  [ "$ours" = "$theirs" ] || echo "$(basename "$file"): page counts differ: ours $ours, pdfinfo $theirs" >&2
  ours_t=() ours_m=() theirs_t=() theirs_m=()
  for _ in $(seq "$runs"); do
    read -r t m < <(measure "$host" "$file"); ours_t+=("$t"); ours_m+=("$m")
    read -r t m < <(measure pdfinfo "$file"); theirs_t+=("$t"); theirs_m+=("$m")
  done
  ot=$(printf '%s\n' "${ours_t[@]}" | median); om=$(printf '%s\n' "${ours_m[@]}" | median)
  tt=$(printf '%s\n' "${theirs_t[@]}" | median); tm=$(printf '%s\n' "${theirs_m[@]}" | median)
  awk -v f="$(basename "$file")" -v p="$ours" -v ot="$ot" -v om="$om" -v tt="$tt" -v tm="$tm" 'BEGIN {
    printf "%s (%s pages): time %.3f s vs pdfinfo %.3f s = %.2fx; peak RSS %d KiB vs %d KiB = %.2fx\n",
           f, p, ot, tt, (tt > 0 ? ot / tt : 0), om, tm, (tm > 0 ? om / tm : 0) }'
done
