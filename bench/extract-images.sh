#!/usr/bin/env bash
# Whole-process time and peak memory of image extraction beside
# pdfimages -png, on a 259 KB file of 10 A4 pages, each one flat RGB image
# at 300 dpi (26 MB of samples each, Flate-compressed).
# Usage: bench/extract-images.sh BUILD_DIR OUTDIR
set -euo pipefail
build=$(cd "${1:?usage: extract-images.sh BUILD_DIR OUTDIR}" && pwd)
out=${2:?usage: extract-images.sh BUILD_DIR OUTDIR}
mkdir -p "$out"
tool="$build/bench/text_tool"

[ -f "$out/flat-pages.pdf" ] || /usr/bin/python3 - "$out/flat-pages.pdf" <<'PY'
import sys, zlib
width, height, pages = 2480, 3508, 10
objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>"}
kids = []
for p in range(pages):
    page, content, image = 3 + 3 * p, 4 + 3 * p, 5 + 3 * p
    kids.append(b"%d 0 R" % page)
    data = zlib.compress(bytes([p * 20, 128, 200]) * width * height, 9)
    objects[image] = (b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
                      b"/BitsPerComponent 8 /Filter /FlateDecode /Length %d >>\nstream\n" % (width, height, len(data))
                      + data + b"\nendstream")
    draw = b"q 595.28 0 0 841.89 0 0 cm /Im0 Do Q"
    objects[content] = b"<< /Length %d >>\nstream\n" % len(draw) + draw + b"\nendstream"
    objects[page] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] "
                     b"/Resources << /XObject << /Im0 %d 0 R >> >> /Contents %d 0 R >>" % (image, content))
objects[2] = b"<< /Type /Pages /Kids [" + b" ".join(kids) + b"] /Count %d >>" % pages
out = bytearray(b"%PDF-1.7\n")
offsets = {}
for num in sorted(objects):
    offsets[num] = len(out)
    out += b"%d 0 obj\n" % num + objects[num] + b"\nendobj\n"
xref = len(out)
size = max(objects) + 1
out += b"xref\n0 %d\n0000000000 65535 f \n" % size
out += b"".join(b"%010d 00000 n \n" % offsets[num] for num in range(1, size))
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, xref)
open(sys.argv[1], "wb").write(out)
PY

# Prints "seconds peak-KiB" of one command; its output goes to $out/said.txt.
measure() {
  /usr/bin/time -f "%e %M" -o "$out/time.txt" "$@" >"$out/said.txt" 2>&1 || true
  tail -n 1 "$out/time.txt"  # after a line on a non-zero exit status
}

rm -rf "$out/ours" "$out/theirs"
mkdir -p "$out/theirs"
read -r ours ours_mem < <(measure "$tool" images "$out/flat-pages.pdf" "$out/ours")
said=$(head -n 1 "$out/said.txt")
read -r poppler poppler_mem < <(measure pdfimages -png "$out/flat-pages.pdf" "$out/theirs/x")
listed=$(pdfimages -list "$out/flat-pages.pdf" | tail -n +3 | wc -l)
awk -v s="$said" -v o="$ours" -v om="$ours_mem" -v n="$listed" -v p="$poppler" -v pm="$poppler_mem" \
  'BEGIN {
     printf "flat-pages.pdf: folivant %s, %.2f s %d MiB | pdfimages %d images, %.2f s %d MiB (ratio %.2f)\n",
       s, o, om / 1024, n, p, pm / 1024, o / p
   }'
