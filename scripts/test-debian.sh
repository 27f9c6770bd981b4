#!/usr/bin/env bash
# Builds the Debian packages (debian/) from a clean copy of the tree with dpkg-buildpackage, runs
# lintian on them (no error and no warning passes), unpacks them into a scratch root and runs the
# command, the C example (built against the root's pkg-config file with -std=c99 -Wall -Werror)
# the C++ consumer (examples/consumer) and the Python package from there. PIXMORA_DEB_DIR keeps the packages in that directory.
set -euo pipefail
cd "$(dirname "$0")/.."
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
unset PIXMORA_CODEC_PATH

echo "== dpkg-buildpackage -us -uc -b"
mkdir "$scratch/src"
git ls-files -z --cached --others --exclude-standard | tar -c --null -T - | tar -x -C "$scratch/src"
(cd "$scratch/src" && dpkg-buildpackage -us -uc -b -j"$(nproc)" >"$scratch/build.log" 2>&1) ||
  { tail -40 "$scratch/build.log"; exit 1; }
debs=("$scratch"/*.deb)
for deb in "${debs[@]}"; do
  printf '%s:' "$(basename "$deb")"
  dpkg-deb --field "$deb" Depends | sed 's/^/ /'
done

echo "== lintian"
# Every tag it prints, information included; any error or warning fails.
lintian --fail-on error,warning --display-info "${debs[@]}" "$scratch"/*.changes 2>&1 |
  grep -v 'running with root privileges' || true
lintian --fail-on error,warning "${debs[@]}" "$scratch"/*.changes >/dev/null 2>&1

echo "== the packages in a scratch root"
root="$scratch/root"
for deb in "${debs[@]}"; do dpkg -x "$deb" "$root"; done
libdir=$(dirname "$(find "$root/usr/lib" -name 'libPixmora.Kernel.so.0' | head -1)")
export LD_LIBRARY_PATH="$libdir"
"$root/usr/bin/pixmora-eps" --version | grep -qx "codecs: $libdir/pixmora/codecs"
"$root/usr/bin/pixmora-eps" convert samples/pixmora.png "$scratch/sample.eps"
"$root/usr/bin/pixmora-eps" info "$scratch/sample.eps"

PKG_CONFIG_PATH="$libdir/pkgconfig" make -s -C "$scratch" -f "$PWD/examples/c/Makefile" \
  VPATH="$PWD/examples/c" convert CC="${CC:-cc}" >/dev/null
"$scratch/convert" "$scratch/sample.eps" "$scratch/c-out.eps"
"$root/usr/bin/pixmora-eps" info "$scratch/c-out.eps"

# Debian's own interpreter, which the package is for.
# A C++ program with only <pixmora/...> includes, through the root's pkg-config file.
PKG_CONFIG_PATH="$libdir/pkgconfig" make -s -C "$scratch" -f "$PWD/examples/consumer/Makefile" \
  VPATH="$PWD/examples/consumer" pixmora-consumer-pc CXX="${CXX:-c++}" >/dev/null
"$scratch/pixmora-consumer-pc" "$scratch/sample.eps" "$scratch/cpp-out.eps"
"$root/usr/bin/pixmora-eps" info "$scratch/cpp-out.eps"

PYTHONPATH="$root/usr/lib/python3/dist-packages" /usr/bin/python3 -c '
import sys, pixmora
print("python3-pixmora:", pixmora.info(sys.argv[1]))' "$scratch/c-out.eps"

if [ -n "${PIXMORA_DEB_DIR:-}" ]; then
  mkdir -p "$PIXMORA_DEB_DIR" && cp "${debs[@]}" "$scratch"/*.ddeb "$PIXMORA_DEB_DIR"/ 2>/dev/null || true
fi
echo "Debian package checks passed"
