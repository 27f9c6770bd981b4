#!/usr/bin/env bash
# Installs a build into a scratch prefix, builds examples/consumer against it through CMake's
# find_package and through pkg-config and the C example (examples/c) through pkg-config, and runs
# them on an EPS file. No run may fall back on the build tree's codec modules. The Debian
# packages are scripts/test-debian.sh's.
# PIXMORA_BUILD_DIR (default build) names a configured and built tree.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=$(realpath "${PIXMORA_BUILD_DIR:-build}")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
unset PIXMORA_CODEC_PATH

cmake --build "$build_dir" --target pixmora-eps >/dev/null
"$build_dir/bin/pixmora-eps" convert samples/pixmora.png "$scratch/sample.eps"

echo "== cmake --install --prefix"
prefix="$scratch/prefix"
cmake --install "$build_dir" --prefix "$prefix" >/dev/null
# Moved after installation: everything must be found relative to where the tree is now.
mv "$prefix" "$scratch/moved"
prefix="$scratch/moved"
"$prefix/bin/pixmora-eps" --version | grep -qx "codecs: $prefix/lib/pixmora/codecs"
# The renderer process, where the build has one, is the installed tree's.
if [ -x "$build_dir/codecs/pixmora-renderer" ]; then
  "$prefix/bin/pixmora-eps" --version |
    grep -q "^renderer: zygote: $prefix/lib/pixmora/codecs/pixmora-renderer "
fi
"$prefix/bin/pixmora-eps" info "$scratch/sample.eps"

echo "== consumer through find_package(Pixmora CONFIG)"
cmake -S examples/consumer -B "$scratch/consumer-cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  >/dev/null
cmake --build "$scratch/consumer-cmake" >/dev/null
"$scratch/consumer-cmake/pixmora-consumer" "$scratch/sample.eps" "$scratch/cmake-out.eps"
"$prefix/bin/pixmora-eps" info "$scratch/cmake-out.eps"

echo "== consumer through pkg-config"
PKG_CONFIG_PATH="$prefix/lib/pkgconfig" make -s -C "$scratch" -f "$PWD/examples/consumer/Makefile" \
  VPATH="$PWD/examples/consumer" pixmora-consumer-pc CXX="${CXX:-c++}" >/dev/null
"$scratch/pixmora-consumer-pc" "$scratch/sample.eps" "$scratch/pc-out.eps"
"$prefix/bin/pixmora-eps" info "$scratch/pc-out.eps"

echo "== the C example through pkg-config (cc -std=c99 -Wall -Werror)"
PKG_CONFIG_PATH="$prefix/lib/pkgconfig" make -s -C "$scratch" -f "$PWD/examples/c/Makefile" \
  VPATH="$PWD/examples/c" convert CC="${CC:-cc}" >/dev/null
"$scratch/convert" "$scratch/sample.eps" "$scratch/c-out.eps"
grep -q "^%%LanguageLevel: 3" "$scratch/c-out.eps"
"$prefix/bin/pixmora-eps" info "$scratch/c-out.eps"

echo "== the old include form, kept for one release"
printf '#include <kernel/Api.h>\nint main() { return 0; }\n' >"$scratch/old.cpp"
PKG_CONFIG_PATH="$prefix/lib/pkgconfig" "${CXX:-c++}" -std=c++20 -fsyntax-only \
  $(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags pixmora) "$scratch/old.cpp"
echo "install checks passed"
