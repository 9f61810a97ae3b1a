"""Argument checks and load failures of the document and page exports, as a
ctypes host meets them."""
import os
import tempfile
import unittest

from ctypes import byref, c_double, c_int32, c_size_t

from fvhost import U8P, array, font_bytes, last_error, lib, new_id, png_bytes, strings


# Every export that takes a document, with valid arguments after the handle.
DOCUMENT_CALLS = {
    "pdf_document_add_page": (),
    "pdf_document_add_page_sized": (100.0, 100.0),
    "pdf_document_set_default_size": (100.0, 100.0),
    "pdf_document_set_version": (1,),
    "pdf_document_tagged": (),
    "pdf_document_pdfa": (),
    "pdf_document_pdfa_level": (3,),
    "pdf_document_set_info": (b"t", None, None, None, None),
    "pdf_document_add_font": (b"x", 1, None),
    "pdf_document_add_font_file": (b"/f.ttf", None),
    "pdf_document_add_image_jpeg": (b"x", 1, None),
    "pdf_document_add_image_png": (b"x", 1, None),
    "pdf_document_add_image_file": (b"/i.png", None),
    "pdf_document_attach_file": (b"a.txt", b"text/plain", b"x", 1, 0, None),
    "pdf_document_facturx": (b"<x/>", 4, 3),
    "pdf_document_text_field": (b"t", 0, None, 0.0, 0.0, 10.0, 10.0, 0.0),
    "pdf_document_checkbox": (b"c", 0, 1, 0.0, 0.0, 10.0, 10.0),
    "pdf_document_radio_group": (b"r", 0, 0, None, None, -1),
    "pdf_document_dropdown": (b"d", 0, b"a", 0, 0.0, 0.0, 10.0, 10.0, 0.0),
    "pdf_document_add_bookmarks": (0, None, None, None, None, None),
    "pdf_document_write": (None, None),
    "pdf_document_save": (b"/tmp/x.pdf",),
}

PAGE_CALLS = {
    "pdf_page_rect": (1.0, 2.0, 3.0, 4.0),
    "pdf_page_fill": (),
    "pdf_page_stroke": (),
    "pdf_page_set_fill_rgb": (1.0, 0.0, 0.0),
    "pdf_page_set_stroke_rgb": (1.0, 0.0, 0.0),
    "pdf_page_set_line_width": (2.0,),
    "pdf_page_draw_image": (0, 1.0, 2.0, 3.0, 4.0),
    "pdf_page_show_text": (0, b"text", 1, 12.0, 1.0, 2.0),
    "pdf_page_paragraph": (0, 0, b"text", 12.0, 1.0, 2.0, 100.0),
    "pdf_page_figure": (0, b"alt", 1.0, 2.0, 3.0, 4.0),
    "pdf_page_link_uri": (b"https://example.org", 1.0, 2.0, 3.0, 4.0),
    "pdf_page_link_to_page": (0, 1, 1.0, 2.0, 3.0, 4.0, 5.0),
}

# Where the string argument of the string-taking page exports sits.
PAGE_STRING_AT = {"pdf_page_show_text": 1, "pdf_page_paragraph": 2, "pdf_page_figure": 1, "pdf_page_link_uri": 0}


def with_arg(args, index, value):
    args = list(args)
    args[index] = value
    return tuple(args)


class ArgumentChecks(unittest.TestCase):
    def setUp(self):
        self.empty = lib.pdf_document_new()      # no pages
        self.doc = lib.pdf_document_new()        # one page
        self.assertEqual(lib.pdf_document_add_page(self.doc), 0)

    def tearDown(self):
        lib.pdf_document_free(self.empty)
        lib.pdf_document_free(self.doc)

    def table(self):
        d, e = self.doc, self.empty
        out, out_len = U8P(), c_size_t()
        rects = array(c_double, [0.0] * 8)
        levels = array(c_int32, [0, 1, 1])
        pages = array(c_size_t, [0, 0, 0])
        rows = []
        for name, args in DOCUMENT_CALLS.items():
            rows.append((name, None, args, 1, f"{name}: null document"))
        for name, args in PAGE_CALLS.items():
            rows.append((name, None, args, 1, f"{name}: null document"))
            rows.append((name, e, args, 1, f"{name}: document has no pages"))
        for name, at in PAGE_STRING_AT.items():
            args = PAGE_CALLS[name]
            # The string is converted before the handle is looked at.
            rows.append((name, None, with_arg(args, at, None), 1, f"{name}: null string"))
            rows.append((name, e, with_arg(args, at, b"\xff"), 2, f"{name}: not valid UTF-8"))
        for name, at, label in [("pdf_document_add_font_file", 0, "pdf_document_add_font_file"),
                                ("pdf_document_add_image_file", 0, "pdf_document_add_image_file"),
                                ("pdf_document_attach_file", 0, "attach_file:name"),
                                ("pdf_document_attach_file", 1, "attach_file:mime"),
                                ("pdf_document_text_field", 0, "text_field:name"),
                                ("pdf_document_checkbox", 0, "checkbox:name"),
                                ("pdf_document_radio_group", 0, "radio_group:name"),
                                ("pdf_document_dropdown", 0, "dropdown:name")]:
            args = DOCUMENT_CALLS[name]
            rows.append((name, d, with_arg(args, at, None), 1, f"{label}: null string"))
            rows.append((name, d, with_arg(args, at, b"\xc3("), 2, f"{label}: not valid UTF-8"))
        rows += [
            ("pdf_document_radio_group", d, (b"r", 0, 2, None, strings([b"a", b"b"]), 0), 1,
             "radio_group: null buttons"),
            ("pdf_document_radio_group", d, (b"r", 0, 2, rects, None, 0), 1, "radio_group: null buttons"),
            ("pdf_document_radio_group", d, (b"r", 0, 2, rects, strings([b"a", None]), 0), 1,
             "radio_group:export: null string"),
            ("pdf_document_radio_group", d, (b"r", 0, 2, rects, strings([b"\xff", None]), 0), 2,
             "radio_group:export: not valid UTF-8"),
            ("pdf_document_add_bookmarks", d, (3, None, strings([b"a"] * 3), pages, None, None), 1,
             "add_bookmarks: null array"),
            ("pdf_document_add_bookmarks", d, (3, levels, None, pages, None, None), 1, "add_bookmarks: null array"),
            ("pdf_document_add_bookmarks", d, (3, levels, strings([b"a"] * 3), None, None, None), 1,
             "add_bookmarks: null array"),
            ("pdf_document_add_bookmarks", d, (3, levels, strings([b"a", b"b", None]), pages, None, None), 1,
             "add_bookmarks:title: null string"),
            ("pdf_document_add_bookmarks", d, (3, levels, strings([b"a", b"\xfe", b"c"]), pages, None, None), 2,
             "add_bookmarks:title: not valid UTF-8"),
            # Checked before serialising: a document without pages still fails with 1.
            ("pdf_document_write", e, (None, byref(out_len)), 1, "pdf_document_write: null out parameter"),
            ("pdf_document_write", d, (byref(out), None), 1, "pdf_document_write: null out parameter"),
            ("pdf_document_save", d, (None,), 1, "pdf_document_save: null path"),
            ("pdf_document_save", d, (b"/tmp/\xff.pdf",), 2, "pdf_document_save: path is not valid UTF-8"),
        ]
        return rows

    def test_argument_check_table(self):
        for name, handle, args, status, message in self.table():
            with self.subTest(call=name, message=message):
                self.assertEqual(lib.pdf_document_add_page(self.doc), 0)
                self.assertIsNone(last_error())
                self.assertEqual(getattr(lib, name)(handle, *args), status)
                self.assertEqual(last_error(), message)
                self.assertEqual(last_error(), message)  # reading keeps it
        self.assertEqual(lib.pdf_document_page_count(self.empty), 0)
        self.assertEqual(lib.pdf_document_page_count(None), -1)
        self.assertEqual(last_error(), message)  # the plain page count leaves the slot alone


class Loading(unittest.TestCase):
    def setUp(self):
        self.doc = lib.pdf_document_new()
        self.tmp = tempfile.TemporaryDirectory()

    def tearDown(self):
        lib.pdf_document_free(self.doc)
        self.tmp.cleanup()

    def test_load_failures(self):
        gif = os.path.join(self.tmp.name, "a.gif")
        with open(gif, "wb") as f:
            f.write(b"GIF89a\x01\x00\x01\x00")
        missing = os.path.join(self.tmp.name, "missing")
        d, i = self.doc, new_id()
        no_file = "No such file or directory (os error 2)"
        rows = [
            ("pdf_document_add_font", (None, 10, byref(i)), 7, "font load failed: font parse error: "),
            ("pdf_document_add_font", (b"\0\1\0\0garbage", 12, byref(i)), 7, "font load failed: font parse error: "),
            ("pdf_document_add_font_file", (missing.encode(), byref(i)), 7,
             f"font load failed for '{missing}': font io error: {no_file}"),
            ("pdf_document_add_image_jpeg", (b"\xff\xd8\xff", 3, byref(i)), 8, "jpeg parse failed: image format error: "),
            ("pdf_document_add_image_png", (b"\x89PNG\r\n\x1a\n", 8, byref(i)), 8,
             "png decode failed: image format error: "),
            ("pdf_document_add_image_file", (missing.encode(), byref(i)), 8,
             f"image load failed: image io error: {no_file}"),
            ("pdf_document_add_image_file", (gif.encode(), byref(i)), 8,
             "image load failed: image format error: unknown image signature"),
            ("pdf_document_add_image_file", (self.tmp.name.encode(), byref(i)), 8,
             "image load failed: image io error: Is a directory (os error 21)"),
        ]
        for name, args, status, message in rows:
            with self.subTest(call=name, message=message):
                self.assertEqual(getattr(lib, name)(d, *args), status)
                self.assertTrue(last_error().startswith(message), last_error())
                self.assertEqual(i.value, -1)  # no id written

    def test_null_out_id_still_adds_and_the_next_id_follows(self):
        font = font_bytes(self)
        png = png_bytes(2, 2, lambda x, y: (255 * x, 255 * y, 0))
        first = new_id()
        for add, data in [(lib.pdf_document_add_font, font), (lib.pdf_document_add_image_png, png)]:
            with self.subTest(call=add.__name__):
                self.assertEqual(add(self.doc, data, len(data), None), 1)
                self.assertEqual(last_error(), "null out_id")
                self.assertEqual(add(self.doc, data, len(data), byref(first)), 0)
                self.assertIsNone(last_error())
                self.assertEqual(first.value, 1)
        path = os.path.join(self.tmp.name, "i.png")
        with open(path, "wb") as f:
            f.write(png)
        self.assertEqual(lib.pdf_document_add_image_file(self.doc, path.encode(), None), 1)
        self.assertEqual(lib.pdf_document_add_image_file(self.doc, path.encode(), byref(first)), 0)
        self.assertEqual(first.value, 3)


if __name__ == "__main__":
    unittest.main()
