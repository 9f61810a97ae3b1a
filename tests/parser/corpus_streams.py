"""Lists the streams of real files with their stored data and the data qpdf
decodes from them, for the filters this library decodes itself.

Usage: corpus_streams.py <output file> <pdf>...
Each line: label|filters|params|stored hex|decoded hex, as filter_cases.py
writes them. Streams whose filter entries are indirect, that use image
filters, that qpdf cannot decode or that are large are left out, and each
distinct stream is listed once.
"""
import sys

import pikepdf

OURS = {"/FlateDecode", "/Fl", "/LZWDecode", "/LZW", "/ASCIIHexDecode", "/AHx",
        "/ASCII85Decode", "/A85", "/RunLengthDecode", "/RL"}
MAX_BYTES = 1 << 16

lines = []
seen = set()
for path in sys.argv[2:]:
    try:
        pdf = pikepdf.open(path)
    except Exception:
        continue
    with pdf:
        for obj in pdf.objects:
            if not isinstance(obj, pikepdf.Stream):
                continue
            try:
                raw_filter = obj.get("/Filter")
                raw_parms = obj.get("/DecodeParms", obj.get("/DP"))
                if raw_filter is None or raw_filter.is_indirect:
                    continue
                if raw_parms is not None and raw_parms.is_indirect:
                    continue
                names = [raw_filter] if isinstance(raw_filter, pikepdf.Name) else list(raw_filter)
                if not names or not all(isinstance(n, pikepdf.Name) and str(n) in OURS for n in names):
                    continue
                if raw_parms is None:
                    parms = [None] * len(names)
                elif isinstance(raw_parms, pikepdf.Dictionary):
                    parms = [raw_parms]
                else:
                    parms = list(raw_parms)
                if any(p is not None and not isinstance(p, pikepdf.Dictionary) and p.is_indirect
                       for p in parms):
                    continue
                stored = obj.read_raw_bytes()
                decoded = obj.read_bytes(decode_level=pikepdf.StreamDecodeLevel.specialized)
            except Exception:
                continue
            if len(stored) > MAX_BYTES or len(decoded) > MAX_BYTES:
                continue
            key = (str(names), str(parms), stored)
            if key in seen:
                continue
            seen.add(key)
            texts = []
            for p in parms:
                texts.append(p.unparse().decode("latin-1") if isinstance(p, pikepdf.Dictionary) else "null")
            label = f"{path.rsplit('/', 1)[-1]}#{obj.objgen[0]}"
            lines.append("|".join([label, ",".join(str(n)[1:] for n in names), ";".join(texts),
                                   stored.hex(), decoded.hex()]))

with open(sys.argv[1], "w") as out:
    out.write("\n".join(lines) + ("\n" if lines else ""))
print(len(lines))
