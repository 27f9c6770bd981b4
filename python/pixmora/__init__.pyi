import os
from typing import Any, BinaryIO, Dict, Optional, Tuple, Union

import numpy

from ._errors import Error as Error

__version__: str
CODEC_DIRECTORY: str
RESULT_NOT_RECOGNISED: int
RESULT_FILE_OPEN: int
RESULT_FILE_CREATE: int
FORMAT_NAMES: Dict[int, str]

Source = Union[str, os.PathLike[str], os.PathLike[bytes], bytes, bytearray, memoryview, BinaryIO]
Target = Union[str, os.PathLike[str], bytearray, BinaryIO, None]

def info(
    source: Source,
    *,
    use_preview: bool = ...,
    dpi: Optional[float] = ...,
    time_limit: Optional[float] = ...,
    no_render: bool = ...,
) -> Dict[str, Any]: ...
def load(
    source: Source,
    *,
    use_preview: bool = ...,
    dpi: Optional[float] = ...,
    time_limit: Optional[float] = ...,
    no_render: bool = ...,
    mode: Optional[str] = ...,
) -> numpy.ndarray: ...
def save(
    array: numpy.ndarray,
    target: Target = ...,
    *,
    color: Any = ...,
    compress: Any = ...,
    dpi: Any = ...,
    preview: Any = ...,
    cmyk: Any = ...,
    quality: Any = ...,
    binary: Any = ...,
    background: Any = ...,
    alpha: Any = ...,
) -> Optional[bytes]: ...
def writer_options() -> Tuple[str, ...]: ...
