from typing import Any, Dict, List, Optional, Tuple

import numpy

def set_codec_directory(directory: str) -> None: ...
def codec_directory() -> str: ...
def writer_options() -> List[str]: ...
def info_path(
    path: str,
    use_preview: bool,
    dpi: Optional[float],
    codec: Optional[str] = ...,
    time_limit: Optional[float] = ...,
    no_render: bool = ...,
) -> Dict[str, Any]: ...
def info_bytes(
    data: Any,
    use_preview: bool,
    dpi: Optional[float],
    codec: Optional[str] = ...,
    time_limit: Optional[float] = ...,
    no_render: bool = ...,
) -> Dict[str, Any]: ...
def load_path(
    path: str,
    use_preview: bool,
    dpi: Optional[float],
    codec: Optional[str] = ...,
    time_limit: Optional[float] = ...,
    no_render: bool = ...,
) -> Tuple[numpy.ndarray, Dict[str, Any]]: ...
def load_bytes(
    data: Any,
    use_preview: bool,
    dpi: Optional[float],
    codec: Optional[str] = ...,
    time_limit: Optional[float] = ...,
    no_render: bool = ...,
) -> Tuple[numpy.ndarray, Dict[str, Any]]: ...
def save(array: numpy.ndarray, bilevel: bool, path: Optional[str], options: Dict[str, Any]) -> Optional[bytes]: ...
def cmyk_to_rgb(array: numpy.ndarray) -> numpy.ndarray: ...
