#!/usr/bin/env bash
# Redacts a band on every page of the large benchmark file and of a cut of
# its first 1,000 pages (made by qpdf, as the large file is), saves each,
# and reports the time per page of both (bench/redact_bench.cpp).
# Usage: bench/redact-every-page.sh BUILD_DIR [WORK_DIR] [benchmark args...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: redact-every-page.sh BUILD_DIR [WORK_DIR] [benchmark args...]}
work=${2:-$(mktemp -d)}
shift $(( $# >= 2 ? 2 : 1 ))
"$here/make-big-pdf.sh" "$work"
cut="$work/big-first-1000.pdf"
[ -f "$cut" ] || qpdf --no-warn --empty --pages "$work/big.pdf" 1-1000 -- "$cut" || [ $? -eq 3 ]
FV_BIG_PDF="$work/big.pdf" FV_CUT_PDF="$cut" "$build/bench/redact_bench" "$@"
