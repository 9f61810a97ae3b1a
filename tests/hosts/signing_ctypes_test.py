"""Signing through ctypes: the options record laid out by hand, and a host
callback that signs with the openssl command."""
import ctypes
import os
import subprocess
import tempfile
import unittest
from ctypes import (CFUNCTYPE, POINTER, Structure, byref, c_char_p, c_double, c_int32, c_size_t, c_uint8,
                    c_uint32, c_void_p)

from fvhost import U8P, have, last_error, lib, png_bytes, run, write


class SignOptions(Structure):
    _fields_ = [
        ("reason", c_char_p), ("location", c_char_p), ("name", c_char_p),
        ("pades", c_int32), ("certify", c_uint32), ("reserve", c_size_t),
        ("policy_oid", c_char_p), ("policy_hash", POINTER(c_uint8)), ("policy_hash_len", c_size_t),
        ("policy_hash_oid", c_char_p), ("policy_uri", c_char_p),
        ("visible", c_int32), ("page", c_size_t), ("rect", c_double * 4),
        ("text", c_char_p), ("image", POINTER(c_uint8)), ("image_len", c_size_t),
    ]


SIGNER = CFUNCTYPE(c_int32, c_void_p, POINTER(c_uint8), c_size_t, POINTER(c_uint8), c_size_t, POINTER(c_size_t))

lib.pdf_sign_with.restype = c_int32
lib.pdf_sign_with.argtypes = [c_char_p, c_size_t, c_char_p, c_size_t, POINTER(c_char_p), POINTER(c_size_t),
                              c_size_t, POINTER(SignOptions), SIGNER, c_void_p, POINTER(U8P), POINTER(c_size_t)]


def document():
    doc = lib.pdf_document_new()
    try:
        assert lib.pdf_document_add_page(doc) == 0
        return write(doc)
    finally:
        lib.pdf_document_free(doc)


class Signing(unittest.TestCase):
    def test_layout_matches_the_header(self):
        self.assertEqual(ctypes.sizeof(SignOptions), 152)
        self.assertEqual(SignOptions.visible.offset, 80)
        self.assertEqual(SignOptions.rect.offset, 96)
        self.assertEqual(SignOptions.image_len.offset, 144)

    def test_visible_pades_signature_with_a_host_callback(self):
        if not (have("openssl") and have("pdfsig")):
            self.skipTest("openssl or pdfsig missing")
        with tempfile.TemporaryDirectory() as tmp:
            key = os.path.join(tmp, "key.pem")
            cert = os.path.join(tmp, "cert.der")
            made = run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "30",
                       "-subj", "/CN=ctypes host", "-keyout", key, "-outform", "DER", "-out", cert)
            self.assertEqual(made.returncode, 0, made.stderr)
            cert_der = open(cert, "rb").read()

            calls = []

            def sign(user, data, data_len, out, out_cap, out_len):
                calls.append(data_len)
                value = subprocess.run(["openssl", "dgst", "-sha256", "-sign", key],
                                       input=ctypes.string_at(data, data_len), capture_output=True).stdout
                if not value or len(value) > out_cap:
                    return 1
                ctypes.memmove(out, value, len(value))
                out_len[0] = len(value)
                return 0

            picture = png_bytes(4, 2, lambda x, y: (200, 30, 30))
            image = (c_uint8 * len(picture)).from_buffer_copy(picture)
            options = SignOptions(reason="Geprüft".encode(), pades=1, certify=2, visible=1, page=7,
                                  rect=(c_double * 4)(50, 50, 250, 110), text=b"Signed\r\nby ctypes\n",
                                  image=image, image_len=len(picture), policy_oid=b"1.2.3.4")
            pdf = document()
            out = U8P()
            out_len = c_size_t()
            callback = SIGNER(sign)
            status = lib.pdf_sign_with(pdf, len(pdf), cert_der, len(cert_der), None, None, 0, byref(options),
                                       callback, None, byref(out), byref(out_len))
            self.assertEqual(status, 0, last_error())
            self.assertEqual(len(calls), 1)
            signed = ctypes.string_at(out, out_len.value)
            lib.pdf_buffer_free(out, out_len.value)

            path = os.path.join(tmp, "signed.pdf")
            with open(path, "wb") as f:
                f.write(signed)
            report = run("pdfsig", path).stdout
            self.assertIn("Signature is Valid", report)
            self.assertIn("Total document signed", report)
            self.assertIn("ETSI.CAdES.detached", report)
            self.assertIn(b"/Rect [50 50 250 110]", signed)
            self.assertIn(b"(by ctypes) Tj", signed)


if __name__ == "__main__":
    unittest.main()
