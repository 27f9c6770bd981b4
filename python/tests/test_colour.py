"""CMYK pictures: the colour space info reports, RGB through the renderer's profiles by default,
the stored samples with mode="CMYK", and the Pillow plugin's mode before and after load()."""

import numpy
import pytest

import pixmora

from conftest import requires_gs

# One pixel of C, M, Y, K = 11 22 33 44, and gs's own RGB for it with its default profiles.
CMYK_EPS = (b"%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 2 1\n"
            b"2 1 8 [2 0 0 -1 0 1] {currentfile picstr readhexstring pop} false 4 colorimage\n"
            b"1122334400FFFF00\n")
GS_RGB = [[0xB6, 0xA9, 0x9D], [237, 28, 36]]


def test_info_says_the_colour_space():
    assert pixmora.info(CMYK_EPS)["color_space"] == "CMYK"
    grey = pixmora.save(numpy.zeros((2, 3), numpy.uint8))
    assert pixmora.info(grey)["color_space"] == "Gray"


def test_cmyk_loads_as_the_renderer_shows_it():
    rgb = pixmora.load(CMYK_EPS)
    assert rgb.shape == (1, 2, 3)
    assert rgb[0].tolist() == GS_RGB
    assert pixmora.load(CMYK_EPS, mode="RGB").tolist() == rgb.tolist()


def test_mode_cmyk_gives_the_stored_samples():
    cmyk = pixmora.load(CMYK_EPS, mode="CMYK")
    assert cmyk.shape == (1, 2, 4)
    assert cmyk[0].tolist() == [[0x11, 0x22, 0x33, 0x44], [0, 255, 255, 0]]
    with pytest.raises(ValueError, match="no CMYK"):
        pixmora.load(pixmora.save(numpy.zeros((2, 3), numpy.uint8)), mode="CMYK")
    with pytest.raises(ValueError, match="mode"):
        pixmora.load(CMYK_EPS, mode="LAB")


def test_pillow_keeps_its_mode_across_load():
    pytest.importorskip("PIL")
    import io
    from PIL import Image
    import pixmora.pillow  # noqa: F401 (registers the plugin)

    with Image.open(io.BytesIO(CMYK_EPS)) as im:
        assert im.mode == "RGB"
        im.load()
        assert im.mode == "RGB"
        assert [list(im.getpixel((x, 0))) for x in range(2)] == GS_RGB


@pytest.mark.parametrize("options", [{"cmyk": True}, {"cmyk": True, "compress": "flate"},
                                     {"cmyk": True, "compress": "dct", "quality": 80},
                                     {"color": True, "compress": "dct"},
                                     {"cmyk": True, "compress": "dct", "binary": True}],
                         ids=["cmyk", "cmyk-flate", "cmyk-dct", "rgb-dct", "cmyk-dct-binary"])
def test_writer_options_of_colour(options):
    picture = numpy.dstack([numpy.full((6, 10), 200, numpy.uint8),
                            numpy.tile(numpy.arange(0, 255, 28, dtype=numpy.uint8), (6, 1)),
                            numpy.full((6, 10), 30, numpy.uint8)])
    data = pixmora.save(picture, **options)
    text = data.decode("latin-1")
    assert ("%%DocumentProcessColors: Cyan Magenta Yellow Black" in text) == bool(options.get("cmyk"))
    assert ("/DCTDecode" in text) == (options.get("compress") == "dct")
    # Read back as the renderer shows it, near the picture (the profiles and JPEG change it a
    # little, never by much on these colours).
    if options.get("compress") is None or pixmora.info(data)["codec"] == "PDF":
        shown = pixmora.load(data).astype(int)
        assert shown.shape == picture.shape
        assert abs(shown - picture.astype(int)).mean() < 12
    with pytest.raises(ValueError, match="quality"):
        pixmora.save(picture, color=True, compress="dct", quality=0)


@pytest.mark.parametrize("compress", [None, "rle", "flate", "dct"])
def test_a_300_dpi_file_reads_back_as_300(compress):
    picture = numpy.zeros((7, 11, 3), numpy.uint8)
    options = {"color": True, "dpi": 300}
    if compress:
        options["compress"] = compress
    assert pixmora.info(pixmora.save(picture, **options))["dpi"] == (300.0, 300.0)


def test_background_flattens_rgba():
    rgba = numpy.array([[[255, 0, 0, 255], [255, 0, 0, 0], [0, 0, 255, 128]]], numpy.uint8)
    for background, want in [("white", [[255, 0, 0], [255, 255, 255], [127, 127, 255]]),
                             ("#00ff00", [[255, 0, 0], [0, 255, 0], [0, 127, 128]]),
                             ((0, 0, 0), [[255, 0, 0], [0, 0, 0], [0, 0, 128]])]:
        data = pixmora.save(rgba, background=background)
        assert pixmora.load(data)[0].tolist() == want
    with pytest.raises(ValueError, match="background"):
        pixmora.save(rgba, background="red")
    # Without a background four components are CMYK samples, and need cmyk=True.
    with pytest.raises(ValueError, match="cmyk=True"):
        pixmora.save(rgba)


@requires_gs
def test_alpha_mask_keeps_the_alpha_as_a_mask():
    rgba = numpy.array([[[255, 0, 0, 255], [255, 0, 0, 0], [0, 0, 255, 128], [0, 255, 0, 127]]],
                       numpy.uint8)
    for compress in ("none", "flate"):
        data = pixmora.save(rgba, alpha="mask", color=True, compress=compress, dpi=72)
        assert b"/ImageType 3" in data
        # The renderer leaves the page's white where the mask does not paint.
        assert pixmora.load(data)[0].tolist() == [[255, 0, 0], [255, 255, 255], [0, 0, 255],
                                                  [255, 255, 255]]
    with pytest.raises(ValueError, match="RGBA"):
        pixmora.save(rgba[:, :, :3].copy(), alpha="mask")
    with pytest.raises(ValueError, match="exclude"):
        pixmora.save(rgba, alpha="mask", background="white")


def test_pillow_rgba_saves_over_its_background():
    pytest.importorskip("PIL")
    import io
    from PIL import Image
    import pixmora.pillow  # noqa: F401

    im = Image.new("RGBA", (2, 1), (255, 0, 0, 0))
    stream = io.BytesIO()
    im.save(stream, format="EPS", background="black")
    assert pixmora.load(stream.getvalue())[0].tolist() == [[0, 0, 0], [0, 0, 0]]


def test_pillow_rgba_saves_its_alpha_as_a_mask():
    pytest.importorskip("PIL")
    import io
    from PIL import Image
    import pixmora.pillow  # noqa: F401

    im = Image.new("RGBA", (2, 1), (255, 0, 0, 0))
    im.putpixel((1, 0), (0, 0, 255, 255))
    stream = io.BytesIO()
    im.save(stream, format="EPS", alpha="mask")
    data = stream.getvalue()
    assert b"/ImageType 3" in data and b"/DeviceRGB setcolorspace" in data
