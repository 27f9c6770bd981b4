from typing import Callable, Dict, Iterable, List, Optional, Sequence

FORMATS: Dict[str, str]
DEFAULT_CHUNK: int
EXIT_SUCCESS: int
EXIT_NOT_RECOGNISED: int
EXIT_ERROR: int

class Outcome:
    source: str
    output: str
    status: str
    message: str

class Report:
    outcomes: List[Outcome]
    def count(self, status: str) -> int: ...
    @property
    def failures(self) -> List[Outcome]: ...
    @property
    def exit_status(self) -> int: ...

def output_path(source: str, out_dir: str, to: str) -> str: ...
def expand_inputs(inputs: Iterable[str]) -> List[str]: ...
def chunk_size(files: int, workers: int, largest: int = ...) -> int: ...
def convert(
    inputs: Sequence[str],
    out_dir: str,
    to: str = ...,
    *,
    client: object = ...,
    scheduler: Optional[str] = ...,
    workers: Optional[int] = ...,
    skip_existing: bool = ...,
    use_preview: bool = ...,
    dpi: Optional[float] = ...,
    no_render: bool = ...,
    time_limit: Optional[float] = ...,
    chunk: int = ...,
    progress: bool = ...,
    on_result: Optional[Callable[[List[Outcome]], None]] = ...,
) -> Report: ...
def main(argv: Optional[Sequence[str]] = ...) -> int: ...

class WorkersLackPackage(RuntimeError): ...

def summary(report: Report) -> Dict[str, object]: ...
def render_options(no_render: bool, time_limit: Optional[float]) -> Dict[str, object]: ...
