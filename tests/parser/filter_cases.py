"""Writes filter test cases whose expected output comes from an independent
source: the data before an independent encoder (zlib, base64, binascii,
libtiff and libpng through PIL) encoded it, or what qpdf decodes.

Each line: label|filters|params|encoded hex|decoded hex, with filters
separated by commas and params given in PDF syntax ("null" for none),
separated by semicolons.
"""
import base64
import binascii
import io
import random
import struct
import sys
import zlib

import pikepdf
from PIL import Image

rng = random.Random(20240611)
lines = []


def case(label, filters, params, encoded, decoded):
    lines.append("|".join([label, ",".join(filters), ";".join(params), encoded.hex(), decoded.hex()]))


def text_data(n):
    words = [b"stream", b"BT", b"/F1", b"12", b"Tf", b"(Hello)", b"Tj", b"ET", b"q", b"Q", b"0.5"]
    out = bytearray()
    while len(out) < n:
        out += rng.choice(words) + rng.choice([b" ", b"\n", b"\r\n"])
    return bytes(out[:n])


def noise(n):
    return bytes(rng.randrange(256) for _ in range(n))


def mixed(n):
    return text_data(n // 2) + noise(n // 4) + bytes(n - n // 2 - n // 4)


samples = [b"", b"a", text_data(1000), noise(777), mixed(70000), bytes(5000)]

# Flate through zlib itself: zlib streams at several levels, and raw deflate.
for i, data in enumerate(samples):
    for level in (0, 1, 9):
        case(f"zlib-{i}-{level}", ["FlateDecode"], [], zlib.compress(data, level), data)
    packer = zlib.compressobj(6, zlib.DEFLATED, -15)
    case(f"raw-deflate-{i}", ["Fl"], [], packer.compress(data) + packer.flush(), data)

# ASCII85 and ASCIIHex through the standard library, alone and over Flate.
for i, data in enumerate(samples):
    case(f"a85-adobe-{i}", ["ASCII85Decode"], [], base64.a85encode(data, adobe=True, wrapcol=64), data)
    case(f"a85-plain-{i}", ["A85"], [], base64.a85encode(data), data)
    hexed = binascii.hexlify(data).upper()
    wrapped = b"\n".join(hexed[k:k + 50] for k in range(0, len(hexed), 50)) + b">"
    case(f"hex-{i}", ["ASCIIHexDecode"], [], wrapped, data)
    case(f"a85-flate-{i}", ["A85", "Fl"], [], base64.a85encode(zlib.compress(data), adobe=True), data)


def tiff_strips(image, **save_args):
    out = io.BytesIO()
    image.save(out, "TIFF", **save_args)
    tiff = out.getvalue()
    reread = Image.open(io.BytesIO(tiff))
    offsets, counts = reread.tag_v2[273], reread.tag_v2[279]
    rows = reread.tag_v2.get(278, image.size[1])
    return [tiff[o:o + c] for o, c in zip(offsets, counts)], rows


def image_bytes(mode, size):
    width, height = size
    if mode == "1":
        return Image.effect_noise(size, 120).convert("1")
    gradient = bytes(((x * 3 + y * 5) + rng.randrange(8)) & 255 for y in range(height) for x in range(width))
    grey = Image.frombytes("L", size, gradient)
    return grey if mode == "L" else Image.merge(mode, [grey] * len(mode))


# LZW (EarlyChange 1) and PackBits from libtiff; PackBits is RunLength.
for mode, size in [("L", (300, 200)), ("RGB", (257, 64)), ("L", (40, 40))]:
    image = image_bytes(mode, size)
    raw = image.tobytes()
    row_bytes = size[0] * len(mode)
    for compression, name in [("tiff_lzw", "LZWDecode"), ("packbits", "RunLengthDecode")]:
        strips, rows = tiff_strips(image, compression=compression)
        for k, strip in enumerate(strips):
            expected = raw[k * rows * row_bytes:(k + 1) * rows * row_bytes]
            case(f"tiff-{compression}-{mode}-{size[0]}-{k}", [name], [], strip, expected)
    # The TIFF predictor (horizontal differencing) under LZW.
    strips, rows = tiff_strips(image, compression="tiff_lzw", tiffinfo={317: 2})
    params = f"<< /Predictor 2 /Colors {len(mode)} /Columns {size[0]} >>"
    for k, strip in enumerate(strips):
        expected = raw[k * rows * row_bytes:(k + 1) * rows * row_bytes]
        case(f"tiff-predictor-{mode}-{size[0]}-{k}", ["LZW"], [params], strip, expected)

# PNG predictors from libpng: the IDAT data is Flate with a PNG predictor.
def png_idat(image):
    out = io.BytesIO()
    image.save(out, "PNG")
    png = out.getvalue()
    pos, data, header = 8, b"", None
    while pos < len(png):
        (n,) = struct.unpack(">I", png[pos:pos + 4])
        kind, body = png[pos + 4:pos + 8], png[pos + 8:pos + 8 + n]
        if kind == b"IDAT":
            data += body
        if kind == b"IHDR":
            header = body
        pos += 12 + n
    return header, data


for mode, size in [("L", (61, 33)), ("RGB", (45, 20)), ("RGBA", (17, 9)), ("1", (75, 11))]:
    image = image_bytes(mode, size)
    header, idat = png_idat(image)
    depth = header[8]
    params = f"<< /Predictor 15 /Colors {len(mode) if mode != '1' else 1} /BitsPerComponent {depth} /Columns {size[0]} >>"
    case(f"png-{mode}", ["FlateDecode"], [params], idat, image.tobytes())
sixteen = Image.new("I;16", (23, 7))
sixteen.putdata([(x * 2311 + y * 977 + rng.randrange(300)) & 0xFFFF for y in range(7) for x in range(23)])
header, idat = png_idat(sixteen)
case("png-16bit", ["FlateDecode"], ["<< /Predictor 15 /BitsPerComponent 16 /Columns 23 >>"], idat,
     sixteen.tobytes("raw", "I;16B"))


# Inputs of our own making, with qpdf's decoding as the expected output.
def lzw_encode(data, early_change):
    table = {bytes([i]): i for i in range(256)}
    next_code, width = 258, 9
    codes = [(256, 9)]
    current = b""
    for byte in data:
        candidate = current + bytes([byte])
        if candidate in table:
            current = candidate
            continue
        codes.append((table[current], width))
        if next_code < 4096:
            table[candidate] = next_code
            next_code += 1
        # The decoder's table trails this one by an entry.
        if width < 12 and (1 << width) <= next_code - 1 + early_change:
            width += 1
        if next_code >= 4094:
            codes.append((256, width))
            table = {bytes([i]): i for i in range(256)}
            next_code, width = 258, 9
        current = bytes([byte])
    if current:
        codes.append((table[current], width))
    codes.append((257, width))
    bits, count, out = 0, 0, bytearray()
    for code, w in codes:
        bits = (bits << w) | code
        count += w
        while count >= 8:
            out.append((bits >> (count - 8)) & 255)
            count -= 8
    if count:
        out.append((bits << (8 - count)) & 255)
    return bytes(out)


def png_rows(raw, row_width, types):
    return b"".join(bytes([rng.choice(types)]) + raw[k:k + row_width] for k in range(0, len(raw), row_width))


pdf = pikepdf.Pdf.new()


def qpdf_case(label, filters, params, encoded, original=None):
    """Expected output from qpdf; params is PDF syntax for the last filter or None."""
    stream = pikepdf.Stream(pdf, encoded)
    names = [pikepdf.Name("/" + f) for f in filters]
    stream.Filter = names[0] if len(names) == 1 else pikepdf.Array(names)
    if params:
        entries = {}
        for key, value in params.items():
            entries["/" + key] = value
        dictionary = pikepdf.Dictionary(entries)
        stream.DecodeParms = dictionary if len(names) == 1 else pikepdf.Array([None] * (len(names) - 1) + [dictionary])
    decoded = stream.read_bytes(decode_level=pikepdf.StreamDecodeLevel.specialized)
    if original is not None and decoded != original:
        raise SystemExit(f"{label}: qpdf does not give back the encoded data")
    text = "null" if not params else "<< " + " ".join(f"/{k} {v}" for k, v in params.items()) + " >>"
    plist = ["null"] * (len(filters) - 1) + [text]
    case(label, filters, plist, encoded, decoded)


for early in (0, 1):
    for i, data in enumerate([text_data(20000), mixed(9000), noise(3000)]):
        qpdf_case(f"qpdf-lzw-early{early}-{i}", ["LZWDecode"], {"EarlyChange": early} if early == 0 else None,
                  lzw_encode(data, early), data)

for colors, bpc, columns in [(1, 8, 10), (3, 8, 7), (4, 8, 1), (1, 1, 33), (1, 2, 9), (1, 4, 5), (2, 16, 6), (3, 16, 1)]:
    row_bits = colors * bpc * columns
    row_width = (row_bits + 7) // 8
    raw = noise(row_width * 25)
    params = {"Predictor": 12, "Colors": colors, "BitsPerComponent": bpc, "Columns": columns}
    qpdf_case(f"qpdf-png-{colors}-{bpc}-{columns}", ["FlateDecode"], params,
              zlib.compress(png_rows(raw, row_width, [0, 1, 2, 3, 4])))
    tiff = {"Predictor": 2, "Colors": colors, "BitsPerComponent": 8, "Columns": columns}
    qpdf_case(f"qpdf-tiff-{colors}-{columns}", ["FlateDecode"], tiff, zlib.compress(noise(colors * columns * 9)))

for i in range(5):
    literal = bytearray()
    for _ in range(40):
        if rng.random() < 0.5:
            n = rng.randrange(1, 129)
            literal += bytes([n - 1]) + noise(n)
        else:
            literal += bytes([257 - rng.randrange(2, 129), rng.randrange(256)])
    literal += b"\x80"
    qpdf_case(f"qpdf-runlength-{i}", ["RunLengthDecode"], None, bytes(literal))
    qpdf_case(f"qpdf-hex-a85-{i}", ["ASCIIHexDecode", "ASCII85Decode"], None,
              binascii.hexlify(base64.a85encode(noise(50 + i)) + b"~>") + b">")

with open(sys.argv[1], "w") as out:
    out.write("\n".join(lines) + "\n")
print(len(lines))
