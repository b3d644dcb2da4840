# The two example scripts run as a user starts them, and write their pictures.
import os
import subprocess
import sys

import pytest

SOURCE = os.environ.get("TAONS_SOURCE_DIR",
                        os.path.join(os.path.dirname(__file__), "..", ".."))
SCRIPTS = os.path.join(SOURCE, "examples", "python")

PNG = b"\x89PNG\r\n\x1a\n"


def run(script, *args, cwd):
    done = subprocess.run([sys.executable, os.path.join(SCRIPTS, script), *args], cwd=cwd,
                          capture_output=True, text=True, timeout=240,
                          env=dict(os.environ, MPLBACKEND="Agg"))
    assert done.returncode == 0, done.stderr
    return done.stdout


def test_run_and_plot(tmp_path):
    out = run("run_and_plot.py", "--example", "planet", "--steps", "2000", "--out", "p.png",
              cwd=tmp_path)
    assert "p.png: " in out and "of 2000 steps" in out
    assert (tmp_path / "p.png").read_bytes().startswith(PNG)


def test_sweep_bound_on_a_local_cluster(tmp_path):
    pytest.importorskip("distributed")
    out = run("sweep_bound.py", "--steps", "4000", "--workers", "2", "--out", "b.png",
              cwd=tmp_path)
    assert "of 200 stay bound" in out, out
    assert (tmp_path / "b.png").read_bytes().startswith(PNG)
