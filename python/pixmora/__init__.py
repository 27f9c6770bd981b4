"""Load and save EPS through the Pixmora kernel, without a PostScript interpreter for raster EPS.

``info``, ``load`` and ``save`` take a path (``str`` or ``os.PathLike``), bytes (``bytes``,
``bytearray``, ``memoryview``) or a binary file object. Files held in memory are read through the
kernel's memory streams, never through a temporary file of ours. Failures of the kernel raise
:class:`Error`; a path that cannot be opened raises ``FileNotFoundError``, ``PermissionError`` or
``IsADirectoryError``. The GIL is released while the kernel works, so threads decode in parallel.

The package carries the kernel library and the codec modules it was built with and loads them from
its own folder, whatever ``PIXMORA_CODEC_PATH`` says. Vector PostScript is still rendered by the
system's Ghostscript, in the kernel's sandbox.
"""

from __future__ import annotations

import os
import secrets
from typing import Any, BinaryIO, Dict, Optional, Tuple, Union

import numpy

from ._errors import Error
from . import _core

__all__ = ["Error", "info", "load", "save", "writer_options", "FORMAT_NAMES"]
__version__ = "0.1.0"

CODEC_DIRECTORY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "codecs")
# A package pip built carries its kernel and codec modules; a distribution's (python3-pixmora)
# uses the system's, which the kernel finds beside itself.
if os.path.isdir(CODEC_DIRECTORY):
    _core.set_codec_directory(CODEC_DIRECTORY)

RESULT_NOT_RECOGNISED = 0
RESULT_FILE_OPEN = -10
RESULT_FILE_CREATE = -14

# FILEINFO.Format of each codec's formats.
FORMAT_NAMES = {
    16: "raster EPS",
    63: "DOS EPS, TIFF preview",
    64: "DOS EPS, WMF preview",
    300: "DOS EPS, PostScript",
    1001: "TIFF",
    1002: "WMF",
    1003: "PostScript",
}
_RENDERED_FORMATS = (300, 1003)

Source = Union[str, "os.PathLike[str]", "os.PathLike[bytes]", bytes, bytearray, memoryview, BinaryIO]


def _resolve(source: Any) -> Tuple[Optional[str], Optional[memoryview]]:
    """(path, None) for a path, (None, bytes) for data in memory or a file object."""
    if isinstance(source, (str, os.PathLike)):
        return os.fsdecode(os.fspath(source)), None
    if isinstance(source, (bytes, bytearray, memoryview)):
        view = memoryview(source)
        if not view.c_contiguous:
            view = memoryview(view.tobytes())
        return None, view.cast("B") if view.format != "B" or view.ndim != 1 else view
    read = getattr(source, "read", None)
    if read is None:
        raise TypeError(
            "source must be a path, bytes-like or a binary file object, not "
            + type(source).__name__
        )
    data = read()  # an exception of the file object passes on as it is
    if not isinstance(data, (bytes, bytearray, memoryview)):
        raise TypeError("the file object must be opened in binary mode")
    return None, _resolve(data)[1]


def _raise_for_path(error: Error, path: str, writing: bool = False) -> None:
    """Raises the OSError that the path's trouble is, when it is one; else returns."""
    if writing:
        parent = os.path.dirname(os.path.abspath(path))
        if not os.path.isdir(parent):
            raise FileNotFoundError(2, "No such directory", parent) from error
        if os.path.isdir(path):
            raise IsADirectoryError(21, "Is a directory", path) from error
        if not os.access(parent, os.W_OK):
            raise PermissionError(13, "Permission denied", path) from error
        return
    try:
        with open(path, "rb"):
            pass
    except OSError as trouble:
        raise trouble from error


def _check_positive(name: str, value: Optional[float], most: float) -> Optional[float]:
    """None, or the value as a float when it is in (0, most]; ValueError naming it otherwise."""
    if value is None:
        return None
    number = float(value)
    if not 0 < number <= most:
        raise ValueError(f"{name} must be in (0, {most:g}], not {value!r}")
    return number


def _call(path_call, bytes_call, source: Any, use_preview: bool, dpi: Optional[float],
          time_limit: Optional[float], no_render: bool):
    path, data = _resolve(source)
    # Each call carries its own settings to the kernel: calls from other threads do not see them.
    settings = dict(codec=None, time_limit=_check_positive("time_limit", time_limit, 86400),
                    no_render=bool(no_render))
    dpi = _check_positive("dpi", dpi, 100000)
    if path is not None:
        try:
            return path_call(path, bool(use_preview), dpi, **settings)
        except Error as error:
            if error.code == RESULT_FILE_OPEN:
                _raise_for_path(error, path)
            raise
    return bytes_call(data, bool(use_preview), dpi, **settings)


def _with_resolution(description: Dict[str, Any], head: bytes) -> Dict[str, Any]:
    description["format_name"] = FORMAT_NAMES.get(description["format"], "")
    description["dpi"] = _resolution(description, head)
    return description


def _resolution(description: Dict[str, Any], head: bytes) -> Tuple[float, float]:
    """The picture's resolution: the renderer's for rendered PostScript, else its pixels over
    its bounding box (%%HiResBoundingBox where given; 72 dpi when no box can be read)."""
    own = description.pop("resolution", None)
    if own is not None:
        # The codec read it: a picture at its own resolution (the native path).
        return (round(own[0], 2), round(own[1], 2))
    if description["format"] in _RENDERED_FORMATS:
        dpi = float(description["render_dpi"])
        return (dpi, dpi)
    if description["format"] == 16:
        lines = head.splitlines()
        boxes = [line for line in lines if line.startswith(b"%%HiResBoundingBox:")]
        boxes += [line for line in lines if line.startswith(b"%%BoundingBox:")]
        for line in boxes:
            try:
                x0, y0, x1, y1 = (float(v) for v in line.split()[1:5])
            except ValueError:
                continue
            if x1 > x0 and y1 > y0:
                return (
                    round(description["width"] * 72.0 / (x1 - x0), 2),
                    round(description["height"] * 72.0 / (y1 - y0), 2),
                )
    return (72.0, 72.0)


_HEAD_BYTES = 64 * 1024


def _head(source_path: Optional[str], data: Optional[memoryview]) -> bytes:
    if data is not None:
        return bytes(data[:_HEAD_BYTES])
    try:
        with open(source_path, "rb") as f:
            return f.read(_HEAD_BYTES)
    except OSError:
        return b""


def info(source: Source, *, use_preview: bool = False, dpi: Optional[float] = None,
         time_limit: Optional[float] = None, no_render: bool = False) -> Dict[str, Any]:
    """Describes an EPS file (or a TIFF, WMF or PostScript file the sibling codecs read).

    Returns the kernel's FILEINFO fields: ``format`` (with ``format_name``), ``width``,
    ``height``, ``bits_per_pixel``, ``size_mem``, ``total_pages``, ``compression``,
    ``color_space`` ("Gray", "RGB", "CMYK", "Indexed", or None where the codec does not say); the
    ``codec`` that answered ("EPS", "TIF", "WMF", "PDF"), ``render_dpi`` and the picture's
    ``dpi`` as (x, y); ``native_decline``, why the PostScript codec's own reader left the page
    to the renderer ("operator 'show' paints text"), or None. ``use_preview`` describes a DOS EPS file's preview instead of its
    PostScript; ``dpi`` is the resolution vector PostScript is rendered at (default 72);
    ``time_limit`` bounds the whole call in seconds (default 30), the renderer's first pass
    included; ``no_render`` starts no PostScript interpreter. These hold for this call only.
    """
    path, data = _resolve(source)
    description = _call(_core.info_path, _core.info_bytes, path if data is None else data,
                        use_preview, dpi, time_limit, no_render)
    return _with_resolution(description, _head(path, data))


def load(source: Source, *, use_preview: bool = False, dpi: Optional[float] = None,
         time_limit: Optional[float] = None, no_render: bool = False,
         mode: Optional[str] = None) -> numpy.ndarray:
    """Loads the picture as a C-contiguous array, top row first.

    Shapes: (H, W) ``bool`` for black and white 1 bit (True is white), (H, W) ``uint8`` for
    grey (4 and 8 bits, and 1 bit through a palette that is not black and white), (H, W, 3)
    ``uint8`` RGB for 24 bits and colour palettes, (H, W, 4) ``uint8`` for 32 bits (RGBA). When
    the kernel's bitmap already has that layout the array shares it; otherwise it is one copy.
    ``dpi``, ``time_limit`` and ``no_render`` are as for info(); without rendering a page that
    needs it raises Error RESULT_RENDERER_DISABLED.

    A CMYK picture whose samples the codec keeps (a four-component raster EPS) loads as RGB
    through the colour profiles the PostScript renderer uses; ``mode="CMYK"`` gives its stored
    C, M, Y, K samples as (H, W, 4) instead (ValueError for a file that holds none).
    """
    if mode not in (None, "RGB", "CMYK"):
        raise ValueError(f"mode must be None, 'RGB' or 'CMYK', not {mode!r}")
    array, description = _call(_core.load_path, _core.load_bytes, source, use_preview, dpi,
                               time_limit, no_render)
    cmyk = description.get("color_space") == "CMYK" and array.ndim == 3 and array.shape[2] == 4
    if mode == "CMYK":
        if not cmyk:
            raise ValueError("the file holds no CMYK samples")
        return array
    return _core.cmyk_to_rgb(array) if cmyk else array


def writer_options() -> Tuple[str, ...]:
    """The keywords of :func:`save` that this build's writer offers."""
    return tuple(_core.writer_options())


_ACCEPTED = (
    "accepted: 2-D (height, width) arrays of dtype uint8 (grey) or bool (black and white), "
    "3-D (height, width, 3) arrays of dtype uint8 (RGB, with color=True) and (height, width, 4) "
    "ones (CMYK samples, with cmyk=True, or RGBA with alpha='mask')"
)


def _colour(value: Any) -> Tuple[int, int, int]:
    names = {"white": (255, 255, 255), "black": (0, 0, 0)}
    if isinstance(value, str):
        if value in names:
            return names[value]
        text = value[1:] if value.startswith("#") else value
        if len(text) == 6 and all(c in "0123456789abcdefABCDEF" for c in text):
            return (int(text[0:2], 16), int(text[2:4], 16), int(text[4:6], 16))
    elif (isinstance(value, (tuple, list)) and len(value) == 3
          and all(isinstance(v, int) and 0 <= v <= 255 for v in value)):
        return (value[0], value[1], value[2])
    raise ValueError(f"background must be 'white', 'black', '#RRGGBB' or (r, g, b), not {value!r}")


def _flattened(array: Any, background: Tuple[int, int, int]) -> numpy.ndarray:
    """An (H, W, 4) RGBA uint8 array over `background`: (a c + (255 - a) bg) / 255, rounded."""
    a = numpy.asarray(array)
    if a.ndim != 3 or a.shape[2] != 4 or a.dtype != numpy.uint8:
        raise ValueError(f"background flattens (height, width, 4) uint8 RGBA arrays, not {a.shape} {a.dtype}")
    alpha = a[:, :, 3:4].astype(numpy.uint32)
    colour = a[:, :, :3].astype(numpy.uint32)
    under = numpy.array(background, dtype=numpy.uint32)
    return ((alpha * colour + (255 - alpha) * under + 127) // 255).astype(numpy.uint8)


def _saveable(array: Any) -> Tuple[numpy.ndarray, bool]:
    a = numpy.asarray(array)
    if a.ndim == 3 and a.shape[2] in (3, 4) and a.dtype == numpy.uint8:
        if a.shape[0] == 0 or a.shape[1] == 0:
            raise ValueError(f"cannot save an empty picture of shape {a.shape}; {_ACCEPTED}")
        return numpy.ascontiguousarray(a), False
    if a.ndim != 2:
        raise ValueError(f"cannot save an array of shape {a.shape}; {_ACCEPTED}")
    if a.dtype != numpy.uint8 and a.dtype != numpy.bool_:
        raise ValueError(f"cannot save an array of dtype {a.dtype}; {_ACCEPTED}")
    if a.shape[0] == 0 or a.shape[1] == 0:
        raise ValueError(f"cannot save an empty picture of shape {a.shape}; {_ACCEPTED}")
    if a.strides[1] != 1:
        a = numpy.ascontiguousarray(a)
    return a, a.dtype == numpy.bool_


def save(
    array: numpy.ndarray,
    target: Union[str, "os.PathLike[str]", bytearray, BinaryIO, None] = None,
    *,
    color: Any = None,
    compress: Any = None,
    dpi: Any = None,
    preview: Any = None,
    cmyk: Any = None,
    quality: Any = None,
    binary: Any = None,
    background: Any = None,
    alpha: Any = None,
) -> Optional[bytes]:
    """Saves a picture as EPS through the kernel's writer.

    ``array``: (H, W) ``uint8`` grey, (H, W) ``bool`` black and white (written as grey 0 and
    255), (H, W, 3) ``uint8`` RGB (colour with ``color=True``, else its grey) or (H, W, 4)
    ``uint8`` CMYK samples (with ``cmyk=True``, written as they are). ``target``: a path (the file appears whole or not at all), a binary file object
    (written to), a ``bytearray`` (its contents replaced) or None (the bytes are returned).

    ``color`` (keep the colour), ``cmyk`` (DeviceCMYK samples through the colour profiles),
    ``compress`` ("none", "rle", "flate" or "dct"), ``quality`` (JPEG's, 1 to 100, with "dct"), ``binary`` (with "dct": the JPEG bytes
    as they are, not ASCII85), ``background`` ("white", "black", "#RRGGBB" or an (r, g, b)
    tuple: an (H, W, 4) RGBA array is flattened onto it and written in colour), ``alpha``
    ("mask": an (H, W, 4) RGBA array's alpha kept as a LanguageLevel 3 mask, alpha 128 and more
    painted, the rest left unpainted; not with "dct"),
    ``dpi`` (the resolution the picture is placed at) and ``preview`` ("tiff" or True: a DOS EPS
    file with a TIFF preview) are the writer's options; one that this build's writer does not offer (see
    :func:`writer_options`) raises ``NotImplementedError``; None leaves the writer's default.
    """
    options = {
        name: value
        for name, value in (("color", color), ("compress", compress), ("dpi", dpi), ("preview", preview),
                            ("cmyk", cmyk), ("quality", quality), ("binary", binary),
                            ("alpha", alpha))
        if value is not None
    }
    offered = writer_options()
    for name in options:
        if name not in offered:
            raise NotImplementedError(
                f"the writer of this build has no {name!r} option; offered: "
                + (", ".join(offered) or "none")
            )
    if background is not None:
        if alpha is not None:
            raise ValueError("alpha='mask' and background exclude each other")
        array = _flattened(array, _colour(background))
        options.setdefault("color", True)
    a, bilevel = _saveable(array)
    if isinstance(target, (str, os.PathLike)):
        _save_to_path(a, bilevel, os.fsdecode(os.fspath(target)), options)
        return None
    data = _core.save(a, bilevel, None, options)
    if target is None:
        return data
    if isinstance(target, bytearray):
        target[:] = data
        return None
    write = getattr(target, "write", None)
    if write is None:
        raise TypeError(
            "target must be a path, a bytearray, a binary file object or None, not "
            + type(target).__name__
        )
    write(data)
    return None


def _save_to_path(a: numpy.ndarray, bilevel: bool, path: str, options: Dict[str, Any]) -> None:
    # Written beside the target under a name of its own, then renamed over it.
    directory, name = os.path.split(os.path.abspath(path))
    partial = os.path.join(directory, f".{name}.{secrets.token_hex(6)}.part")
    try:
        _core.save(a, bilevel, partial, options)
        os.replace(partial, path)
    except Error as error:
        if error.code in (RESULT_FILE_OPEN, RESULT_FILE_CREATE):
            _raise_for_path(error, path, writing=True)
        raise
    finally:
        if os.path.exists(partial):
            os.unlink(partial)
