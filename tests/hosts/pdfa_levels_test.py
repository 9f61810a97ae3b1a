"""One complete document of every PDF/A level a ctypes host can ask for, each
validated with veraPDF (one run for all of them) and checked with qpdf and
poppler: every font embedded, every text back, field values included."""
import os
import re
import struct
import tempfile
import unittest
import zlib
from ctypes import byref, c_double, c_int32, c_size_t

from fvhost import (array, font_bytes, have, have_module, last_error, lib, new_id, run, run_verapdf,
                    strings, verapdf, buffer_call)

try:
    from PIL import Image
except ImportError:  # checked through have_module()
    Image = None

# Host codes of pdf_document_pdfa_level.
LEVELS = {"1b": 0, "2b": 1, "2a": 2, "3b": 3, "3a": 4, "4": 5, "4e": 6, "4f": 7}

FONTS = [
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
    "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf",  # CFF outlines
    "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",                # CJK, a collection
]

# Font id, text: what the pages show.
TEXTS = [
    (0, "Rechnung – Ελληνικά"),
    (1, "Liberation Serif body"),
    (2, "Nimbus Sans in CFF"),
    (3, "中文发票"),
]
GREEK_NAME = "Ελένη"


def ok(status):
    if status != 0:
        raise AssertionError(f"status {status}: {last_error()}")


def rgba_png(width, height):
    """An 8-bit RGBA PNG, half transparent on its left half."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    rows = b"".join(b"\0" + b"".join(bytes((20, 120, 220, 128 if x < width // 2 else 255))
                                     for x in range(width)) for _ in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) +
            chunk(b"IEND", b""))


def jpeg_bytes():
    import io
    buf = io.BytesIO()
    Image.new("RGB", (16, 8), (200, 30, 30)).save(buf, "JPEG")
    return buf.getvalue()


class PdfaLevels(unittest.TestCase):

    def setUp(self):
        self.fonts = [font_bytes(self, path) for path in FONTS]
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def build(self, level):
        """A document with text in four fonts, a paragraph, PNG with alpha and
        JPEG images, every field kind, links, bookmarks and, where the level
        asks for one, an embedded file. level None claims no PDF/A level."""
        doc = lib.pdf_document_new()
        self.addCleanup(lib.pdf_document_free, doc)
        i = new_id()
        # Characters the metadata cannot hold (a control, U+FFFF) leave the
        # information entries too, so that the two agree.
        ok(lib.pdf_document_set_info(doc, b"Levels\x01", "Host\uffff".encode(), b"PDF/A", b"archive", b"ctypes"))
        if level is not None:
            ok(lib.pdf_document_pdfa_level(doc, LEVELS[level]))
        for data in self.fonts:
            ok(lib.pdf_document_add_font(doc, data, len(data), byref(i)))
        ok(lib.pdf_document_add_page(doc))
        for n, (font, text) in enumerate(TEXTS):
            ok(lib.pdf_page_show_text(doc, font, text.encode(), 1, 14, 72, 780 - 22 * n))
        ok(lib.pdf_page_paragraph(doc, 1, 0, b"A paragraph long enough to wrap onto a second line.",
                                  11, 72, 680, 200))

        png = rgba_png(8, 8)
        ok(lib.pdf_document_add_image_png(doc, png, len(png), byref(i)))
        ok(lib.pdf_page_figure(doc, 0, b"A blue square", 300, 600, 32, 32))
        if have_module(Image, "PIL"):
            jpeg = jpeg_bytes()
            ok(lib.pdf_document_add_image_jpeg(doc, jpeg, len(jpeg), byref(i)))
            ok(lib.pdf_page_figure(doc, 1, b"A red photo", 350, 600, 64, 32))

        ok(lib.pdf_document_text_field(doc, b"buyer.name", 0, GREEK_NAME.encode(), 72, 500, 300, 520, 0))
        ok(lib.pdf_document_text_field(doc, b"buyer.city", 0, "Zürich".encode(), 72, 470, 300, 490, 12))
        ok(lib.pdf_document_text_field(doc, b"buyer.note", 0, None, 72, 440, 300, 460, 0))
        ok(lib.pdf_document_checkbox(doc, b"paid", 0, 1, 72, 410, 86, 424))
        ok(lib.pdf_document_radio_group(doc, b"method", 0, 2,
                                        array(c_double, [72, 380, 86, 394, 100, 380, 114, 394]),
                                        strings([b"Card", b"Cash"]), 1))
        ok(lib.pdf_document_dropdown(doc, b"currency", 0, b"EUR\nCHF", 1, 72, 350, 200, 370, 0))

        ok(lib.pdf_document_add_page(doc))
        ok(lib.pdf_page_show_text(doc, 0, b"Second page", 1, 14, 72, 780))
        ok(lib.pdf_page_link_to_page(doc, 0, 1, 72, 700, 200, 720, 780))
        ok(lib.pdf_page_link_uri(doc, b"https://example.org/levels", 72, 650, 200, 670))
        ok(lib.pdf_document_add_bookmarks(doc, 2, array(c_int32, [0, 1]), strings([b"First", b"Second"]),
                                          array(c_size_t, [0, 1]), None, None))
        if level == "3b":
            xml = b"<?xml version='1.0'?><rsm:CrossIndustryInvoice xmlns:rsm='x'/>"
            ok(lib.pdf_document_facturx(doc, xml, len(xml), 3))
        if level in ("3a", "4f"):
            ok(lib.pdf_document_attach_file(doc, b"notes.txt", b"text/plain", b"hello", 5, 3, b"Notes"))
        return doc

    def save(self, doc, name):
        path = os.path.join(self.tmp.name, name)
        ok(lib.pdf_document_save(doc, path.encode()))
        return path

    def test_every_level_passes_the_validator(self):
        paths = {level: self.save(self.build(level), f"pdfa-{level}.pdf") for level in LEVELS}
        if verapdf():
            result = run_verapdf(list(paths.values()))
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            passed = set(re.findall(r"^PASS (\S+)", result.stdout, re.M))
            self.assertEqual(passed, set(paths.values()), result.stdout)
        for level, path in paths.items():
            with self.subTest(level=level):
                self.check_file(path, embedded_only=True)

    def test_fields_outside_winansi_without_pdfa(self):
        # Greek needs an embedded font in any document; Helvetica and
        # ZapfDingbats still draw the rest.
        path = self.save(self.build(None), "plain.pdf")
        self.check_file(path, embedded_only=False)

    def check_file(self, path, embedded_only):
        if have("qpdf"):
            check = run("qpdf", "--check", path)
            self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        if have("pdffonts"):
            rows = run("pdffonts", path).stdout.splitlines()[2:]
            embedded = {row.split()[0].split("+")[-1]: row.split()[-5] for row in rows}
            for name in ("DejaVuSans", "LiberationSerif", "NimbusSans-Regular", "WenQuanYiMicroHei"):
                self.assertEqual(embedded.get(name), "yes", rows)
            if embedded_only:
                self.assertEqual(set(embedded.values()), {"yes"}, rows)
        if have("pdftotext"):
            text = run("pdftotext", "-enc", "UTF-8", path, "-").stdout
            for _, shown in TEXTS:
                self.assertIn(shown, text)
            for value in (GREEK_NAME, "Zürich", "CHF", "Second page"):
                self.assertIn(value, text)

    def test_missing_glyph_fails_only_in_pdfa(self):
        for level in ("2b", None):
            doc = lib.pdf_document_new()
            self.addCleanup(lib.pdf_document_free, doc)
            i = new_id()
            if level:
                ok(lib.pdf_document_pdfa_level(doc, LEVELS[level]))
            ok(lib.pdf_document_add_font(doc, self.fonts[2], len(self.fonts[2]), byref(i)))
            ok(lib.pdf_document_add_page(doc))
            ok(lib.pdf_page_show_text(doc, 0, "Nimbus has no 中".encode(), 1, 14, 72, 780))
            status, data = buffer_call(lib.pdf_document_write, doc)
            if level:
                self.assertEqual(status, 4)
                self.assertEqual(last_error(), "serialize failed: font 0 (NimbusSans-Regular) has no glyph for U+4E2D")
            else:
                self.assertEqual(status, 0, last_error())
                self.assertTrue(data.startswith(b"%PDF-"))


if __name__ == "__main__":
    unittest.main()
