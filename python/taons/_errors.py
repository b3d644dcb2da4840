"""The exceptions of taons."""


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
    """A configuration file could not be read or written.

    ``filename`` names the file, ``message`` says what went wrong ("File not found",
    "Read beyond end of file" for a file shorter than a record), ``code`` is the program's
    own result code of the failure.
    """

    def __init__(self, filename, message, code):
        super().__init__(message)
        self.filename = filename
        self.message = message
        self.code = code

    def __str__(self):
        return f"{self.filename}: {self.message}"

    def __reduce__(self):
        return (type(self), (self.filename, self.message, self.code))
