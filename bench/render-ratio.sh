#!/usr/bin/env bash
# Whole-process rendering time at 150 dpi compared with mutool draw and
# pdftoppm on the same pages: a generated page of many thousands of paths,
# and the first page of every corpus file that all three render. Prints the
# summed wall times, our ratio to each, and the largest peak memory of each.
# Usage: bench/render-ratio.sh BUILD_DIR [PATHS]
#   BUILD_DIR holds bench/render_page (configure with -DFOLIVANT_BUILD_BENCH=ON).
# Needs mutool, pdftoppm and GNU time (/usr/bin/time, Debian package time).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -- "${1:?usage: render-ratio.sh BUILD_DIR [PATHS]}")
paths=${2:-20000}
corpus=${FV_CORPUS:-$here/../shared/corpus}/qpdf
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$work/vector.pdf" "$paths" <<'PY'
import random, sys, zlib
random.seed(7)
ops = []
for i in range(int(sys.argv[2])):
    c = "%.3f %.3f %.3f" % (random.random(), random.random(), random.random())
    x, y = random.uniform(0, 612), random.uniform(0, 792)
    k = i % 5
    if k == 0:
        ops.append("%s rg %.2f %.2f %.2f %.2f re f" % (c, x, y, random.uniform(2, 40), random.uniform(2, 40)))
    elif k == 1:
        ops.append("%s RG 1.5 w %.2f %.2f m %.2f %.2f l %.2f %.2f l S" % (c, x, y, x + random.uniform(-50, 50),
                   y + random.uniform(-50, 50), x + random.uniform(-50, 50), y + random.uniform(-50, 50)))
    elif k == 2:
        ops.append("%s rg %.2f %.2f m %.2f %.2f %.2f %.2f %.2f %.2f c %.2f %.2f l h f" % (c, x, y, x + 20, y + 30, x + 40,
                   y - 10, x + 50, y + 15, x + 10, y + 40))
    elif k == 3:
        ops.append("q 1 0 0 1 %.2f %.2f cm %s rg 0 0 m 10 0 10 10 0 10 c -10 10 -10 0 0 0 c f Q" % (x, y, c))
    else:
        ops.append("%s RG 1 w [3 2] 0 d %.2f %.2f %.2f %.2f re S [] 0 d" % (c, x, y, random.uniform(5, 60), random.uniform(5, 60)))
data = zlib.compress("\n".join(ops).encode())
objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> /Contents 4 0 R >>",
        b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(data) + data + b"\nendstream"]
out, offsets = bytearray(b"%PDF-1.7\n"), []
for i, o in enumerate(objs):
    offsets.append(len(out))
    out += b"%d 0 obj\n" % (i + 1) + o + b"\nendobj\n"
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
for o in offsets:
    out += b"%010d 00000 n \n" % o
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
open(sys.argv[1], "wb").write(out)
PY

# Runs one command; appends "seconds kilobytes" to the named file, or
# fails when the command fails or runs longer than a minute (some corpus
# files make pdftoppm run without end).
measure() {
  local into=$1
  shift
  /usr/bin/time -f "%e %M" -o "$work/one" timeout 60 "$@" >/dev/null 2>&1 || return 1
  cat "$work/one" >>"$into"
}

run_all() {
  local pdf=$1 tag=$2
  measure "$work/ours.$tag" "$build/bench/render_page" "$pdf" 1 150 "$work/ours.png" &&
    measure "$work/mutool.$tag" mutool draw -q -r 150 -o "$work/mutool.png" "$pdf" 1 &&
    measure "$work/poppler.$tag" pdftoppm -r 150 -png -f 1 -l 1 -singlefile "$pdf" "$work/poppler"
}

report() {
  local tag=$1 title=$2
  [ -s "$work/ours.$tag" ] || return 0
  local n
  n=$(wc -l <"$work/ours.$tag")
  local times=()
  for tool in ours mutool poppler; do
    times+=("$(awk '{t += $1} END {printf "%.2f", t}' "$work/$tool.$tag")")
  done
  echo "$title ($n pages, 150 dpi)"
  for i in 0 1 2; do
    local tool=(ours mutool poppler)
    printf '  %-8s %8s s  peak %7s kB\n' "${tool[$i]}" "${times[$i]}" "$(awk 'm < $2 {m = $2} END {print m}' "$work/${tool[$i]}.$tag")"
  done
  awk -v o="${times[0]}" -v m="${times[1]}" -v p="${times[2]}" \
    'BEGIN {printf "  ratio to mutool %.2f, to pdftoppm %.2f\n", o / m, o / p}'
}

run_all "$work/vector.pdf" vector
# A page counts only when all three render it; a partial line is removed.
if [ -d "$corpus" ]; then
  for pdf in "$corpus"/*.pdf; do
    for tool in ours mutool poppler; do cp -f "$work/$tool.corpus" "$work/$tool.keep" 2>/dev/null || : >"$work/$tool.keep"; done
    if ! run_all "$pdf" corpus; then
      for tool in ours mutool poppler; do cp -f "$work/$tool.keep" "$work/$tool.corpus"; done
    fi
  done
fi
report vector "Generated page of $paths paths"
report corpus "Corpus first pages"
