#!/usr/bin/python3
"""Makes a good run archive and one hostile copy of it per case, for the tests of every reader.

    /usr/bin/python3 hostile_archives.py OUTDIR [GOOD.h5]

Without GOOD.h5 it runs taons-cli ($TAONS_CLI, else build/default/taons-cli of this checkout)
on the cluster example. Writes OUTDIR/good.h5, OUTDIR/first_layout.h5 (the same run as the first layout stored it,
which is not hostile: every reader reads it), OUTDIR/<case>.h5 and what some cases point to
(OUTDIR/outside.h5), and prints one line per case: <case> TAB <flaw or kind> TAB <a fragment
of the message>.
"""

import os
import shutil
import subprocess
import sys

import h5py
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
G = "particles/taons"
ELEMENTS = ("position", "velocity", "id", "record")


def good_archive(path):
    cli = os.environ.get("TAONS_CLI") or os.path.join(ROOT, "build", "default", "taons-cli")
    subprocess.run([cli, "run", os.path.join(ROOT, "examples", "cluster.dao"), "--steps", "300",
                    "--every", "10", "--archive", path, "-q"], check=True)


def replace(f, path, make):
    """Puts a dataset made by make(group, name, old) in the place of path."""
    old = f[path][()]
    group, name = path.rsplit("/", 1)
    del f[path]
    make(f[group], name, old)


def relink(f, shared):
    """Points every element's step or time at position's again after position's was replaced."""
    groups = [f"{G}/{element}" for element in ELEMENTS[1:]]
    groups += [f"observables/{name}" for name in f.get("observables", {})]
    for group in groups:
        del f[f"{group}/{shared}"]
        f[f"{group}/{shared}"] = f[f"{G}/position/{shared}"]


def chunked(group, name, data, dtype=None):
    chunks = (min(len(data), 32),) + tuple(data.shape[1:])
    group.create_dataset(name, data=data, dtype=dtype or data.dtype, chunks=chunks,
                         maxshape=(None,) + tuple(data.shape[1:]), fletcher32=True)


def external_link(f, out):
    with h5py.File(os.path.join(out, "outside.h5"), "w") as o:
        o["value"] = f[f"{G}/record/value"][()]
    del f[f"{G}/record/value"]
    f[f"{G}/record/value"] = h5py.ExternalLink("outside.h5", "value")


def soft_loop(f, out):
    del f[f"{G}/velocity/value"]
    f[f"{G}/velocity/value"] = h5py.SoftLink(f"/{G}/velocity/value")


def virtual(f, out, missing=False):
    data = f[f"{G}/record/value"][()]
    source = os.path.join(out, "missing-source.h5" if missing else "outside.h5")
    if not missing:
        with h5py.File(source, "a") as o:
            if "value" not in o:
                o["value"] = data
    layout = h5py.VirtualLayout(shape=data.shape, dtype=data.dtype)
    layout[...] = h5py.VirtualSource(source, "value", shape=data.shape)
    del f[f"{G}/record/value"]
    f[G]["record"].create_virtual_dataset("value", layout)


def declared_frames(f, out):
    # Declares 2^31 frames of steps, none of them stored: a file of kilobytes.
    def make(group, name, old):
        group.create_dataset(name, shape=(2**31,), dtype="<i8", chunks=(32,), maxshape=(None,),
                             fletcher32=True)
    replace(f, f"{G}/position/step", make)
    relink(f, "step")


def step_edit(change):
    def edit(f, out):
        steps = f[f"{G}/position/step"]
        values = steps[()]
        change(values)
        steps[...] = values
    return edit


def huge_gap(values):
    values[-1] = 2**31 - 1


def unsorted(values):
    values[3] = values[2] - 5


def duplicate(values):
    values[3] = values[2]


def flipped_bit(f, out):
    # The record chunk's stored bytes, changed behind HDF5's back once the file is closed.
    info = f[f"{G}/record/value"].id.get_chunk_info(0)
    return info.byte_offset + info.size // 2


def last_record_edit(change):
    def edit(f, out):
        records = f[f"{G}/record/value"]
        last = records[-1].copy()
        change(last)
        records[-1] = last
    return edit


def nan_x(record):
    # X of taon 1 (offset 424) as an 80-bit quiet not-a-number.
    record[424:434] = np.frombuffer(b"\x00" * 7 + b"\xc0\xff\x7f", dtype=np.uint8)


def moved_position(f, out):
    positions = f[f"{G}/position/value"]
    last = positions[-1].copy()
    last[0, 0] += 1.0
    positions[-1] = last


def int8_records(f, out):
    replace(f, f"{G}/record/value",
            lambda group, name, old: chunked(group, name, old.astype(np.int8), np.int8))


def string_steps(f, out):
    replace(f, f"{G}/position/step",
            lambda group, name, old: group.create_dataset(
                name, data=np.array([str(v).encode() for v in old], dtype="S12")))
    relink(f, "step")


def float_steps(f, out):
    replace(f, f"{G}/position/step",
            lambda group, name, old: chunked(group, name, old.astype(np.float64) + 0.5))
    relink(f, "step")


def unfiltered_records(f, out):
    replace(f, f"{G}/record/value", lambda group, name, old: group.create_dataset(name, data=old))


def external_storage(f, out):
    data = f["parameters/A"][()]
    raw = os.path.join(out, "outside.raw")
    data.astype("<f8").tofile(raw)
    del f["parameters/A"]
    f["parameters"].create_dataset("A", shape=data.shape, dtype="<f8",
                                   external=[(raw, 0, data.nbytes)])


def taon_count(f, out):
    f["parameters/taons_exact/taon_count"][()] = 99


def other_program(f, out):
    f["h5md/creator"].attrs["name"] = np.bytes_("another")


def missing_records(f, out):
    del f[f"{G}/record/value"]


# name, how the copy is made, the flaw (or kind) it is refused with, a fragment of the message
CASES = [
    ("external_link", external_link, "link", "is a link out of the archive"),
    ("soft_link_loop", soft_loop, "link", "is a link out of the archive"),
    ("virtual_dataset", virtual, "virtual", "is a virtual dataset"),
    ("virtual_missing_source", lambda f, o: virtual(f, o, True), "virtual", "is a virtual dataset"),
    ("declared_2_31_frames", declared_frames, "too_large", "declares more data than the file"),
    ("huge_step_gap", step_edit(huge_gap), "gap", "more than its interval"),
    ("flipped_bit", flipped_bit, "checksum", "fails its checksum"),
    ("nan_record", last_record_edit(nan_x), "not_finite", "not a finite number"),
    ("moved_position", moved_position, "mismatch", "disagrees with the record"),
    ("int8_records", int8_records, "wrong_type", "is not stored as the archive's type"),
    ("string_steps", string_steps, "wrong_type", "is not stored as the archive's type"),
    ("float_steps", float_steps, "wrong_type", "is not stored as the archive's type"),
    ("unsorted_steps", step_edit(unsorted), "step_order", "its steps are not in order"),
    ("duplicate_steps", step_edit(duplicate), "step_order", "its steps are not in order"),
    ("unfiltered_records", unfiltered_records, "filter", "filters"),
    ("external_storage", external_storage, "external", "keeps its data in another file"),
    ("taon_count", taon_count, "taon_count", "the taon count is out of range"),
    ("missing_records", missing_records, "missing", "is missing"),
    ("other_program", other_program, "other_program", "made by another"),
]


def first_layout(f):
    """Rewrites an archive as the first layout (taons 1.0) stored it: contiguous datasets without
    checksums, and no interval."""
    for element in ELEMENTS:
        for name in ("value",) if element != "position" else ("step", "time", "value"):
            path = f"{G}/{element}/{name}"
            data = f[path][()]
            del f[path]
            f[path] = data
    for element in ELEMENTS[1:]:
        relink(f, "step")
        relink(f, "time")
        break
    for name in ("first_present", "first_copies"):
        path = f"parameters/taons_exact/{name}"
        data = f[path][()]
        del f[path]
        f[path] = data
    del f["parameters/taons_exact/every"]
    if "observables" in f:
        del f["observables"]


def make(out, good=None):
    os.makedirs(out, exist_ok=True)
    target = os.path.join(out, "good.h5")
    if good:
        shutil.copyfile(good, target)
    else:
        good_archive(target)
    lines = []
    for name, edit, flaw, fragment in CASES:
        path = os.path.join(out, name + ".h5")
        shutil.copyfile(target, path)
        with h5py.File(path, "r+") as f:
            flip = edit(f, out)
        if isinstance(flip, int):
            with open(path, "r+b") as raw:
                raw.seek(flip)
                byte = raw.read(1)[0]
                raw.seek(flip)
                raw.write(bytes([byte ^ 0x10]))
        lines.append(f"{name}\t{flaw}\t{fragment}")
    # Not hostile: an archive of the first layout, which every reader still reads.
    shutil.copyfile(target, os.path.join(out, "first_layout.h5"))
    with h5py.File(os.path.join(out, "first_layout.h5"), "r+") as f:
        first_layout(f)
    with open(os.path.join(out, "not_hdf5.h5"), "w") as f:
        f.write("step,taon,x\n")
    lines.append("not_hdf5\tnot_hdf5\tis not an HDF5 file")
    return lines


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    print("\n".join(make(*sys.argv[1:])))
