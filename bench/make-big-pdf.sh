#!/usr/bin/env bash
# Makes the large test files of the reading, saving and extraction benchmarks
# from the real-file corpus: every file qpdf opens cleanly and unencrypted,
# merged into one, then eight copies of that (about 11,000 pages), and the
# same again with object streams.
# Usage: bench/make-big-pdf.sh OUTDIR  ->  OUTDIR/big.pdf, OUTDIR/big-objstm.pdf
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
corpus=${FV_CORPUS:-$here/../shared/corpus}/qpdf
out=${1:?usage: make-big-pdf.sh OUTDIR}
mkdir -p "$out"
[ -f "$out/big.pdf" ] && [ -f "$out/big-objstm.pdf" ] && exit 0

files=()
while IFS=$'\t' read -r file _bytes pages check enc; do
  if [ "$pages" != "-1" ] && [ "$pages" != "0" ] && [ "$check" = "0" ] && [ "$enc" = "plain" ]; then
    files+=("$corpus/$file")
  fi
done < <(tail -n +2 "$corpus/manifest.tsv")

qpdf --no-warn --empty --pages "${files[@]}" -- "$out/merged.pdf" || [ $? -eq 3 ]
qpdf --no-warn --empty --pages "$out/merged.pdf" "$out/merged.pdf" "$out/merged.pdf" "$out/merged.pdf" \
  "$out/merged.pdf" "$out/merged.pdf" "$out/merged.pdf" "$out/merged.pdf" -- "$out/big.pdf" || [ $? -eq 3 ]
qpdf --no-warn --object-streams=generate "$out/big.pdf" "$out/big-objstm.pdf" || [ $? -eq 3 ]
rm -f "$out/merged.pdf"
