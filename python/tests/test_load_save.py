"""pixmora.info, load and save: round trips, every kind of source and target, errors."""

import io
import os
import pathlib
import pickle
import subprocess
import sys
import threading

import numpy
import pytest

import pixmora
from conftest import HAVE_GS, pattern, requires_gs, sibling

# Every kind of array save accepts, with what load gives back for it.
ROUND_TRIPS = [
    ("grey 1x1", pattern(1, 1)),
    ("grey odd width", pattern(5, 3)),
    ("grey one row", pattern(1, 37)),
    ("grey one column", pattern(29, 1)),
    ("grey 61x67", pattern(61, 67)),
    ("grey full range", numpy.arange(256, dtype=numpy.uint8).reshape(16, 16)),
    ("bilevel", pattern(9, 13) > 120),
    ("grey column slice", pattern(20, 40)[:, 3:30]),
    ("grey rows reversed", pattern(20, 40)[::-1]),
    ("grey every other column", pattern(12, 40)[:, ::2]),
]


@pytest.mark.parametrize("name,array", ROUND_TRIPS, ids=[c[0] for c in ROUND_TRIPS])
def test_round_trip_is_exact(name, array, tmp_path, no_gs):
    for target in (None, tmp_path / "picture.eps"):
        written = pixmora.save(array, target)
        back = pixmora.load(written if target is None else target)
        assert back.dtype == numpy.uint8 and back.shape == array.shape
        assert back.flags.c_contiguous
        expected = array.astype(numpy.uint8) * 255 if array.dtype == numpy.bool_ else array
        numpy.testing.assert_array_equal(back, expected)


def test_info_describes_the_codecs_own_file(tmp_path):
    path = tmp_path / "p.eps"
    pixmora.save(pattern(30, 40), path)
    described = pixmora.info(path)
    assert described["codec"] == "EPS" and described["format"] == 16
    assert (described["width"], described["height"], described["bits_per_pixel"]) == (40, 30, 8)
    assert described["format_name"] == "raster EPS"
    assert described["dpi"][0] > 0 and described["size_mem"] == 40 * 30


def test_info_says_why_a_page_needs_the_renderer(tmp_path):
    head = b"%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 4 2\n%%EndComments\n"
    text = pixmora.info(head + b"0 0 moveto (x) show\n", no_render=True)
    assert text["codec"] == "PDF" and text["native_decline"] == "operator 'show' paints text"
    image = head + b"4 2 scale 4 2 8 [4 0 0 -2 0 2] currentfile /ASCIIHexDecode filter image\n"
    assert pixmora.info(image + b"0011223344556677>\n", no_render=True)["native_decline"] is None
    pixmora.save(pattern(3, 5), tmp_path / "p.eps")
    assert pixmora.info(tmp_path / "p.eps")["native_decline"] is None


class RaisingReader(io.RawIOBase):
    def readable(self):
        return True

    def read(self, size=-1):
        raise OSError("the disk went away")


def test_every_kind_of_source_loads_the_same(tmp_path):
    array = pattern(23, 31)
    path = tmp_path / "s.eps"
    pixmora.save(array, path)
    data = path.read_bytes()
    sources = [str(path), path, os.fsencode(path).decode(), data, bytearray(data),
               memoryview(data), io.BytesIO(data), open(path, "rb")]
    for source in sources:
        numpy.testing.assert_array_equal(pixmora.load(source), array)
    sources[-1].close()
    with pytest.raises(OSError, match="disk went away"):
        pixmora.load(RaisingReader())
    with pytest.raises(TypeError, match="binary mode"):
        pixmora.load(io.StringIO("%!PS"))
    with pytest.raises(TypeError):
        pixmora.load(42)


def test_every_kind_of_target_gets_the_same_bytes(tmp_path):
    array = pattern(10, 12)
    reference = pixmora.save(array)
    buffer = bytearray(b"old contents")
    pixmora.save(array, buffer)
    stream = io.BytesIO()
    pixmora.save(array, stream)
    pixmora.save(array, str(tmp_path / "a.eps"))
    pixmora.save(array, pathlib.Path(tmp_path / "b.eps"))
    assert bytes(buffer) == stream.getvalue() == reference
    assert (tmp_path / "a.eps").read_bytes() == (tmp_path / "b.eps").read_bytes() == reference
    assert sorted(os.listdir(tmp_path)) == ["a.eps", "b.eps"]  # nothing left beside them


@pytest.mark.parametrize(
    "array",
    [numpy.zeros((4, 4), numpy.uint16), numpy.zeros((4, 4), numpy.float32),
     numpy.zeros((4, 4, 3), numpy.uint16), numpy.zeros((4, 4, 4), numpy.uint8),
     numpy.zeros(16, numpy.uint8), numpy.zeros((2, 2, 2, 2), numpy.uint8),
     numpy.zeros((0, 4), numpy.uint8)],
    ids=["uint16", "float32", "rgb16", "rgba", "1-D", "4-D", "empty"],
)
def test_save_refuses_what_the_writer_cannot_write(array, tmp_path):
    target = tmp_path / "never.eps"
    with pytest.raises(ValueError, match="uint8|empty"):
        pixmora.save(array, target)
    assert not target.exists()


@pytest.mark.parametrize(
    "options",
    [{"color": True}, {"color": True, "compress": "rle"}, {"color": True, "compress": "flate"},
     {"color": True, "dpi": 300}, {"color": True, "compress": "flate", "preview": "tiff"}],
    ids=["hex", "rle", "flate", "dpi", "flate-preview"],
)
def test_colour_round_trips_through_every_writer_option(options, tmp_path, monkeypatch):
    # No interpreter: every layout is read back natively.
    monkeypatch.setenv("PIXMORA_NO_RENDER", "1")
    rgb = numpy.stack([pattern(23, 37, seed) for seed in (1, 2, 3)], axis=2)
    rgb = numpy.ascontiguousarray(rgb)
    pixmora.save(rgb, tmp_path / "c.eps", **options)
    numpy.testing.assert_array_equal(pixmora.load(tmp_path / "c.eps"), rgb)
    if "preview" in options:
        preview = pixmora.load(tmp_path / "c.eps", use_preview=True)
        assert preview.shape == rgb.shape


def test_writer_option_values_are_checked(tmp_path):
    for options in ({"compress": "zip"}, {"preview": "wmf"}, {"dpi": 0}):
        with pytest.raises(ValueError):
            pixmora.save(pattern(2, 2), tmp_path / "x.eps", **options)
    assert os.listdir(tmp_path) == []


def test_writer_options_this_build_lacks_are_refused(tmp_path):
    missing = [o for o in ("color", "compress", "dpi", "preview") if o not in pixmora.writer_options()]
    for option in missing:
        with pytest.raises(NotImplementedError, match=option):
            pixmora.save(pattern(2, 2), tmp_path / "x.eps", **{option: 1})
    assert os.listdir(tmp_path) == []


def test_errors_name_the_result_or_the_path(tmp_path):
    with pytest.raises(FileNotFoundError):
        pixmora.load(tmp_path / "missing.eps")
    with pytest.raises(IsADirectoryError):
        pixmora.info(tmp_path)
    with pytest.raises(FileNotFoundError):
        pixmora.save(pattern(2, 2), tmp_path / "no" / "dir.eps")
    huge = pixmora.save(pattern(40, 40)).replace(b"/width 40 def", b"/width 2000000000 def")
    cases = [(b"not a picture at all", 0, "RESULT_NOT_RECOGNISED"), (huge, -1, "RESULT_NO_MEMORY")]
    for data, code, name in cases:
        with pytest.raises(pixmora.Error) as caught:
            pixmora.load(data)
        assert (caught.value.code, caught.value.name) == (code, name)
        assert name in str(caught.value)
    assert pickle.loads(pickle.dumps(caught.value)).code == -1  # crosses to and from workers
    with pytest.raises(ValueError, match="dpi"):
        pixmora.load(b"x", dpi=0)


@pytest.mark.skipif(os.geteuid() == 0, reason="root reads every file")
def test_an_unreadable_file_raises_permission_error(tmp_path):
    path = tmp_path / "locked.eps"
    pixmora.save(pattern(2, 2), path)
    path.chmod(0)
    with pytest.raises(PermissionError):
        pixmora.load(path)


# DOS EPS files: previews decode natively; the PostScript section is rendered from a temporary
# file that the renderer's codec opens by name, also when the file itself is held in memory.
DOS_CASES = [
    ("picture-tiffg4.eps", True, (50, 100), numpy.bool_),
    ("picture-tiff24.eps", True, (50, 100, 3), numpy.uint8),
    ("picture-wmf.eps", True, None, numpy.uint8),
    ("picture-tiffg4.eps", False, (50, 100, 3), numpy.uint8),
]


@pytest.mark.parametrize("name,preview,shape,dtype", DOS_CASES)
def test_dos_eps_from_bytes_loads_as_from_its_path(name, preview, shape, dtype):
    if not preview and not HAVE_GS:
        pytest.skip("gs (Debian: ghostscript) is not installed")
    data = open(sibling(name), "rb").read()
    from_path = pixmora.load(sibling(name), use_preview=preview)
    from_bytes = pixmora.load(data, use_preview=preview)
    from_file = pixmora.load(io.BytesIO(data), use_preview=preview)
    assert from_path.dtype == dtype and (shape is None or from_path.shape == shape)
    numpy.testing.assert_array_equal(from_bytes, from_path)
    numpy.testing.assert_array_equal(from_file, from_path)


@requires_gs
def test_dpi_renders_postscript_at_that_resolution():
    at72 = pixmora.info(sibling("picture.eps"))
    at144 = pixmora.info(sibling("picture.eps"), dpi=144)
    assert (at144["width"], at144["height"]) == (2 * at72["width"], 2 * at72["height"])
    assert at144["dpi"] == (144.0, 144.0)
    assert pixmora.load(sibling("picture.eps"), dpi=144).shape[:2] == (at144["height"], at144["width"])
    assert pixmora.info(sibling("picture.eps"))["width"] == at72["width"]  # restored


def test_threads_decode_their_own_files_in_parallel(tmp_path):
    pictures = [pattern(64 + i, 96, seed=i) for i in range(8)]
    data = [pixmora.save(p) for p in pictures]
    results = [None] * len(data)
    errors = []

    def work(i):
        try:
            for _ in range(20):
                results[i] = pixmora.load(data[i])
        except Exception as error:  # pragma: no cover - reported below
            errors.append(error)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(len(data))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []
    for got, want in zip(results, pictures):
        numpy.testing.assert_array_equal(got, want)


def test_the_package_uses_its_own_codecs_whatever_the_environment(tmp_path):
    path = tmp_path / "p.eps"
    pixmora.save(pattern(3, 4), path)
    script = "import pixmora, sys; print(pixmora.load(sys.argv[1]).shape)"
    package_parent = os.path.dirname(os.path.dirname(pixmora.__file__))
    env = dict(os.environ, PIXMORA_CODEC_PATH=str(tmp_path / "nothing-here"),
               PYTHONPATH=package_parent)
    out = subprocess.run([sys.executable, "-c", script, str(path)], env=env, check=True,
                         capture_output=True, text=True, cwd=tmp_path)
    assert out.stdout.strip() == "(3, 4)"
