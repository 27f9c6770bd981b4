"""Builds the pixmora package: CMake builds the extension, the kernel and the codec modules
(python/CMakeLists.txt stages them), and setuptools packs what was staged.

PIXMORA_BUILD_DIR names a configured build tree to use (the tests use their own); without it the
package is built in <checkout>/build-python, configured for it on the first run.
"""

import os
import shutil
import subprocess
import sys

from setuptools import Distribution, setup
from setuptools.command.build_py import build_py

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKOUT = os.path.dirname(HERE)


def cmake_build_dir():
    given = os.environ.get("PIXMORA_BUILD_DIR")
    if given:
        return os.path.abspath(given)
    build = os.path.join(CHECKOUT, "build-python")
    if not os.path.exists(os.path.join(build, "CMakeCache.txt")):
        subprocess.check_call([
            "cmake", "-S", CHECKOUT, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
            "-DPIXMORA_TESTS=OFF", "-DPIXMORA_BENCH=OFF", "-DPIXMORA_PYTHON=ON",
            "-DPIXMORA_PYTHON_EXECUTABLE=" + sys.executable])
    return build


class BuildWithKernel(build_py):
    """The package's Python files, then the binaries CMake staged beside them."""

    def run(self):
        super().run()
        build = cmake_build_dir()
        subprocess.check_call(["cmake", "--build", build, "--target", "pixmora_python_package"])
        staged = os.path.join(build, "python", "pixmora")
        target = os.path.join(self.build_lib, "pixmora")
        for name in os.listdir(staged):
            if name.endswith(".so"):
                shutil.copy2(os.path.join(staged, name), target)
        shutil.copytree(os.path.join(staged, "codecs"), os.path.join(target, "codecs"),
                        dirs_exist_ok=True)


class BinaryDistribution(Distribution):
    """The package holds compiled code: its wheel is for this platform and interpreter."""

    def has_ext_modules(self):
        return True


setup(
    name="pixmora",
    version="0.1.0",
    description="Load and save EPS through the Pixmora kernel; a Pillow plugin; batch conversion on Dask",
    packages=["pixmora"],
    package_data={"pixmora": ["*.pyi", "py.typed"]},
    python_requires=">=3.9",
    # Debian's python3-numpy where the environment sees it (venv --system-site-packages).
    install_requires=["numpy"],
    extras_require={"pillow": ["Pillow"], "batch": ["dask[distributed]", "tqdm"]},
    zip_safe=False,
    distclass=BinaryDistribution,
    cmdclass={"build_py": BuildWithKernel},
)
