#!/usr/bin/env bash
# Configures and builds. PIXMORA_BUILD_DIR (default build) and PIXMORA_SANITIZE (OFF, ON,
# thread) choose the build; extra arguments go to cmake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${PIXMORA_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="${PIXMORA_BUILD_TYPE:-RelWithDebInfo}" \
  -DPIXMORA_SANITIZE="${PIXMORA_SANITIZE:-OFF}" "$@" >/dev/null
cmake --build "$build_dir"
