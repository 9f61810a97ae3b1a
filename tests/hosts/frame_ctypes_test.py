"""The C frame as a host in another language sees it, through ctypes."""
import ctypes
import threading
import unittest

from fvhost import buffer_call, lib

# A one-page file without cross-reference table: the reader recovers it.
ONE_PAGE = (b"%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
            b"2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
            b"3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Rotate 270 >> endobj\n"
            b"trailer << /Root 1 0 R >>\n")
NOT_PDF = b"page_count failed: parser error: not a PDF (missing %PDF- header)"


def json_call(name, data):
    return buffer_call(getattr(lib, name), data, len(data))


class Frame(unittest.TestCase):
    def test_version_and_empty_slot(self):
        self.assertEqual(lib.pdf_version(), b"0.4.8")
        self.assertIsNone(lib.pdf_last_error_message())

    def test_slot_is_per_thread(self):
        seen = []
        t = threading.Thread(target=lambda: seen.append(lib.pdf_last_error_message()))
        t.start()
        t.join()
        self.assertEqual(seen, [None])

    def test_free_null(self):
        lib.pdf_buffer_free(None, 0)
        lib.pdf_buffer_free(None, 8)


class Reading(unittest.TestCase):
    def test_failure_message_lifetime(self):
        count = ctypes.c_size_t(7)
        self.assertEqual(lib.pdf_page_count(b"hello", 5, ctypes.byref(count)), 6)
        self.assertEqual(count.value, 7)
        self.assertEqual(lib.pdf_last_error_message(), NOT_PDF)
        self.assertEqual(lib.pdf_last_error_message(), NOT_PDF)
        seen = []
        t = threading.Thread(target=lambda: seen.append(lib.pdf_last_error_message()))
        t.start()
        t.join()
        self.assertEqual(seen, [None])
        self.assertEqual(lib.pdf_page_count(ONE_PAGE, len(ONE_PAGE), ctypes.byref(count)), 0)
        self.assertEqual(count.value, 1)
        self.assertIsNone(lib.pdf_last_error_message())
        self.assertEqual(lib.pdf_page_count(ONE_PAGE, len(ONE_PAGE), None), 0)

    def test_json_reports(self):
        self.assertEqual(json_call("pdf_measure_pages_json", ONE_PAGE),
                         (0, b'[{"page":0,"width":200,"height":100,"rotation":270,"rotatedWidth":100,'
                             b'"rotatedHeight":200,"mediaBox":[0,0,200,100],"cropBox":[0,0,200,100]}]'))
        self.assertEqual(json_call("pdf_inspect_json", ONE_PAGE),
                         (0, b'{"version":"1.4","pdfaLevel":null,"encrypted":false,"encryption":"None",'
                             b'"requiresPassword":false,"pageCount":1}'))
        self.assertEqual(json_call("pdf_inspect_json", b""),
                         (0, b'{"version":"1.7","pdfaLevel":null,"encrypted":false,"encryption":"None",'
                             b'"requiresPassword":false,"pageCount":0}'))

    def test_null_out_parameters(self):
        length = ctypes.c_size_t(0)
        for name in ("pdf_measure_pages_json", "pdf_inspect_json"):
            self.assertEqual(getattr(lib, name)(ONE_PAGE, len(ONE_PAGE), None, ctypes.byref(length)), 1)
            self.assertEqual(lib.pdf_last_error_message(), b"null out parameter")


if __name__ == "__main__":
    unittest.main()
