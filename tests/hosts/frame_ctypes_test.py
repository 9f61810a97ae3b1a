"""The C frame as a host in another language sees it, through ctypes."""
import ctypes
import os
import threading
import unittest

lib = ctypes.CDLL(os.environ["FOLIVANT_LIB"])
lib.pdf_version.restype = ctypes.c_char_p
lib.pdf_last_error_message.restype = ctypes.c_char_p
lib.pdf_buffer_free.argtypes = [ctypes.POINTER(ctypes.c_uint8), ctypes.c_size_t]
lib.pdf_buffer_free.restype = None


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


if __name__ == "__main__":
    unittest.main()
