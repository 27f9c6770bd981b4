#!/usr/bin/env bash
# Installs, builds and runs every test. Arguments go to cmake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
bash scripts/build.sh "$@"
ctest --test-dir "${PIXMORA_BUILD_DIR:-build}" --output-on-failure -j"$(nproc)"
