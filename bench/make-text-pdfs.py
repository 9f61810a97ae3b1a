#!/usr/bin/python3
"""Makes the documents of the extraction benchmark whose weight is content
that pages share (bench/compare-extraction.sh):

  shared.pdf    15 pages sharing one content stream that shows 4,194,000
                characters, compressed to a few KB;
  underlay.pdf  300 pages, each drawing one form of about 483 KB under its
                own line of text (a letterhead or map placed under every
                page, as underlay options of document tools write it).

Usage: bench/make-text-pdfs.py OUTDIR
"""
import sys
import zlib


def write_pdf(path, objects):
    """objects: {number: bytes of the object's body}; 1 is the catalog."""
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for num in sorted(objects):
        offsets[num] = len(out)
        out += b"%d 0 obj\n" % num + objects[num] + b"\nendobj\n"
    size = max(objects) + 1
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for num in range(1, size):
        out += b"%010d 00000 n \n" % offsets[num] if num in offsets else b"0000000000 65535 f \n"
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, xref)
    with open(path, "wb") as f:
        f.write(out)


def stream(entries, data, compress=True):
    if compress:
        data = zlib.compress(data, 9)
        entries += b" /Filter /FlateDecode"
    return b"<< " + entries + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


FONT = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"


def pages_tree(kids):
    return b"<< /Type /Pages /Kids [" + b" ".join(b"%d 0 R" % k for k in kids) + b"] /Count %d >>" % len(kids)


def shared(path):
    # 41,940 lines of 100 characters in a tiny size, filling the page from
    # the top; no "Hello" among them.
    lines = []
    for i in range(41940):
        words = ("line %02d of the shared content, " % (i % 70)) * 4
        lines.append(b"(" + words[:100].encode() + b") Tj T*")
    content = b"BT /F1 0.02 Tf 0.02 TL 20 840 Td\n" + b"\n".join(lines) + b"\nET"
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>", 3: FONT, 4: stream(b"", content)}
    kids = []
    for p in range(15):
        num = 10 + p
        objects[num] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] "
                        b"/Resources << /Font << /F1 3 0 R >> >> /Contents 4 0 R >>")
        kids.append(num)
    objects[2] = pages_tree(kids)
    write_pdf(path, objects)


def underlay(path):
    # The form: a street map of paths and a few labels, about 483 KB.
    parts = [b"q 0.8 g 0.3 w"]
    size = 0
    i = 0
    while size < 483000:
        x, y = (i * 37) % 595, (i * 53) % 842
        part = b"%d %d m %d %d l %d %d l S" % (x, y, (x + 40) % 595, (y + 25) % 842, (x + 13) % 595, (y + 61) % 842)
        if i % 200 == 0:
            part += b" BT /F1 6 Tf %d %d Td (Street %d) Tj ET" % (x, y, i // 200)
        parts.append(part)
        size += len(part) + 1
        i += 1
    parts.append(b"Q")
    form = b"\n".join(parts)
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        3: FONT,
        4: stream(b"/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >>",
                  form),
    }
    kids = []
    for p in range(300):
        page, content = 10 + 2 * p, 11 + 2 * p
        text = b"q /Fx1 Do Q BT /F1 12 Tf 72 780 Td (Report page %d of 300) Tj ET" % (p + 1)
        objects[content] = stream(b"", text, compress=False)
        objects[page] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] "
                         b"/Resources << /Font << /F1 3 0 R >> /XObject << /Fx1 4 0 R >> >> /Contents %d 0 R >>"
                         % content)
        kids.append(page)
    objects[2] = pages_tree(kids)
    write_pdf(path, objects)


def main():
    out = sys.argv[1]
    shared(out + "/shared.pdf")
    underlay(out + "/underlay.pdf")


if __name__ == "__main__":
    main()
