#!/usr/bin/env bash
# Times convert -o on a folder of raster EPS files (the codec's own) to PNG at 1, 2, 4 and 8
# jobs, against shell loops that start one command per file: pixmora-eps convert IN OUT and,
# when installed, ImageMagick's convert. Usage: bench-batch.sh DIR_OF_EPS [BUILD_DIR]
set -euo pipefail
in=$1
cmd=$(realpath "${2:-build}")/bin/pixmora-eps
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
count=$(ls "$in" | wc -l)
now() { date +%s.%N; }
printf '%-28s %8s %10s %8s\n' run seconds files/s scaling
base=""
for jobs in 1 2 4 8; do
  rm -rf "$scratch/out"
  t0=$(now); "$cmd" convert "$in" -o "$scratch/out" --to png --jobs "$jobs" --no-progress 2>/dev/null; t1=$(now)
  s=$(echo "$t1 - $t0" | bc -l)
  [ -z "$base" ] && base=$s
  printf '%-28s %8.2f %10.0f %8.2f\n' "convert -o --jobs $jobs" "$s" "$(echo "$count / $s" | bc -l)" \
    "$(echo "$base / $s / $jobs" | bc -l)"
done
loop() {
  local name=$1; shift
  mkdir -p "$scratch/loop"
  t0=$(now)
  for f in "$in"/*; do b=$(basename "$f" .eps); "$@" "$f" "$scratch/loop/$b.png"; done
  t1=$(now)
  s=$(echo "$t1 - $t0" | bc -l)
  printf '%-28s %8.2f %10.0f\n' "$name" "$s" "$(echo "$count / $s" | bc -l)"
}
loop "loop: pixmora-eps convert" "$cmd" convert
if command -v convert >/dev/null && convert -version 2>/dev/null | grep -q ImageMagick; then
  loop "loop: ImageMagick convert" convert
fi
