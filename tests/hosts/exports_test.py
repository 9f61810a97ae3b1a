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


class Exports(unittest.TestCase):
    def test_exports_match_header(self):
        self.assertEqual(exported(), declared())

    def test_soname(self):
        out = subprocess.run(["objdump", "-p", LIB], check=True, capture_output=True, text=True).stdout
        self.assertRegex(out, r"SONAME\s+libfolivant\.so\.0")


if __name__ == "__main__":
    unittest.main()
