# The example notebook runs cell by cell in a real kernel (Debian's python3), as Jupyter runs it.
import base64
import os

import nbformat
import pytest
from nbclient import NotebookClient

import taons

SOURCE = os.environ.get("TAONS_SOURCE_DIR",
                        os.path.join(os.path.dirname(__file__), "..", ".."))
NOTEBOOK = os.path.join(SOURCE, "examples", "python", "energy-drift.ipynb")


def test_the_energy_drift_notebook_runs_without_an_error(tmp_path):
    notebook = nbformat.read(NOTEBOOK, as_version=4)
    nbformat.validate(notebook)
    # The kernel inherits this environment: the module's PYTHONPATH, matplotlib's Agg backend.
    client = NotebookClient(notebook, kernel_name="python3", timeout=120,
                            resources={"metadata": {"path": str(tmp_path)}})
    client.execute()  # raises CellExecutionError on any cell's error

    code = [cell for cell in notebook.cells if cell.cell_type == "code"]
    assert code and all(cell.execution_count for cell in code)
    errors = [out for cell in code for out in cell.outputs if out.output_type == "error"]
    assert errors == []
    # The simulation's own cell shows it as the view draws it.
    shown = [out for out in code[0].outputs if out.output_type == "execute_result"]
    assert len(shown) == 1
    png = base64.b64decode(shown[0].data["image/png"])
    assert png == taons.example("bound-pair").picture()
    assert shown[0].data["text/plain"] == repr(taons.example("bound-pair"))
    # The drift is measured: each dt's largest drift printed, halving with dt.
    printed = "".join(out.get("text", "") for cell in code for out in cell.outputs
                      if out.output_type == "stream" and out.name == "stdout")
    largest = {line.split(":")[0]: float(line.split()[-1]) for line in printed.splitlines()
               if "largest |drift|" in line}
    assert sorted(largest) == ["dt = 0.001", "dt = 0.002", "dt = 0.004"]
    assert largest["dt = 0.004"] > largest["dt = 0.002"] > largest["dt = 0.001"] > 0
    assert largest["dt = 0.004"] / largest["dt = 0.001"] == pytest.approx(4, rel=0.1)
