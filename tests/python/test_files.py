# Every file door of the module against a table of targets it cannot use: each refusal is a
# taons.FileError naming the file and carrying the system's cause, on one line. Run as the
# user running the tests and, when that is root, again as nobody through setpriv (the cases
# of permissions only bite an ordinary user).
import errno
import json
import os
import shutil
import subprocess
import sys
import tempfile

import pytest

import taons

# Run in a folder the script makes under argv[1]: one JSON line per door and case.
SCRIPT = r"""
import json, os, sys
import taons

square = taons.figure("square")


def make(top):
    # A folder of its own for each door, so no door sees what another one wrote.
    os.mkdir(top)
    os.chdir(top)
    square.save("good.dao")
    open("file", "w").close()
    os.symlink("loop", "loop")
    os.symlink("no/such/folder/x.dao", "dangling")
    os.mkdir("closed")
    square.save("closed/inside.dao")
    os.chmod("closed", 0)
    square.save("secret.dao")
    os.chmod("secret.dao", 0)
    os.mkdir("ro")
    os.chmod("ro", 0o555)
    square.save("commented.dao")
    with open("commented.txt", "w") as f:
        f.write("a comment\r\n")
    os.chmod("commented.txt", 0)


cases = {
    "missing": "missing.dao",
    "missing folder": "no/such/x.dao",
    "through a file": "file/x.dao",
    "link loop": "loop",
    "dangling link": "dangling",
    "name too long": "x" * 300,
    "in a closed folder": "closed/inside.dao",
    "unreadable": "secret.dao",
    "read-only folder": "ro/x.dao",
    "an unreadable comment": "commented.dao",
    "a name with a line end": "line\nend\x1b[31m.dao",
}
doors = {
    "Simulation(path)": lambda p: taons.Simulation(p),
    "save": lambda p: square.save(p),
    "steps(archive=)": lambda p: taons.figure("square").steps(2, archive=p),
    "Archive(path)": lambda p: taons.Archive(p),
    "comment": lambda p: taons._core._load_comment(p),
}
for number, (door, act) in enumerate(doors.items()):
    top = os.path.join(sys.argv[1], str(number))
    make(top)
    for case, name in cases.items():
        path = os.path.join(top, name)
        try:
            act(path)
            print(json.dumps([door, case, "done"]))
        except taons.FileError as e:
            print(json.dumps([door, case, "FileError", e.filename, e.cause, e.errno, e.strerror,
                              str(e), e.message]))
        except Exception as e:
            print(json.dumps([door, case, type(e).__name__, str(e)]))
"""

E = errno
WRITERS = ("save", "steps(archive=)")
# case -> {door: what it gives}, None for every other door: a cause (errno), "done" where the
# door may do it, or the error of a file that is there but no archive.
ANYONE = {
    "missing": {**dict.fromkeys(WRITERS, "done"), "comment": "done", None: E.ENOENT},
    "missing folder": {"comment": "done", None: E.ENOENT},
    "through a file": {"comment": "done", None: E.ENOTDIR},
    "link loop": {"comment": "done", None: E.ELOOP},
    "dangling link": {"comment": "done", None: E.ENOENT},
    "name too long": {None: E.ENAMETOOLONG},
    "a name with a line end": {**dict.fromkeys(WRITERS, "done"), "comment": "done",
                               None: E.ENOENT},
}
# As root, what is there may be used.
ROOT = {
    "in a closed folder": {"Archive(path)": "ArchiveError", None: "done"},
    "unreadable": {"Archive(path)": "ArchiveError", None: "done"},
    "read-only folder": {"Simulation(path)": E.ENOENT, "Archive(path)": E.ENOENT, None: "done"},
    "an unreadable comment": {"Archive(path)": "ArchiveError", None: "done"},
}
# An ordinary user meets besides folders and files it may not use.
ORDINARY = {
    "in a closed folder": {None: E.EACCES},
    "unreadable": {"comment": "done", None: E.EACCES},
    "read-only folder": {**dict.fromkeys(WRITERS, E.EACCES), "comment": "done",
                         None: E.ENOENT},
    "an unreadable comment": {"Archive(path)": "ArchiveError", "comment": E.EACCES,
                              None: "done"},
}


def expected(case, door, as_root):
    row = {**ANYONE, **(ROOT if as_root else ORDINARY)}[case]
    return row.get(door, row.get(None))


def check(results, as_root, top):
    assert len(results) == 5 * 11
    for door, case, outcome, *rest in results:
        want = expected(case, door, as_root)
        where = (door, case, "as root" if as_root else "as nobody")
        if want == "done" or want == "ArchiveError":
            assert outcome == want, (where, outcome, rest)
            continue
        assert outcome == "FileError", (where, outcome, rest)
        filename, cause, errno_, strerror, text, message = rest
        if door != "comment":
            assert filename.startswith(top), (where, filename)
        assert (cause, errno_, strerror) == (want, want, os.strerror(want)), (where, rest)
        # One line that names the file, says what failed and the system's words for it.
        assert "\n" not in text and "\x1b" not in text, (where, text)
        assert text == f"{taons._core._name_text(filename)}: {message} ({os.strerror(want)})"
        if case == "a name with a line end":
            assert "line\\nend\\x1B[31m.dao" in text


def run(command, top, env=None):
    done = subprocess.run(command + ["-c", SCRIPT, top], capture_output=True, text=True,
                          timeout=120, env=env)
    assert done.returncode == 0, done.stderr[-3000:]
    return [json.loads(line) for line in done.stdout.splitlines()]


def test_every_file_door_says_the_file_and_the_cause(tmp_path):
    top = str(tmp_path / "doors")
    os.mkdir(top)
    check(run([sys.executable], top), os.geteuid() == 0, top)


@pytest.mark.skipif(os.geteuid() != 0, reason="already an ordinary user: the test above ran as one")
def test_every_file_door_as_an_ordinary_user():
    setpriv = shutil.which("setpriv")
    if not setpriv:
        pytest.skip("needs setpriv")
    # A folder of the test's own that nobody may use, with a copy of the package in it: nobody
    # may not reach the build folder itself.
    open_folder = tempfile.mkdtemp(prefix="taons-nobody-")
    try:
        os.chmod(open_folder, 0o777)
        package = os.path.dirname(taons.__file__)
        shutil.copytree(package, os.path.join(open_folder, "lib", "taons"),
                        ignore=shutil.ignore_patterns("__pycache__"))
        for root, folders, files in os.walk(open_folder):
            for name in folders + files:
                os.chmod(os.path.join(root, name), 0o755)
        top = os.path.join(open_folder, "doors")
        os.mkdir(top)
        os.chmod(top, 0o777)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
               "PYTHONPATH": os.path.join(open_folder, "lib"), "TMPDIR": open_folder,
               "HOME": open_folder, "PYTHONDONTWRITEBYTECODE": "1"}
        # A sanitized build's run-time goes along.
        env.update({k: v for k, v in os.environ.items()
                    if k == "LD_PRELOAD" or k.endswith("SAN_OPTIONS")})
        command = [setpriv, "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                   sys.executable]
        check(run(command, top, env), False, top)
    finally:
        for root, folders, _ in os.walk(open_folder):
            for name in folders:
                os.chmod(os.path.join(root, name), 0o755)
        shutil.rmtree(open_folder, ignore_errors=True)
