"""ctypes bindings of the public interface shared by the Python host tests."""
import ctypes
import os
import shutil
import subprocess
from ctypes import POINTER, c_char_p, c_double, c_int32, c_size_t, c_uint8, c_uint32, c_void_p

lib = ctypes.CDLL(os.environ["FOLIVANT_LIB"])

U8P = POINTER(c_uint8)
STRS = POINTER(c_char_p)

_SIGNATURES = {
    "pdf_version": (c_char_p, []),
    "pdf_last_error_message": (c_char_p, []),
    "pdf_buffer_free": (None, [U8P, c_size_t]),
    "pdf_document_new": (c_void_p, []),
    "pdf_document_free": (None, [c_void_p]),
    "pdf_document_page_count": (c_int32, [c_void_p]),
    "pdf_document_add_page": (c_int32, [c_void_p]),
    "pdf_document_add_page_sized": (c_int32, [c_void_p, c_double, c_double]),
    "pdf_document_set_default_size": (c_int32, [c_void_p, c_double, c_double]),
    "pdf_document_set_version": (c_int32, [c_void_p, c_uint32]),
    "pdf_document_tagged": (c_int32, [c_void_p]),
    "pdf_document_pdfa": (c_int32, [c_void_p]),
    "pdf_document_pdfa_level": (c_int32, [c_void_p, c_uint32]),
    "pdf_document_set_info": (c_int32, [c_void_p] + [c_char_p] * 5),
    "pdf_document_add_font": (c_int32, [c_void_p, c_char_p, c_size_t, POINTER(c_int32)]),
    "pdf_document_add_font_file": (c_int32, [c_void_p, c_char_p, POINTER(c_int32)]),
    "pdf_document_add_image_jpeg": (c_int32, [c_void_p, c_char_p, c_size_t, POINTER(c_int32)]),
    "pdf_document_add_image_png": (c_int32, [c_void_p, c_char_p, c_size_t, POINTER(c_int32)]),
    "pdf_document_add_image_file": (c_int32, [c_void_p, c_char_p, POINTER(c_int32)]),
    "pdf_document_attach_file": (c_int32, [c_void_p, c_char_p, c_char_p, c_char_p, c_size_t, c_int32,
                                           c_char_p]),
    "pdf_document_facturx": (c_int32, [c_void_p, c_char_p, c_size_t, c_int32]),
    "pdf_document_text_field": (c_int32, [c_void_p, c_char_p, c_size_t, c_char_p] + [c_double] * 5),
    "pdf_document_checkbox": (c_int32, [c_void_p, c_char_p, c_size_t, c_int32] + [c_double] * 4),
    "pdf_document_radio_group": (c_int32, [c_void_p, c_char_p, c_size_t, c_size_t, POINTER(c_double), STRS,
                                           c_int32]),
    "pdf_document_dropdown": (c_int32, [c_void_p, c_char_p, c_size_t, c_char_p, c_int32] + [c_double] * 5),
    "pdf_document_add_bookmarks": (c_int32, [c_void_p, c_size_t, POINTER(c_int32), STRS, POINTER(c_size_t),
                                             POINTER(c_double), POINTER(c_int32)]),
    "pdf_document_write": (c_int32, [c_void_p, POINTER(U8P), POINTER(c_size_t)]),
    "pdf_document_save": (c_int32, [c_void_p, c_char_p]),
    "pdf_page_rect": (c_int32, [c_void_p] + [c_double] * 4),
    "pdf_page_fill": (c_int32, [c_void_p]),
    "pdf_page_stroke": (c_int32, [c_void_p]),
    "pdf_page_set_fill_rgb": (c_int32, [c_void_p] + [c_double] * 3),
    "pdf_page_set_stroke_rgb": (c_int32, [c_void_p] + [c_double] * 3),
    "pdf_page_set_line_width": (c_int32, [c_void_p, c_double]),
    "pdf_page_draw_image": (c_int32, [c_void_p, c_int32] + [c_double] * 4),
    "pdf_page_show_text": (c_int32, [c_void_p, c_int32, c_char_p, c_uint32] + [c_double] * 3),
    "pdf_page_paragraph": (c_int32, [c_void_p, c_int32, c_int32, c_char_p] + [c_double] * 4),
    "pdf_page_figure": (c_int32, [c_void_p, c_int32, c_char_p] + [c_double] * 4),
    "pdf_page_link_uri": (c_int32, [c_void_p, c_char_p] + [c_double] * 4),
    "pdf_page_link_to_page": (c_int32, [c_void_p, c_size_t, c_int32] + [c_double] * 5),
    "pdf_page_count": (c_int32, [c_char_p, c_size_t, POINTER(c_size_t)]),
    "pdf_measure_pages_json": (c_int32, [c_char_p, c_size_t, POINTER(U8P), POINTER(c_size_t)]),
    "pdf_inspect_json": (c_int32, [c_char_p, c_size_t, POINTER(U8P), POINTER(c_size_t)]),
}

for _name, (_res, _args) in _SIGNATURES.items():
    _fn = getattr(lib, _name)
    _fn.restype = _res
    _fn.argtypes = _args

DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def font_bytes(test, path=DEJAVU):
    """The font file's bytes; skips the test when its package is missing."""
    if not os.path.exists(path):
        if os.environ.get("FOLIVANT_REQUIRE_CHECKERS"):
            raise AssertionError(f"{path} missing")
        test.skipTest(f"{path} missing")
    with open(path, "rb") as f:
        return f.read()


def last_error():
    m = lib.pdf_last_error_message()
    return None if m is None else m.decode("utf-8")


def array(ctype, values):
    return (ctype * len(values))(*values)


def strings(values):
    return (c_char_p * len(values))(*values)


def new_id():
    return c_int32(-1)


def buffer_call(fn, *args):
    """Calls an export whose last two arguments are an output buffer; returns
    the status and, on success, the bytes (the buffer is released)."""
    out = U8P()
    out_len = c_size_t()
    status = fn(*args, ctypes.byref(out), ctypes.byref(out_len))
    if status != 0:
        return status, None
    data = ctypes.string_at(out, out_len.value)
    lib.pdf_buffer_free(out, out_len.value)
    return status, data


def write(doc):
    """The document's bytes, or raises with the status and message."""
    status, data = buffer_call(lib.pdf_document_write, doc)
    if status != 0:
        raise RuntimeError(f"write failed ({status}): {last_error()}")
    return data


def _missing(what):
    if os.environ.get("FOLIVANT_REQUIRE_CHECKERS"):
        raise AssertionError(f"{what} missing")
    return False


def have(tool):
    """Whether the checker is on PATH (required when FOLIVANT_REQUIRE_CHECKERS is set)."""
    return True if shutil.which(tool) else _missing(tool)


def have_module(module, name):
    """Whether an optional Python module was imported; required likewise."""
    return True if module is not None else _missing(name)


def run(*args):
    return subprocess.run(list(args), capture_output=True, text=True)


def verapdf():
    """The veraPDF checker beside the repository (../shared/tools/verapdf/check),
    or None when it is not there (required when FOLIVANT_REQUIRE_CHECKERS is set)."""
    path = os.path.join(os.environ["FOLIVANT_SOURCE_DIR"], "..", "shared", "tools", "verapdf", "check")
    return path if os.access(path, os.X_OK) else _missing(path)


def run_verapdf(paths):
    """Validates the files in one run (Java starts once), each against the
    level its metadata claims. Java never runs under the sanitizers' runtime."""
    env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS")}
    return subprocess.run([verapdf(), *paths], capture_output=True, text=True, env=env)


def png_bytes(width, height, pixel):
    """An 8-bit RGB PNG whose pixel (x, y) is pixel(x, y), an (r, g, b) tuple."""
    import struct
    import zlib

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) +
            chunk(b"IEND", b""))
