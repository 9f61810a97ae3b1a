"""Complete documents made by a ctypes host, checked with qpdf, poppler and
pikepdf: what the host passed in is what the file holds."""
import io
import os
import tempfile
import unittest
from ctypes import byref, c_double, c_int32, c_size_t

from fvhost import (array, font_bytes, have, have_module, last_error, lib, new_id, png_bytes, run,
                    strings, write)

try:
    import pikepdf
except ImportError:  # checked through have_module()
    pikepdf = None

try:
    from PIL import Image
except ImportError:
    Image = None


def ok(status):
    if status != 0:
        raise AssertionError(f"status {status}: {last_error()}")


def field_values(pdf):
    """Full field name -> (field type, value) for every terminal field."""
    found = {}
    work = [(f, "") for f in pdf.Root.AcroForm.Fields]
    while work:
        field, parent = work.pop()
        name = parent + ("." if parent else "") + str(field.T) if "/T" in field else parent
        kids = [k for k in field.get("/Kids", []) if "/T" in k]
        if kids:
            work.extend((k, name) for k in kids)
            continue
        found[name] = (str(field.get("/FT", "")), field.get("/V"))
    return found


class InvoiceDocument(unittest.TestCase):
    """A PDF/A-3b Factur-X invoice with attachments, every kind of field,
    bookmarks and JPEG and PNG images."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.path = os.path.join(cls.tmp.name, "invoice.pdf")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def build(self):
        font = font_bytes(self)
        doc = lib.pdf_document_new()
        self.addCleanup(lib.pdf_document_free, doc)
        i = new_id()
        ok(lib.pdf_document_set_info(doc, "Rechnung Nr. 7 – März".encode(), b"Host", None, None, b"ctypes"))
        ok(lib.pdf_document_add_font(doc, font, len(font), byref(i)))
        ok(lib.pdf_document_add_page(doc))
        ok(lib.pdf_page_show_text(doc, 0, "Rechnung – Büro Öffnungszeiten".encode(), 1, 20, 72, 780))
        ok(lib.pdf_page_paragraph(doc, 0, 2, "Zahlbar innerhalb von 30 Tagen.".encode(), 11, 72, 740, 450))

        png = png_bytes(4, 4, lambda x, y: (0, 128, 255))
        ok(lib.pdf_document_add_image_png(doc, png, len(png), byref(i)))
        self.assertEqual(i.value, 0)
        if have_module(Image, "PIL"):
            buf = io.BytesIO()
            Image.new("RGB", (16, 8), (200, 30, 30)).save(buf, "JPEG")
            jpeg = buf.getvalue()
            ok(lib.pdf_document_add_image_jpeg(doc, jpeg, len(jpeg), byref(i)))
            self.assertEqual(i.value, 1)
            jpeg_path = os.path.join(self.tmp.name, "photo.jpg")
            with open(jpeg_path, "wb") as f:
                f.write(jpeg)
            ok(lib.pdf_document_add_image_file(doc, jpeg_path.encode(), byref(i)))
            self.assertEqual(i.value, 2)
            ok(lib.pdf_page_draw_image(doc, 1, 72, 600, 64, 32))
            ok(lib.pdf_page_figure(doc, 2, b"A red photo", 150, 600, 64, 32))
        ok(lib.pdf_page_draw_image(doc, 0, 250, 600, 32, 32))

        ok(lib.pdf_document_text_field(doc, b"buyer.name", 0, "Jürgen".encode(), 72, 500, 300, 520, 0))
        ok(lib.pdf_document_text_field(doc, b"buyer.city", 0, None, 72, 470, 300, 490, 12))
        ok(lib.pdf_document_checkbox(doc, b"paid", 0, 0, 72, 440, 86, 454))
        ok(lib.pdf_document_radio_group(doc, b"method", 0, 3,
                                        array(c_double, [72, 400, 86, 414, 100, 400, 114, 414, 128, 400, 142, 414]),
                                        strings([b"Card", b"Cash", b"Transfer"]), 2))
        ok(lib.pdf_document_dropdown(doc, b"currency", 0, b"EUR\nCHF\nUSD", 1, 72, 360, 200, 380, 0))

        ok(lib.pdf_document_add_page(doc))
        ok(lib.pdf_page_link_to_page(doc, 0, 1, 72, 700, 200, 720, 780))
        ok(lib.pdf_page_link_uri(doc, b"https://example.org/invoice", 72, 650, 200, 670))

        ok(lib.pdf_document_add_bookmarks(doc, 5, array(c_int32, [0, 1, 1, 0, 2]),
                                          strings([b"Invoice", b"Items", b"Fields", b"Links", b"Back"]),
                                          array(c_size_t, [0, 0, 0, 1, 0]), array(c_double, [780, 0, 500, 0, 0]),
                                          array(c_int32, [1, 0, 1, 0, 0])))

        ok(lib.pdf_document_attach_file(doc, b"notes.txt", b"text/plain", b"hello", 5, 3, "Anmerkungen".encode()))
        xml = b"<?xml version='1.0'?><rsm:CrossIndustryInvoice xmlns:rsm='x'/>"
        ok(lib.pdf_document_facturx(doc, xml, len(xml), 1))
        return doc

    def test_invoice(self):
        doc = self.build()
        data = write(doc)
        self.assertEqual(write(doc), data)  # writing changes nothing
        ok(lib.pdf_document_save(doc, self.path.encode()))
        with open(self.path, "rb") as f:
            self.assertEqual(f.read(), data)

        if have("qpdf"):
            check = run("qpdf", "--check", self.path)
            self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        if have("pdfinfo"):
            info = run("pdfinfo", "-enc", "UTF-8", self.path).stdout
            self.assertRegex(info, r"Title:\s+Rechnung Nr. 7 – März\n")
            self.assertRegex(info, r"Creator:\s+ctypes\n")
            self.assertRegex(info, r"Form:\s+AcroForm\n")
            self.assertRegex(info, r"Pages:\s+2\n")
            self.assertRegex(info, r"PDF version:\s+1.7\n")
        if have("pdffonts"):
            fonts = run("pdffonts", self.path).stdout
            self.assertRegex(fonts, r"[A-Z]{6}\+DejaVuSans\s+CID TrueType\s+Identity-H\s+yes yes yes")
        if have("pdftotext"):
            text = run("pdftotext", "-enc", "UTF-8", self.path, "-").stdout
            self.assertIn("Rechnung – Büro Öffnungszeiten", text)  # "ff" may be a ligature glyph
            self.assertIn("Zahlbar innerhalb von 30 Tagen.", text)

        if not have_module(pikepdf, "pikepdf"):
            return
        with pikepdf.open(self.path) as pdf:
            fields = field_values(pdf)
            self.assertEqual(fields["buyer.name"], ("/Tx", "Jürgen"))
            self.assertEqual(fields["buyer.city"][0], "/Tx")
            self.assertEqual(str(fields["paid"][1]), "/Off")
            self.assertEqual(str(fields["method"][1]), "/Transfer")
            self.assertEqual(fields["currency"][0], "/Ch")
            self.assertEqual(str(fields["currency"][1]), "CHF")

            with pdf.open_outline() as outline:
                shape = [(b.title, [c.title for c in b.children]) for b in outline.root]
            self.assertEqual(shape, [("Invoice", ["Items", "Fields"]), ("Links", ["Back"])])

            files = pdf.attachments
            self.assertEqual(sorted(files.keys()), ["factur-x.xml", "notes.txt"])
            self.assertEqual(files["notes.txt"].description, "Anmerkungen")
            self.assertEqual(files["notes.txt"].obj.AFRelationship, pikepdf.Name.Supplement)
            self.assertEqual(files["factur-x.xml"].obj.AFRelationship, pikepdf.Name.Alternative)
            self.assertEqual(files["factur-x.xml"].get_file().read_bytes()[:5], b"<?xml")

            meta = pdf.open_metadata()
            self.assertEqual(meta["pdfaid:part"], "3")
            self.assertEqual(meta["pdfaid:conformance"], "B")
            xmp = bytes(pdf.Root.Metadata.read_bytes()).decode()
            self.assertIn("BASIC WL", xmp)

            links = [a for a in pdf.pages[1].get("/Annots", []) if a.Subtype == "/Link"]
            self.assertEqual(len(links), 2)


if __name__ == "__main__":
    unittest.main()
