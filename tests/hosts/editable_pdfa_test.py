"""PDF/A conversion of existing files through ctypes: documents our builder
made without a PDF/A level, converted at each basic level, carry the XMP,
output intent and identifier (pikepdf) and pass veraPDF at the level they
claim (at PDF/A-1b the conversion adds the CIDSet of each embedded
TrueType CID font); a document with a font that is not embedded is
refused."""
import os
import re
import tempfile
import unittest
from ctypes import POINTER, byref, c_char_p, c_int32, c_size_t, c_void_p

from fvhost import U8P, buffer_call, font_bytes, have_module, last_error, lib, new_id, run_verapdf, verapdf, write

try:
    import pikepdf
except ImportError:  # checked through have_module()
    pikepdf = None

for _name, (_res, _args) in {
    "pdf_editable_load": (c_void_p, [c_char_p, c_size_t]),
    "pdf_editable_free": (None, [c_void_p]),
    "pdf_editable_convert_to_pdfa": (c_int32, [c_void_p, c_int32]),
    "pdf_editable_set_info": (c_int32, [c_void_p, c_char_p, c_char_p]),
    "pdf_editable_to_bytes": (c_int32, [c_void_p, POINTER(U8P), POINTER(c_size_t)]),
}.items():
    getattr(lib, _name).restype = _res
    getattr(lib, _name).argtypes = _args

# Host level code: the part the XMP then claims.
LEVELS = {0: ("1", "B"), 3: ("3", "B"), 1: ("2", "B"), 7: ("2", "B")}
TITLE = "Übersicht – 概要"


def ok(status):
    if status != 0:
        raise AssertionError(f"status {status}: {last_error()}")


def built(test, embedded):
    """One page of text in an embedded font; without it, a form field whose
    appearance uses the standard Helvetica."""
    doc = lib.pdf_document_new()
    try:
        ok(lib.pdf_document_set_info(doc, TITLE.encode(), b"Ann", None, None, None))
        ok(lib.pdf_document_add_page(doc))
        if embedded:
            data = font_bytes(test)
            i = new_id()
            ok(lib.pdf_document_add_font(doc, data, len(data), byref(i)))
            ok(lib.pdf_page_show_text(doc, i.value, b"Archived text", 0, 14, 72, 700))
        else:
            ok(lib.pdf_document_text_field(doc, b"name", 0, b"Ann", 72, 600, 300, 620, 0))
        return write(doc)
    finally:
        lib.pdf_document_free(doc)


class EditablePdfa(unittest.TestCase):

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def converted(self, data, level):
        doc = lib.pdf_editable_load(data, len(data))
        self.assertTrue(doc, last_error())
        self.addCleanup(lib.pdf_editable_free, doc)
        status = lib.pdf_editable_convert_to_pdfa(doc, level)
        if status != 0:
            return status, last_error()
        status, out = buffer_call(lib.pdf_editable_to_bytes, doc)
        ok(status)
        return status, out

    def test_levels_pass_the_validator(self):
        base = built(self, True)
        paths = {}
        for level in LEVELS:
            status, out = self.converted(base, level)
            ok(status)
            paths[level] = os.path.join(self.tmp.name, f"converted-{level}.pdf")
            with open(paths[level], "wb") as f:
                f.write(out)
        if have_module(pikepdf, "pikepdf"):
            for level, (part, conformance) in LEVELS.items():
                with self.subTest(level=level), pikepdf.open(paths[level]) as pdf:
                    meta = pdf.open_metadata()
                    self.assertEqual(meta.get("pdfaid:part"), part)
                    self.assertEqual(meta.get("pdfaid:conformance"), conformance)
                    self.assertEqual(meta.get("dc:title"), TITLE)
                    intent = pdf.Root.OutputIntents[0]
                    self.assertEqual(str(intent.S), "/GTS_PDFA1")
                    self.assertEqual(len(intent.DestOutputProfile.read_bytes()), 456)
                    self.assertEqual(len(bytes(pdf.trailer.ID[0])), 16)
                    self.assertEqual(str(pdf.docinfo.Title), TITLE)
                    self.assertEqual(pdf.pdf_version, "1.4" if level == 0 else "1.7")
        if verapdf():
            result = run_verapdf(list(paths.values()))
            passed = set(re.findall(r"^PASS (\S+)", result.stdout, re.M))
            self.assertEqual(passed, set(paths.values()), result.stdout)

    def test_fonts_not_embedded_are_refused(self):
        status, message = self.converted(built(self, False), 1)
        self.assertEqual(status, 11)
        # ZapfDingbats, in the form's resources, draws no text.
        self.assertEqual(message, "convert_to_pdfa: cannot convert: fonts not embedded: Helvetica")


if __name__ == "__main__":
    unittest.main()
