"""The Pillow plugin: PIL.Image.open and Image.save of EPS go through the Pixmora kernel."""

import io
import subprocess

import numpy
import pytest
from PIL import Image

import pixmora
import pixmora.pillow
from conftest import pattern, sibling


def test_open_tells_size_mode_and_dpi_before_load_and_decodes_without_gs(tmp_path, no_gs):
    cases = [("grey", pattern(30, 41), "L"), ("bilevel", pattern(7, 9) > 100, "L")]
    for name, array, mode in cases:
        path = tmp_path / f"{name}.eps"
        pixmora.save(array, path)
        with Image.open(path) as im:
            assert isinstance(im, pixmora.pillow.PixmoraEpsImageFile)
            assert (im.size, im.mode, im.format) == ((array.shape[1], array.shape[0]), mode, "EPS")
            assert im.info["dpi"] == pixmora.info(path)["dpi"]
            assert im.im is None  # nothing decoded yet
            expected = array.astype(numpy.uint8) * 255 if array.dtype == numpy.bool_ else array
            numpy.testing.assert_array_equal(numpy.asarray(im), expected)


def test_a_dos_eps_file_opens_through_its_preview_without_gs(no_gs):
    pixmora.pillow.register(use_preview=True)
    try:
        with Image.open(sibling("picture-tiffg4.eps")) as im:
            assert (im.size, im.mode) == ((100, 50), "1")
            numpy.testing.assert_array_equal(
                numpy.asarray(im), pixmora.load(sibling("picture-tiffg4.eps"), use_preview=True))
        with Image.open(sibling("picture-tiff24.eps")) as im:
            assert (im.size, im.mode) == ((100, 50), "RGB")
            im.load()
    finally:
        pixmora.pillow.register(use_preview=False)


def test_save_writes_through_our_writer(tmp_path):
    picture = Image.fromarray(pattern(17, 23))
    picture.save(tmp_path / "l.eps")
    stream = io.BytesIO()
    picture.convert("1").save(stream, format="EPS")
    assert pixmora.info(tmp_path / "l.eps")["codec"] == "EPS"
    numpy.testing.assert_array_equal(pixmora.load(tmp_path / "l.eps"), pattern(17, 23))
    numpy.testing.assert_array_equal(pixmora.load(stream.getvalue()) != 0,
                                     numpy.asarray(picture.convert("1")))
    # CMYK saves as CMYK: the very samples come back.
    cmyk = Image.merge("CMYK", [picture, picture.transpose(Image.FLIP_LEFT_RIGHT), picture,
                                picture.transpose(Image.FLIP_TOP_BOTTOM)])
    cmyk.save(tmp_path / "cmyk.eps")
    assert pixmora.info(tmp_path / "cmyk.eps")["color_space"] == "CMYK"
    numpy.testing.assert_array_equal(pixmora.load(tmp_path / "cmyk.eps", mode="CMYK"),
                                     numpy.asarray(cmyk))
    with pytest.raises(OSError, match="mode I"):
        picture.convert("I").save(tmp_path / "i.eps")
    colour = Image.merge("RGB", [picture, picture.transpose(Image.FLIP_LEFT_RIGHT), picture])
    colour.save(tmp_path / "rgb.eps")
    numpy.testing.assert_array_equal(pixmora.load(tmp_path / "rgb.eps"), numpy.asarray(colour))
    missing = [o for o in ("compress", "preview") if o not in pixmora.writer_options()]
    for option in missing:
        with pytest.raises(NotImplementedError, match=option):
            picture.save(tmp_path / "o.eps", **{option: 1})


def other_writers(tmp_path):
    """The same picture as EPS from pnmtops and from Pillow's own writer, and its PGM."""
    array = pattern(21, 34)
    pgm = tmp_path / "source.pgm"
    Image.fromarray(array).save(pgm)
    files = {}
    pillows = tmp_path / "pillow.eps"
    from PIL import EpsImagePlugin

    with open(pillows, "wb") as out:
        EpsImagePlugin._save(Image.fromarray(array), out, str(pillows))
    files["pillow"] = pillows
    try:
        made = subprocess.run(["pnmtops", "-noturn", "-nocenter", str(pgm)], capture_output=True)
        if made.returncode == 0:
            (tmp_path / "pnmtops.eps").write_bytes(made.stdout)
            files["pnmtops"] = tmp_path / "pnmtops.eps"
    except FileNotFoundError:
        pass
    return array, files


@pytest.mark.parametrize("writer", ["pillow", "pnmtops"])
def test_files_of_other_writers_decode_to_their_pictures_without_gs(writer, tmp_path, monkeypatch):
    array, files = other_writers(tmp_path)
    if writer not in files:
        pytest.skip("pnmtops (Debian: netpbm) is not installed")
    # Read without an interpreter: the PostScript codec decodes these pages natively.
    monkeypatch.setenv("PATH", str(tmp_path))
    monkeypatch.setenv("PIXMORA_NO_RENDER", "1")
    assert pixmora.info(files[writer])["codec"] in ("EPS", "PDF")
    with Image.open(files[writer]) as im:
        numpy.testing.assert_array_equal(numpy.asarray(im.convert("L")), array)
