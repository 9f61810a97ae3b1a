"""The shared library exports exactly the functions the public header declares."""
import os
import re
import subprocess
import unittest

LIB = os.environ["FOLIVANT_LIB"]
HEADER = os.path.join(os.environ["FOLIVANT_SOURCE_DIR"], "include", "folivant.h")


def declared():
    text = open(HEADER, encoding="utf-8").read()
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    return set(re.findall(r"\b(pdf_[a-z0-9_]+)\s*\(", text))


def exported():
    """Every symbol the library defines for others, code or data."""
    out = subprocess.run(["nm", "-D", "--defined-only", LIB], check=True,
                         capture_output=True, text=True).stdout
    return {parts[2].split("@")[0] for parts in map(str.split, out.splitlines()) if len(parts) >= 3}


PROTOTYPE = re.compile(r"PDF_API\s[^;{}]*?\b(pdf_[a-z0-9_]+)\s*\(([^)]*)\)\s*PDF_NOEXCEPT\s*;")


def prototypes():
    """(text before, name, parameters) of each prototype in the header."""
    text = open(HEADER, encoding="utf-8").read()
    for m in PROTOTYPE.finditer(text):
        params = [p.strip() for p in m.group(2).split(",") if p.strip() not in ("", "void")]
        yield text[:m.start()], m.group(1), params


def argument_kinds(params):
    """One letter a parameter: o an out-parameter, d a double, i anything else."""
    kinds = ""
    for p in params:
        name = p.split()[-1].lstrip("*")
        if name.startswith("out"):
            kinds += "o"
        elif re.fullmatch(r"double\s+\w+", p):
            kinds += "d"
        else:
            kinds += "i"
    return kinds


class Exports(unittest.TestCase):
    def test_exports_match_header(self):
        self.assertEqual(exported(), declared())

    def test_one_documented_prototype_per_export(self):
        names = [name for _, name, _ in prototypes()]
        self.assertEqual(sorted(names), sorted(declared()))  # each declared once, PDF_API ... PDF_NOEXCEPT
        for before, name, _ in prototypes():
            with self.subTest(name=name):
                self.assertTrue(before.rstrip().endswith("*/"), f"{name} has no comment above it")

    def test_integers_and_pointers_then_doubles_then_out_parameters(self):
        # x86-64 passes integer-class and double arguments in separate
        # registers; this order keeps every binding's view the same.
        for _, name, params in prototypes():
            with self.subTest(name=name):
                self.assertRegex(argument_kinds(params), r"^i*d*o*$", params)

    def test_soname(self):
        out = subprocess.run(["objdump", "-p", LIB], check=True, capture_output=True, text=True).stdout
        self.assertRegex(out, r"SONAME\s+libfolivant\.so\.0")


if __name__ == "__main__":
    unittest.main()
