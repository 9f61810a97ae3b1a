#!/usr/bin/env bash
# Whole-process time and peak memory of text extraction and of search beside
# pdftotext and mutool draw -F txt, on: a text-heavy document of 2,000 pages
# made by the builder; big.pdf (bench/make-big-pdf.sh) and its first 300
# pages; 300 pages of a real text document, the file FV_TEXT_PDF names
# (by default the TeX manual of libtasn1-doc, when installed) repeated;
# 15 pages sharing one content stream of 4,194,000 characters and 300 pages
# each drawing one form of about 483 KB (bench/make-text-pdfs.py).
# Search looks for NEEDLE (default "Hello"), ignoring case.
# Usage: bench/compare-extraction.sh BUILD_DIR OUTDIR [NEEDLE]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: compare-extraction.sh BUILD_DIR OUTDIR [NEEDLE]}" && pwd)
out=${2:?usage: compare-extraction.sh BUILD_DIR OUTDIR [NEEDLE]}
needle=${3:-Hello}
mkdir -p "$out"
tool="$build/bench/text_tool"
font=/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf

[ -f "$out/book.pdf" ] || "$tool" book "$out/book.pdf" "$font" 2000
"$here/make-big-pdf.sh" "$out"
[ -f "$out/report300.pdf" ] || qpdf --no-warn --empty --pages "$out/big.pdf" 1-300 -- "$out/report300.pdf" || [ $? -eq 3 ]
[ -f "$out/shared.pdf" ] && [ -f "$out/underlay.pdf" ] || /usr/bin/python3 "$here/make-text-pdfs.py" "$out"
files=(book.pdf big.pdf report300.pdf)
text_pdf=${FV_TEXT_PDF:-/usr/share/doc/libtasn1-doc/libtasn1.pdf}
if [ -f "$text_pdf" ]; then
  if [ ! -f "$out/text300.pdf" ]; then
    n=$(qpdf --show-npages "$text_pdf")
    copies=()
    for _ in $(seq $(( (300 + n - 1) / n ))); do copies+=("$text_pdf"); done
    qpdf --no-warn --empty --pages "${copies[@]}" -- "$out/text-copies.pdf" || [ $? -eq 3 ]
    qpdf --no-warn --empty --pages "$out/text-copies.pdf" 1-300 -- "$out/text300.pdf" || [ $? -eq 3 ]
    rm -f "$out/text-copies.pdf"
  fi
  files+=(text300.pdf)
fi
files+=(shared.pdf underlay.pdf)

# Prints "seconds peak-KiB" of one command, its output discarded. The
# checkers exit non-zero on damaged files and are timed all the same.
measure() {
  /usr/bin/time -f "%e %M" -o "$out/time.txt" "$@" >/dev/null 2>&1 || true
  tail -n 1 "$out/time.txt"  # after a line on a non-zero exit status
}

for file in "${files[@]}"; do
  read -r ours ours_mem < <(measure "$tool" extract "$out/$file")
  read -r found found_mem < <(measure "$tool" find "$out/$file" "$needle")
  read -r poppler poppler_mem < <(measure pdftotext -q "$out/$file" -)
  read -r mupdf mupdf_mem < <(measure mutool draw -q -F txt -o /dev/null "$out/$file")
  awk -v f="$file" -v o="$ours" -v om="$ours_mem" -v s="$found" -v sm="$found_mem" \
      -v p="$poppler" -v pm="$poppler_mem" -v m="$mupdf" -v mm="$mupdf_mem" \
    'BEGIN {
       printf "%s: extraction %.2f s %d MiB | search %.2f s %d MiB (%.2f of extraction) | pdftotext %.2f s %d MiB (extraction %.2f of it) | mutool %.2f s %d MiB (extraction %.2f of it)\n",
         f, o, om / 1024, s, sm / 1024, s / o, p, pm / 1024, o / p, m, mm / 1024, o / m
     }'
done
