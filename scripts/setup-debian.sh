#!/usr/bin/env bash
# Installs what the build, the tests and the sibling codecs need, from Debian's packages.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  clang libclang-rt-14-dev clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  libpng-dev libtiff-dev libwmf-dev libgd-dev libseccomp-dev libgs-dev
  ghostscript fonts-urw-base35
  libtiff-tools libwmf-bin netpbm epstool
  python3-dev python3-pip python3-venv python3-setuptools pybind11-dev python3-pybind11 python3-numpy
  python3-pytest python3-pil python3-dask python3-distributed python3-tqdm python3-matplotlib
  zlib1g-dev libdeflate-dev libjpeg62-turbo-dev liblcms2-dev libgs-common imagemagick graphicsmagick
  poppler-utils strace
  debhelper dh-python dpkg-dev lintian fakeroot
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
