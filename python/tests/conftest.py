"""Shared fixtures: the checkout's sample files, pictures of every accepted kind, and a PATH
without Ghostscript."""

import os
import shutil

import numpy
import pytest

SOURCE_DIR = os.environ.get(
    "PIXMORA_SOURCE_DIR", os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
)
SIBLINGS = os.path.join(SOURCE_DIR, "tests", "data", "siblings")
HAVE_GS = shutil.which("gs") is not None


def sibling(name: str) -> str:
    return os.path.join(SIBLINGS, name)


def pattern(height: int, width: int, seed: int = 1) -> numpy.ndarray:
    """Grey levels that differ between neighbours and rows, so that a shifted or flipped row
    shows."""
    y, x = numpy.mgrid[0:height, 0:width]
    return ((x * 7 + y * 13 + seed * 31 + (x * y) % 11) % 256).astype(numpy.uint8)


@pytest.fixture
def no_gs(monkeypatch, tmp_path):
    """PATH holds the usual tools but no gs: what decodes then decodes without an interpreter."""
    bin_dir = tmp_path / "bin-without-gs"
    bin_dir.mkdir()
    monkeypatch.setenv("PATH", str(bin_dir))
    monkeypatch.delenv("PIXMORA_GHOSTSCRIPT", raising=False)
    return bin_dir


requires_gs = pytest.mark.skipif(not HAVE_GS, reason="gs (Debian: ghostscript) is not installed")
