#!/usr/bin/env bash
# Whole-process time and peak memory of text extraction beside pdftotext
# and mutool draw -F txt, on a text-heavy document of 2,000 pages made by
# the builder and on big.pdf (bench/make-big-pdf.sh).
# Usage: bench/compare-extraction.sh BUILD_DIR OUTDIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: compare-extraction.sh BUILD_DIR OUTDIR}" && pwd)
out=${2:?usage: compare-extraction.sh BUILD_DIR OUTDIR}
mkdir -p "$out"
tool="$build/bench/text_tool"
font=/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf

[ -f "$out/book.pdf" ] || "$tool" book "$out/book.pdf" "$font" 2000
"$here/make-big-pdf.sh" "$out"

# Prints "seconds peak-KiB" of one command, its output discarded. The
# checkers exit non-zero on damaged files and are timed all the same.
measure() {
  /usr/bin/time -f "%e %M" -o "$out/time.txt" "$@" >/dev/null 2>&1 || true
  tail -n 1 "$out/time.txt"  # after a line on a non-zero exit status
}

for file in book.pdf big.pdf; do
  read -r ours ours_mem < <(measure "$tool" extract "$out/$file")
  read -r poppler poppler_mem < <(measure pdftotext -q "$out/$file" -)
  read -r mupdf mupdf_mem < <(measure mutool draw -q -F txt -o /dev/null "$out/$file")
  awk -v f="$file" -v o="$ours" -v om="$ours_mem" -v p="$poppler" -v pm="$poppler_mem" -v m="$mupdf" -v mm="$mupdf_mem" \
    'BEGIN {
       printf "%s: folivant %.2f s %d MiB | pdftotext %.2f s %d MiB (ratio %.2f) | mutool %.2f s %d MiB (ratio %.2f)\n",
         f, o, om / 1024, p, pm / 1024, o / p, m, mm / 1024, o / m
     }'
done
