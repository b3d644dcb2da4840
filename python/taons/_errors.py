"""The exceptions of taons."""

import os as _os


class FloatError(ArithmeticError):
    """A step failed with a floating-point error (division by zero, invalid operation,
    overflow).

    ``step`` is the number of the step that failed, ``message`` the error as taons-cli
    prints it ("Floating point overflow"). The simulation is left as it was before that step.
    """

    def __init__(self, step, message):
        super().__init__(step, message)
        self.step = step
        self.message = message

    def __str__(self):
        return f"step {self.step}: {self.message}"


class FileError(OSError):
    """A file could not be read or written.

    ``filename`` names the file, ``message`` says what went wrong ("File not found",
    "Read beyond end of file" for a file shorter than a record), ``code`` is the program's
    own result code of the failure, ``cause`` the system's error number behind it (0 when
    there is none; ``errno`` and ``strerror`` then say it as OSError does). str() reads as
    taons-cli's message, on one line (control characters in the name shown as \\n, \\xNN):
    "FILE: File not found (No such file or directory)".
    """

    def __init__(self, filename, message, code, cause=0):
        super().__init__(message)
        self.filename = filename
        self.message = message
        self.code = code
        self.cause = cause
        if cause:
            self.errno = cause
            self.strerror = _os.strerror(cause)

    def __str__(self):
        from taons._core import _name_text  # the program's own one-line form of a name

        text = f"{_name_text(self.filename)}: {self.message}"
        return f"{text} ({_os.strerror(self.cause)})" if self.cause else text

    def __reduce__(self):
        return (type(self), (self.filename, self.message, self.code, self.cause))


class ArchiveError(ValueError):
    """A file that is not a taons run archive, or a damaged one; or a step outside an archive.

    str() is the message taons-cli prints for it. ``filename`` names the file, ``message`` is
    that message, ``kind`` says what is wrong in a word: "not_hdf5", "damaged_hdf5",
    "not_h5md", "other_program" (another program's H5MD file), "damaged" (one of ours, damaged
    as ``flaw`` says), "step_outside", "other_run" or "in_use" (an archive in progress of
    another run, or one another run is writing). ``flaw`` is "none" but for a damaged archive:
    "missing", "unreadable", "wrong_shape", "wrong_type", "taon_count", "step_order",
    "step_range", "gap", "link" (a link out of the file), "virtual", "external", "filter",
    "too_large", "checksum", "mismatch" (a stored value that is not its record's),
    "not_finite" or "interval".
    """

    def __init__(self, filename, message, kind="damaged", flaw="none"):
        super().__init__(message)
        self.filename = filename
        self.message = message
        self.kind = kind
        self.flaw = flaw

    def __str__(self):
        return self.message

    def __reduce__(self):
        return (type(self), (self.filename, self.message, self.kind, self.flaw))
