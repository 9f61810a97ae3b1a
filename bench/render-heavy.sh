#!/usr/bin/env bash
# Heavy pages rendered by us, by mutool draw and by pdftoppm, side by side in
# one run, one process per page as a host would run it:
#   plot shapes: 300,000 points as plotting programs write them — a marker
#     form drawn at each point (opaque, and translucent), markers along one
#     long line through the points, and a filled and stroked path of its own
#     colour per point (55 MB of content);
#   slow shapes: a 500-edge self-crossing clip under 4,000 page fills, 3-pt
#     text set to clip (about 67,000 glyphs) under 3,000 page fills, one
#     20-pt round-joined stroke of 20,000 segments crossing the page, the
#     same stroke dashed, and an 8,100 x 8,000 grey image (more than 64
#     million pixels) filling it;
#   map shape: a country's outline of 1,000 segments set again as the clip
#     of each of 3,000 small fills, as maps are drawn;
#   Type3 shapes: 3,000 glyphs of ten-point text in a Type3 font whose ten
#     glyphs each draw 2,000 squares, as fonts converted from bitmaps draw
#     their pixels — as one path filled once, and as 2,000 fills;
#   scan shapes: images as large as scans filling the page — a 20,000 x
#     20,000 grey JPEG, a 20,000 x 20,000 stencil mask of text-like strokes
#     and a 30,000 x 30,000 grey Flate image of a few bands (made only when
#     FV_SHAPES asks for them or runs all).
# Each command runs FV_REPS times (the median wall time counts) at each of
# FV_DPIS; a run that fails prints its first line of error, so that a page
# refused for its cost shows as such.
#
# Usage: bench/render-heavy.sh BUILD_DIR
#   BUILD_DIR holds bench/render_page (configure with -DFOLIVANT_BUILD_BENCH=ON).
# Environment:
#   FV_REPS   runs of each command (default 3)
#   FV_DPIS   resolutions (default "72 300")
#   FV_CPUS   CPU list every command is pinned to (default 0,1; empty: not pinned)
#   FV_SHAPES names of the shapes to run (default all)
# Needs mutool, pdftoppm and Debian's python3.
set -euo pipefail
build=$(realpath -- "${1:?usage: render-heavy.sh BUILD_DIR}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$work" <<'PY'
import io, math, os, random, sys, zlib
work = sys.argv[1]
asked = os.environ.get("FV_SHAPES", "").split()

def write_pdf(name, content, resources=b"<< >>", extra=(), box=b"[0 0 612 792]"):
    data = zlib.compress(content, 6)
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox " + box + b" /Resources " + resources + b" /Contents 4 0 R >>",
            b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(data) + data + b"\nendstream"]
    objs += list(extra)
    out, offsets = bytearray(b"%PDF-1.7\n"), []
    for i, o in enumerate(objs):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + o + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    for o in offsets:
        out += b"%010d 00000 n \n" % o
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
    open("%s/%s.pdf" % (work, name), "wb").write(out)

random.seed(1)
n = 300000
pts = [(72 + 468 * random.random(), 72 + 648 * random.random()) for _ in range(n)]
# The marker a plotting library writes: a circle of four curves, filled and stroked.
marker = (b"0 -1.118 m 0.2965 -1.118 0.5809 -1.0002 0.7906 -0.7906 c 1.0002 -0.5809 1.118 -0.2965 1.118 0 c "
          b"1.118 0.2965 1.0002 0.5809 0.7906 0.7906 c 0.5809 1.0002 0.2965 1.118 0 1.118 c -0.2965 1.118 -0.5809 "
          b"1.0002 -0.7906 0.7906 c -1.0002 0.5809 -1.118 0.2965 -1.118 0 c -1.118 -0.2965 -1.0002 -0.5809 -0.7906 "
          b"-0.7906 c -0.5809 -1.0002 -0.2965 -1.118 0 -1.118 c h B")
form = (b"<< /Type /XObject /Subtype /Form /BBox [-1.618 -1.618 1.618 1.618] /Length %d >>\nstream\n" % len(marker)
        + marker + b"\nendstream")
draws = "".join("q 1 0 0 1 %.10f %.10f cm /M0 Do Q\n" % p for p in pts)
write_pdf("scatter", ("0.12 0.47 0.71 rg 0.12 0.47 0.71 RG\n" + draws).encode(), b"<< /XObject << /M0 5 0 R >> >>", [form])
write_pdf("scatter_alpha", ("/A gs 0.12 0.47 0.71 rg 0.12 0.47 0.71 RG\n" + draws).encode(),
          b"<< /XObject << /M0 5 0 R >> /ExtGState << /A << /ca 0.1 /CA 0.1 >> >> >>", [form])
line = sorted(pts)
write_pdf("line_markers", ("0.5 w 0.12 0.47 0.71 RG %.6f %.6f m\n" % line[0] + "".join("%.6f %.6f l\n" % p for p in line[1:])
                           + "S 0.12 0.47 0.71 rg\n" + "".join("q 1 0 0 1 %.10f %.10f cm /M0 Do Q\n" % p for p in line)).encode(),
          b"<< /XObject << /M0 5 0 R >> >>", [form])
points = []
for i, (x, y) in enumerate(pts):
    c = "%.4f %.4f 0" % (random.random(), random.random())
    points.append("%s rg %s RG q 1 0 0 1 0 0 cm\n%.3f %.3f m %.3f %.3f %.3f %.3f %.3f %.3f c %.3f %.3f\n %.3f %.3f %.3f %.3f c B Q\n"
                  % (c, c, x + 0.9, y, x + 0.9, y + 1.2, x - 0.9, y + 1.2, x - 0.9, y, x - 0.9, y - 1.2, x + 0.9, y - 1.2, x + 0.9, y))
write_pdf("filled_points", "".join(points).encode())

def fills(count):
    return "".join("%.3f %.3f %.3f rg 0 0 612 792 re f\n" % ((i % 7) / 7, (i % 11) / 11, (i % 13) / 13) for i in range(count))

edges, step = 500, 249
star = [(306 + 290 * math.cos(2 * math.pi * ((i * step) % edges) / edges),
         396 + 290 * math.sin(2 * math.pi * ((i * step) % edges) / edges)) for i in range(edges)]
write_pdf("crossing_clip", ("%.2f %.2f m " % star[0] + " ".join("%.2f %.2f l" % p for p in star[1:]) + " h W n\n"
                            + fills(4000)).encode())
text = "The quick brown fox jumps over the lazy dog 0123456789 " * 8
write_pdf("text_clip", ("BT /F1 3 Tf 7 Tr\n" + "".join("1 0 0 1 0 %d Tm (%s) Tj\n" % (789 - 3 * i, text[:255]) for i in range(264))
                        + "ET\n" + fills(3000)).encode(),
          b"<< /Font << /F1 5 0 R >> >>", [b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"])
zig = ["%.2f %.2f" % (10 + 592 * i / 20000 + random.uniform(-0.5, 0.5), 20 if i % 2 == 0 else 772) for i in range(20001)]
write_pdf("wide_stroke", ("1 J 1 j 20 w 0 0 1 RG " + zig[0] + " m\n" + "\n".join(p + " l" for p in zig[1:]) + " S\n").encode())
write_pdf("dashed_stroke", ("[30 10] 0 d 1 J 1 j 20 w 0 0 1 RG " + zig[0] + " m\n" + "\n".join(p + " l" for p in zig[1:])
                            + " S\n").encode())
w, h = 8100, 8000
img = zlib.compress(bytes([0x80]) * (w * h), 9)
random.seed(3)
country = []
for i in range(1000):
    a = 2 * math.pi * i / 1000
    r = 250 + 30 * math.sin(7 * a) + 15 * math.sin(23 * a) + random.uniform(-3, 3)
    country.append((306 + r * math.cos(a), 396 + r * math.sin(a)))
clip = "%.1f %.1f m " % country[0] + " ".join("%.1f %.1f l" % p for p in country[1:]) + " h W n\n"
shapes = []
for i in range(3000):
    a, r = random.uniform(0, 2 * math.pi), random.uniform(0, 240)
    shapes.append("q %s%.3f %.3f %.3f rg %.1f %.1f 6 6 re f Q\n" % (clip, (i % 7) / 7, (i % 11) / 11, (i % 13) / 13,
                                                                  306 + r * math.cos(a), 396 + r * math.sin(a)))
write_pdf("map_reclip", "".join(shapes).encode())
write_pdf("large_image", b"q 612 0 0 792 0 0 cm /Im0 Do Q", b"<< /XObject << /Im0 5 0 R >> >>",
          [b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray /BitsPerComponent 8 "
           b"/Filter /FlateDecode /Length %d >>\nstream\n" % (w, h, len(img)) + img + b"\nendstream"])

# A Type3 font of ten glyphs, each 2,000 squares of 20 units picked from a
# 50 x 50 grid of its 1,000-unit em, shown 3,000 times (50 lines of 60).
def type3_page(name, fill_each):
    glyphs = []
    for g in range(10):
        cells = sorted(random.sample(range(2500), 2000))
        squares = ["%d %d 20 20 re%s" % (c % 50 * 20, c // 50 * 20, " f" if fill_each else "") for c in cells]
        body = ("1000 0 0 0 1000 1000 d1\n" + "\n".join(squares) + ("" if fill_each else "\nf")).encode()
        glyphs.append(b"<< /Length %d >>\nstream\n" % len(body) + body + b"\nendstream")
    font = (b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
            b"/CharProcs << " + b" ".join(b"/g%d %d 0 R" % (g, 6 + g) for g in range(10)) + b" >> "
            b"/Encoding << /Type /Encoding /Differences [97 " + b" ".join(b"/g%d" % g for g in range(10)) + b"] >> "
            b"/FirstChar 97 /LastChar 106 /Widths [" + b" ".join([b"1000"] * 10) + b"] >>")
    lines = "".join("1 0 0 1 6 %d Tm (%s) Tj\n" % (770 - 15 * i, "".join(chr(97 + (i * 7 + k) % 10) for k in range(60)))
                    for i in range(50))
    write_pdf(name, ("BT /T3 10 Tf\n" + lines + "ET\n").encode(), b"<< /Font << /T3 5 0 R >> >>", [font] + glyphs)

random.seed(5)
type3_page("type3_squares", False)
type3_page("type3_fills", True)

def page_image(name, entries, data):
    write_pdf(name, b"q 612 0 0 792 0 0 cm /Im0 Do Q", b"<< /XObject << /Im0 5 0 R >> >>",
              [b"<< /Type /XObject /Subtype /Image " + entries + b" /Length %d >>\nstream\n" % len(data) + data
               + b"\nendstream"])

def flate_rows(rows):
    z = zlib.compressobj(6)
    return b"".join(z.compress(r) for r in rows) + z.flush()

if not asked or "jpeg_20k" in asked:
    from PIL import Image
    # Detail at every scale a scan has, smoothed enough to stay a few tens of MB.
    small = Image.blend(Image.effect_noise((2500, 2500), 60), Image.linear_gradient("L").resize((2500, 2500)), 0.5)
    buf = io.BytesIO()
    small.resize((20000, 20000), Image.BICUBIC).save(buf, "JPEG", quality=85)
    page_image("jpeg_20k", b"/Width 20000 /Height 20000 /ColorSpace /DeviceGray /BitsPerComponent 8 "
               b"/Filter /DCTDecode", buf.getvalue())
if not asked or "stencil_20k" in asked:
    side = 20000
    # Lines of "glyphs": runs of ink and space of varying lengths, 40 rows of
    # strokes and 20 of leading.
    ink = bytearray()
    while len(ink) < side // 8 + 64:
        ink += bytes([0xFF] * random.randint(1, 4) + [0x00] * random.randint(1, 3))
    rows = [bytes(ink[(i * 7) % 64:(i * 7) % 64 + side // 8]) if i % 60 < 40 else bytes(side // 8) for i in range(side)]
    page_image("stencil_20k", b"/Width 20000 /Height 20000 /ImageMask true /Filter /FlateDecode", flate_rows(rows))
if not asked or "grey_30k" in asked:
    side = 30000
    bands = [bytes([v]) * side for v in (0x20, 0x60, 0xA0, 0xE0)]
    page_image("grey_30k", b"/Width 30000 /Height 30000 /ColorSpace /DeviceGray /BitsPerComponent 8 "
               b"/Filter /FlateDecode", flate_rows(bands[i * 4 // side] for i in range(side)))
PY

/usr/bin/python3 - "$build" "$work" <<'PY'
import os, statistics, subprocess, sys, time
build, work = sys.argv[1:3]
reps = int(os.environ.get("FV_REPS", "3"))
dpis = os.environ.get("FV_DPIS", "72 300").split()
cpus = os.environ.get("FV_CPUS", "0,1")
pin = ["taskset", "-c", cpus] if cpus else []
shapes = os.environ.get("FV_SHAPES", "scatter scatter_alpha line_markers filled_points crossing_clip text_clip "
                                     "wide_stroke dashed_stroke large_image map_reclip type3_squares type3_fills jpeg_20k "
                                     "stencil_20k grey_30k").split()

def run(argv):
    start = time.perf_counter()
    proc = subprocess.run(pin + argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, timeout=900)
    wall = time.perf_counter() - start
    note = "" if proc.returncode == 0 else (proc.stderr.strip().splitlines() or ["failed"])[-1]
    return wall, note

print("%-14s %4s  %10s  %10s  %10s  %6s  %s" % ("shape", "dpi", "ours s", "mutool s", "pdftoppm s", "ratio", "notes"))
for shape in shapes:
    pdf = "%s/%s.pdf" % (work, shape)
    size = os.path.getsize(pdf)
    for dpi in dpis:
        ours = [run([build + "/bench/render_page", pdf, "1", dpi, work + "/ours.png"]) for _ in range(reps)]
        mu = [run(["mutool", "draw", "-q", "-r", dpi, "-o", work + "/mutool.png", pdf, "1"]) for _ in range(reps)]
        pp = [run(["pdftoppm", "-q", "-r", dpi, "-png", "-singlefile", pdf, work + "/pdftoppm"]) for _ in range(reps)]
        o = statistics.median(r[0] for r in ours)
        m = statistics.median(r[0] for r in mu)
        p = statistics.median(r[0] for r in pp)
        notes = "; ".join(n for n in {ours[0][1], mu[0][1], pp[0][1]} if n and "ICC" not in n)
        print("%-14s %4s  %10.2f  %10.2f  %10.2f  %6.2f  %d bytes %s" % (shape, dpi, o, m, p, o / m, size, notes))
PY
