#!/usr/bin/env bash
# Whole-process rendering at 150 dpi against mutool draw and pdftoppm, one
# process per page as a host would run it (heavy pages: render-heavy.sh), in one report:
#   (a) the first 20 pages of a real multi-page document, by default the
#       largest corpus file of at least 20 pages (FV_RENDER_DOC names another);
#   (b) the first page of every corpus file that all three render;
#   (c) a generated page of many thousands of paths.
# Each command runs FV_REPS times; its median wall time and median CPU time
# (user + system, which waiting for a busy machine does not inflate) count.
# For each set: the sums, our ratio to each tool, the largest peak memory
# and the bytes of PNG written. With FV_INSTRUCTIONS=1 the instructions of
# every process of (a) are also counted under callgrind, which gives the
# same figures however busy the machine is.
#
# Usage: bench/render-ratio.sh BUILD_DIR [PATHS]
#   BUILD_DIR holds bench/render_page (configure with -DFOLIVANT_BUILD_BENCH=ON).
# Environment:
#   FV_RENDER_DOC    the document of (a)
#   FV_REPS          runs of each command, the median counts (default 3)
#   FV_CPUS          CPU list every command is pinned to with taskset (default
#                    0,1; empty: not pinned)
#   FV_INSTRUCTIONS  1: count instructions of (a) with valgrind's callgrind
#   FV_CORPUS        the corpus folder (default ../shared/corpus)
# Needs mutool, pdftoppm and Debian's python3 (and valgrind for FV_INSTRUCTIONS).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -- "${1:?usage: render-ratio.sh BUILD_DIR [PATHS]}")
paths=${2:-20000}
corpus=${FV_CORPUS:-$here/../shared/corpus}/qpdf
doc=${FV_RENDER_DOC:-}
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

FV_PATHS=$paths /usr/bin/python3 - "$build" "$work" "$doc" "$corpus" <<'PY'
import glob, os, re, statistics, subprocess, sys, threading, time

build, work, doc, corpus = sys.argv[1:5]
reps = int(os.environ.get("FV_REPS", "3"))
cpus = os.environ.get("FV_CPUS", "0,1")
pin = ["taskset", "-c", cpus] if cpus else []
count_instructions = os.environ.get("FV_INSTRUCTIONS") == "1"
tools = ("ours", "mutool", "pdftoppm")


def commands(pdf, page):
    p = str(page)
    return {
        "ours": ([build + "/bench/render_page", pdf, p, "150", work + "/ours.png"], work + "/ours.png"),
        "mutool": (["mutool", "draw", "-q", "-r", "150", "-o", work + "/mutool.png", pdf, p], work + "/mutool.png"),
        "pdftoppm": (["pdftoppm", "-r", "150", "-png", "-f", p, "-l", p, "-singlefile", pdf, work + "/poppler"],
                     work + "/poppler.png"),
    }


def run_once(argv, limit):
    """(wall s, cpu s, peak kB) of one run, or None when it fails or passes the limit."""
    start = time.perf_counter()
    proc = subprocess.Popen(pin + argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    timer = threading.Timer(limit, proc.kill)
    timer.start()
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    timer.cancel()
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        return None
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def measure(argv, png):
    """Median wall and CPU times, peak memory and PNG size; None on failure.
    Some corpus files make a tool run without end: a minute stops it."""
    runs = []
    for _ in range(reps):
        if os.path.exists(png):
            os.remove(png)
        one = run_once(argv, 60)
        if one is None or not os.path.exists(png):
            return None
        runs.append(one)
    return (statistics.median(r[0] for r in runs), statistics.median(r[1] for r in runs),
            max(r[2] for r in runs), os.path.getsize(png))


def instructions(argv):
    out = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + argv,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, timeout=3600)
    found = re.search(r"Collected : (\d+)", out.stderr)
    return int(found.group(1)) if found and out.returncode == 0 else None


def page_count(pdf):
    try:
        out = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, timeout=60)
    except subprocess.TimeoutExpired:
        return 0
    found = re.search(r"^Pages:\s+(\d+)", out.stdout, re.M)
    return int(found.group(1)) if found else 0


def measure_set(pages, with_instructions=False):
    """Per tool the figures of every page that all three render."""
    rows = []
    for pdf, page in pages:
        cmds = commands(pdf, page)
        row = {}
        for tool in tools:
            row[tool] = measure(*cmds[tool])
            if row[tool] is None:
                break
        else:
            if with_instructions:
                for tool in tools:
                    row[tool] += (instructions(cmds[tool][0]),)
            rows.append(row)
    return rows


def report(title, rows):
    if not rows:
        print(title + ": nothing rendered by all three\n")
        return
    print("%s (%d pages, 150 dpi, median of %d runs%s)" % (title, len(rows), reps,
                                                           ", pinned to CPUs " + cpus if cpus else ""))
    sums = {}
    for tool in tools:
        wall = sum(r[tool][0] for r in rows)
        cpu = sum(r[tool][1] for r in rows)
        peak = max(r[tool][2] for r in rows)
        size = sum(r[tool][3] for r in rows)
        counted = [r[tool][4] for r in rows] if len(rows[0][tool]) > 4 else []
        ins = sum(counted) if counted and None not in counted else None
        sums[tool] = (wall, cpu, ins)
        line = "  %-9s wall %7.2f s  cpu %7.2f s  peak %7d kB  png %9d bytes" % (tool, wall, cpu, peak, size)
        if ins is not None:
            line += "  %6.0f M instructions" % (ins / 1e6)
        print(line)
    for other in tools[1:]:
        o, t = sums["ours"], sums[other]
        line = "  ratio to %-9s wall %.2f  cpu %.2f" % (other, o[0] / t[0], o[1] / t[1])
        if o[2] is not None and t[2] is not None:
            line += "  instructions %.2f" % (o[2] / t[2])
        print(line)
    print()


if not doc:
    # The largest corpus file of at least 20 pages: the most content to draw.
    candidates = sorted(glob.glob(corpus + "/*.pdf"), key=os.path.getsize, reverse=True)
    doc = next((pdf for pdf in candidates if page_count(pdf) >= 20), "")
document = []
if doc and os.path.exists(doc):
    document = [(doc, p) for p in range(1, min(20, page_count(doc)) + 1)]
first_pages = [(pdf, 1) for pdf in sorted(glob.glob(corpus + "/*.pdf"))]
report("(a) %s, first pages" % os.path.basename(doc), measure_set(document, count_instructions))
report("(b) Corpus first pages", measure_set(first_pages))
report("(c) Generated page of %s paths" % os.environ["FV_PATHS"], measure_set([(work + "/vector.pdf", 1)]))
PY
