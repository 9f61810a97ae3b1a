"""The example host names every file it writes the way its document's path
was given: all absolute for an absolute path, all relative (to where it
runs) for a relative one, each beside the document and nothing elsewhere."""
import os
import subprocess
import sys
import tempfile

EXAMPLE = sys.argv[1]


def written(cwd, output):
    run = subprocess.run([EXAMPLE, output], cwd=cwd, capture_output=True, text=True)
    assert run.returncode == 0, run.stdout + run.stderr
    names = []
    for line in run.stdout.splitlines():
        if line.startswith("wrote "):
            names.append(line[len("wrote "):].split(" (")[0])
    return names


def check(cwd, output):
    names = written(cwd, output)
    stem = output[: -len(".pdf")]
    expected = [output, stem + "-encrypted.pdf", stem + "-signed.pdf", stem + ".png"]
    assert names == expected, names
    for name in names:
        assert os.path.isfile(os.path.join(cwd, name)), name


with tempfile.TemporaryDirectory() as runs_in, tempfile.TemporaryDirectory() as out:
    check(runs_in, os.path.join(out, "doc.pdf"))
    assert os.listdir(runs_in) == [], os.listdir(runs_in)
    os.mkdir(os.path.join(runs_in, "sub"))
    check(runs_in, os.path.join("sub", "doc.pdf"))
    assert os.listdir(runs_in) == ["sub"], os.listdir(runs_in)
print("ok")
