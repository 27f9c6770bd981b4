"""A Pillow plugin: ``PIL.Image.open`` decodes EPS through the Pixmora kernel, ``save`` writes it.

Importing this module registers it (``register()`` does it again, after Pillow's own plugins were
loaded, for instance). Raster EPS and DOS EPS previews are decoded without an interpreter; vector
PostScript goes to the kernel's sandboxed renderer. ``im.size``, ``im.mode`` and
``im.info["dpi"]`` are known before ``load()``.

Open parameters go through ``PIL.Image.open(...)`` unchanged; the plugin reads the module's
``use_preview`` and ``dpi`` defaults (set them with ``register(use_preview=..., dpi=...)``).
Saving takes the writer's options as save parameters (``im.save("x.eps", compress=...)``) as far
as this build's writer offers them (``pixmora.writer_options()``); modes "1", "L", "RGB" and "CMYK" are
written (RGB in colour unless ``color=False``).
"""

from __future__ import annotations

from typing import Any, Optional

import numpy
from PIL import EpsImagePlugin, Image, ImageFile

import pixmora

_DOS_EPS_MAGIC = b"\xc5\xd0\xd3\xc6"
_RASTER_MODES = {1: "1", 4: "L", 8: "L", 24: "RGB", 32: "RGBA"}
_EXTENSIONS = (".eps", ".epsf", ".epsi", ".ps")
_WRITER_KEYWORDS = ("color", "compress", "dpi", "preview", "cmyk", "quality", "binary", "alpha")

_defaults = {"use_preview": False, "dpi": None}


def _accept(prefix: bytes) -> bool:
    return prefix[:4] == _DOS_EPS_MAGIC or prefix[:2] == b"%!"


def _set_mode(image: Image.Image, mode: str) -> None:
    # A plain attribute in the Pillow Debian ships, a read-only property in later ones.
    if isinstance(getattr(type(image), "mode", None), property):
        image._mode = mode
    else:
        image.mode = mode


def _mode_of(array: numpy.ndarray) -> str:
    if array.dtype == numpy.bool_:
        return "1"
    return {2: "L"}.get(array.ndim) or ("RGB" if array.shape[2] == 3 else "RGBA")


class PixmoraEpsImageFile(ImageFile.ImageFile):
    """An EPS file decoded by the Pixmora kernel."""

    format = "EPS"
    format_description = "Encapsulated PostScript (Pixmora)"

    def _open(self) -> None:
        self._pixmora_data = self.fp.read()
        self._pixmora_options = dict(_defaults)
        self._pixmora_array: Optional[numpy.ndarray] = None
        try:
            description = pixmora.info(self._pixmora_data, **self._pixmora_options)
        except pixmora.Error as error:
            raise SyntaxError(f"not an EPS file Pixmora reads: {error}") from error
        width, height, bits = description["width"], description["height"], description["bits_per_pixel"]
        if description.get("color_space") == "CMYK" and bits == 32:
            _set_mode(self, "RGB")  # pixmora.load shows CMYK samples as RGB
        elif description["format"] == 16 and bits in _RASTER_MODES:
            _set_mode(self, _RASTER_MODES[bits])
        elif description["format"] in (300, 1003) and bits == 24:
            _set_mode(self, "RGB")
        else:
            # A preview or a stand-alone file may hold a palette of any colours: what its mode is
            # is known only once it is decoded.
            self._pixmora_decode()
            _set_mode(self, _mode_of(self._pixmora_array))
            height, width = self._pixmora_array.shape[:2]
        self._size = (width, height)
        self.info["dpi"] = description["dpi"]
        self.info["pixmora"] = description
        self.tile = []

    def _pixmora_decode(self) -> None:
        if self._pixmora_array is None:
            self._pixmora_array = pixmora.load(self._pixmora_data, **self._pixmora_options)
            self._pixmora_data = None

    def load(self):  # type: ignore[override]
        if self._pixmora_array is not None or self._pixmora_data is not None:
            self._pixmora_decode()
            array = self._pixmora_array
            picture = Image.fromarray(array)
            self.im = picture.im
            _set_mode(self, picture.mode)
            self._size = picture.size
            self._pixmora_array = None
        return Image.Image.load(self)


def _save(im: Image.Image, fp: Any, filename: Any) -> None:
    options = {k: im.encoderinfo[k] for k in _WRITER_KEYWORDS if k in im.encoderinfo}
    if "dpi" in options and isinstance(options["dpi"], (tuple, list)):
        options["dpi"] = options["dpi"][0]
    if im.mode == "1":
        array = numpy.asarray(im, dtype=numpy.bool_)
    elif im.mode == "L":
        array = numpy.asarray(im, dtype=numpy.uint8)
    elif im.mode == "RGB":
        # Colour stays colour unless the caller asks for grey (color=False).
        array = numpy.asarray(im, dtype=numpy.uint8)
        options.setdefault("color", True)
    elif im.mode == "RGBA" and im.encoderinfo.get("alpha") == "mask":
        # The alpha kept as the file's mask, the colour as colour.
        array = numpy.asarray(im, dtype=numpy.uint8)
        options.setdefault("color", True)
    elif im.mode == "RGBA" and "background" in im.encoderinfo:
        # Flattened onto the background asked for (pixmora.save does it).
        array = numpy.asarray(im, dtype=numpy.uint8)
        options["background"] = im.encoderinfo["background"]
    elif im.mode == "CMYK":
        # CMYK stays CMYK: its own samples.
        array = numpy.asarray(im, dtype=numpy.uint8)
        options["cmyk"] = True
    else:
        raise OSError(f"cannot write mode {im.mode} as EPS (the writer writes 1, L, RGB and CMYK)")
    fp.write(pixmora.save(array, None, **options))


def register(*, use_preview: Optional[bool] = None, dpi: Optional[float] = None) -> None:
    """Makes Pillow open and save EPS through Pixmora, in place of its own EPS plugin.

    ``use_preview`` and ``dpi`` set how files are opened from then on.
    """
    if use_preview is not None:
        _defaults["use_preview"] = bool(use_preview)
    if dpi is not None:
        _defaults["dpi"] = float(dpi)
    # Pillow's own plugin is imported first, so that Image.init() cannot register it over ours.
    assert EpsImagePlugin is not None
    Image.register_open(PixmoraEpsImageFile.format, PixmoraEpsImageFile, _accept)
    Image.register_save(PixmoraEpsImageFile.format, _save)
    Image.register_extensions(PixmoraEpsImageFile.format, list(_EXTENSIONS))
    Image.register_mime(PixmoraEpsImageFile.format, "application/postscript")


register()
