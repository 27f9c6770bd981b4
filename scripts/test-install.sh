#!/usr/bin/env bash
# Installs a build into a scratch prefix, builds examples/consumer against it through CMake's
# find_package and through pkg-config and runs both on an EPS file; then makes the Debian
# package, lists its files, unpacks it into a scratch root with dpkg -x and runs the command from
# there. Neither run may fall back on the build tree's codec modules.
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

echo "== cpack -G DEB"
(cd "$build_dir" && cpack -G DEB >/dev/null)
deb=$(ls -t "$build_dir"/pixmora-eps_*.deb | head -1)
dpkg-deb --field "$deb" Package Version Depends
dpkg-deb --contents "$deb" | awk '{print $6, $7, $8}'
root="$scratch/root"
dpkg -x "$deb" "$root"
"$root/usr/bin/pixmora-eps" --version | grep -qx "codecs: $root/usr/lib/pixmora/codecs"
"$root/usr/bin/pixmora-eps" convert "$scratch/sample.eps" "$scratch/from-deb.png"
"$root/usr/bin/pixmora-eps" info "$scratch/from-deb.png" "$scratch/sample.eps"
echo "install checks passed"
