#!/usr/bin/env bash
# Installs, builds, and converts the bundled sample picture into an EPS file.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
PIXMORA_BUILD_TYPE=Release bash scripts/build.sh
mkdir -p out
./build/bin/pixmora-eps convert samples/pixmora.png out/pixmora.eps
./build/bin/pixmora-eps info out/pixmora.eps
echo "wrote $(pwd)/out/pixmora.eps"
