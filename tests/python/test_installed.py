# The module as installed (cmake --install into a folder of the test's own): it imports from
# lib/python3/dist-packages and finds the examples in share/taons/examples.
import os
import subprocess
import sys

import pytest

BUILD = os.environ.get("TAONS_BUILD_DIR")
CMAKE = os.environ.get("TAONS_CMAKE", "cmake")


@pytest.mark.skipif(not BUILD, reason="needs TAONS_BUILD_DIR")
def test_the_installed_module_imports_and_runs(tmp_path):
    prefix = tmp_path / "usr"
    # cmake itself without the sanitizer run-time a sanitized build preloads for the module.
    plain = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS")}
    installed = subprocess.run([CMAKE, "--install", BUILD, "--prefix", str(prefix)], env=plain,
                               capture_output=True, text=True, timeout=120)
    assert installed.returncode == 0, installed.stderr
    package = prefix / "lib" / "python3" / "dist-packages"
    assert (package / "taons" / "__init__.pyi").is_file()
    assert (prefix / "share" / "doc" / "taons" / "examples" / "python" / "sweep_bound.py").is_file()
    assert (prefix / "share" / "doc" / "taons" / "examples" / "python" /
            "energy-drift.ipynb").is_file()
    # Only the installed copy is on the path, in a folder away from the build tree.
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["PYTHONPATH"] = str(package)
    done = subprocess.run(
        [sys.executable, "-c",
         "import taons; sim = taons.example('square'); sim.steps(100); "
         "assert sim.picture().startswith(bytes([137, 80, 78, 71])); "
         "print(taons.__file__); print(taons.examples()[0].path)"],
        cwd=tmp_path, env=env, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    module, example = done.stdout.splitlines()
    assert module.startswith(str(package))
    assert example.startswith(str(prefix / "share" / "taons" / "examples"))
