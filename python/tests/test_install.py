"""The package installs from the checkout with pip, and the installed copy stands alone."""

import os
import shutil
import subprocess
import sys

import pytest

import pixmora
from conftest import SOURCE_DIR

BUILD_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(pixmora.__file__))))


@pytest.mark.skipif(not os.path.exists(os.path.join(BUILD_DIR, "CMakeCache.txt")),
                    reason="pixmora is not imported from a CMake build tree")
def test_pip_installs_a_self_contained_package(tmp_path):
    if subprocess.run([sys.executable, "-m", "pip", "--version"], capture_output=True).returncode:
        pytest.skip("pip (Debian: python3-pip) is not installed")
    target = tmp_path / "site"
    # The build tree the tests run from, so that pip packs what was just built and tested.
    env = dict(os.environ, PIXMORA_BUILD_DIR=BUILD_DIR)
    env.pop("PYTHONPATH", None)
    subprocess.run([sys.executable, "-m", "pip", "install", "--quiet", "--no-build-isolation",
                    "--no-deps", "--no-index", "--target", str(target),
                    os.path.join(SOURCE_DIR, "python")],
                   env=env, check=True, capture_output=True, cwd=tmp_path)
    codecs = sorted(os.listdir(target / "pixmora" / "codecs"))
    assert "Pixmora.Codecs.Eps.so" in codecs and "Pixmora.Codecs.Pdf.so" in codecs
    for generated in ("build", "pixmora.egg-info"):  # what setuptools left in the checkout
        shutil.rmtree(os.path.join(SOURCE_DIR, "python", generated), ignore_errors=True)

    # No build tree, no codec path: only the installed folder.
    script = ("import pixmora, numpy; a = numpy.arange(12, dtype=numpy.uint8).reshape(3, 4); "
              "assert (pixmora.load(pixmora.save(a)) == a).all(); print(pixmora.__file__)")
    env = {k: v for k, v in os.environ.items() if not k.startswith(("PIXMORA_", "PYTHON"))}
    env["PYTHONPATH"] = str(target)
    run = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True, text=True,
                         cwd=tmp_path)
    assert run.returncode == 0, run.stderr
    assert run.stdout.startswith(str(target))
