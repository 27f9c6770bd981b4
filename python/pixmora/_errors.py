"""The exception the kernel's failures are raised as."""


class Error(Exception):
    """A kernel result other than success.

    ``code`` is the result code (``-9``), ``name`` its name (``"RESULT_FORMAT"``) and
    ``message`` the kernel's sentence for it. Picklable, so that it crosses process boundaries.
    """

    def __init__(self, code: int, name: str, message: str = "") -> None:
        super().__init__(code, name, message)
        self.code = code
        self.name = name
        self.message = message

    def __str__(self) -> str:
        text = self.message or "the kernel failed"
        return f"{text} ({self.name} {self.code})"
