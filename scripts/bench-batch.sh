#!/usr/bin/env bash
# Times convert -o on a folder of raster EPS files (the codec's own) to PNG at 1, 2, 4 and 8
# jobs, against shell loops that start one command per file: pixmora-eps convert IN OUT, and the
# peers: Ghostscript (what ImageMagick runs to read EPS) and, where its policy lets it read EPS,
# ImageMagick's convert.
#
# Usage: bench-batch.sh [DIR_OF_EPS] [BUILD_DIR]
# Without DIR_OF_EPS (or with ""), it makes FILES raster EPS files with the build's own codec:
# grey and colour pictures from 100x100 to 400x300 pixels, mixed sizes.
#
# Each batch runs ROUNDS times, start-up included; the table gives the best time (what the
# command can do, on a machine that other work shares) and the median, and scales from the best.
# So that start-up is not what is measured, the files are also converted REPEAT times over
# (links with names of their own), and the start-up is timed alone (one file). The loops take
# LOOP_SAMPLE of the files, evenly spread, and are scaled to the whole set.
set -euo pipefail
in=${1:-}
build=$(realpath "${2:-build}")
cmd=$build/bin/pixmora-eps
files=${FILES:-2000}
rounds=${ROUNDS:-5}
repeat=${REPEAT:-4}
sample=${LOOP_SAMPLE:-100}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
now() { date +%s.%N; }
calc() { awk "BEGIN { printf \"%.${2:-3}f\", $1 }"; }

if [ -z "$in" ]; then
  python3 - "$scratch/pnm" "$files" <<'PY'
import os, random, sys
out, count = sys.argv[1], int(sys.argv[2])
os.makedirs(out)
rnd = random.Random(7)
ramp = bytes(range(256)) * 8
for i in range(count):
    w, h = rnd.randrange(100, 401), rnd.randrange(100, 301)
    fx, fy = rnd.randrange(1, 4), rnd.randrange(1, 4)
    step = ramp[::fx] * fx
    colour = i % 2 == 0
    rows = bytearray()
    for y in range(h):
        row = step[(y * fy + i) % 256:][:w]
        if colour:
            rgb = bytearray(3 * w)
            rgb[0::3], rgb[1::3], rgb[2::3] = row, row[::-1], ramp[y % 256:][:w]
            row = rgb
        rows += row
    magic, ext = (b"P6", "ppm") if colour else (b"P5", "pgm")
    with open(os.path.join(out, "f%05d.%s" % (i, ext)), "wb") as f:
        f.write(b"%s\n%d %d\n255\n" % (magic, w, h) + rows)
PY
  "$cmd" convert "$scratch/pnm" -o "$scratch/eps" --to eps --no-progress 2>/dev/null
  rm -rf "$scratch/pnm"
  in=$scratch/eps
fi
count=$(find "$in" -maxdepth 1 -type f | wc -l)
mkdir "$scratch/big"
for r in $(seq "$repeat"); do
  # Hard links where they can be (plain files, as in the set itself), else symbolic ones.
  for f in "$in"/*; do
    ln "$f" "$scratch/big/r$r-$(basename "$f")" 2>/dev/null ||
      ln -s "$(realpath "$f")" "$scratch/big/r$r-$(basename "$f")"
  done
done

# "BEST MEDIAN": the best and the median of `rounds` runs of a batch of DIR at JOBS jobs, in
# seconds.
batch() {
  local dir=$1 jobs=$2 times=()
  for _ in $(seq "$rounds"); do
    rm -rf "$scratch/out"
    local t0 t1
    t0=$(now)
    "$cmd" convert "$dir" -o "$scratch/out" --to png --jobs "$jobs" --no-progress 2>/dev/null
    t1=$(now)
    times+=("$(calc "$t1 - $t0" 4)")
  done
  printf '%s\n' "${times[@]}" | sort -n | awk -v m=$(((rounds + 1) / 2)) \
    'NR == 1 { best = $1 } NR == m { median = $1 } END { print best, median }'
}

printf '%-34s %8s %8s %9s %8s %8s\n' run best median files/s us/file scaling
batch "$in" 1 >/dev/null # warms the page cache and the codec modules
declare -A at
for set in "$count" $((count * repeat)); do
  dir=$in
  [ "$set" != "$count" ] && dir=$scratch/big
  for jobs in 1 2 4 8; do
    read -r s median < <(batch "$dir" "$jobs")
    at[$set-$jobs]=$s
    printf '%-34s %8.3f %8.3f %9.0f %8.1f %8.2f\n' "$set files, --jobs $jobs" "$s" "$median" \
      "$(calc "$set / $s" 1)" "$(calc "$s * 1e6 / $set" 1)" "$(calc "${at[$set-1]} / $s / $jobs")"
  done
done
mkdir "$scratch/one"
ln -s "$(realpath "$(find "$in" -maxdepth 1 -type f | head -n 1)")" "$scratch/one/"
read -r s median < <(batch "$scratch/one" 1)
printf '%-34s %8.3f %8.3f\n' "start-up (1 file, --jobs 1)" "$s" "$median"

# A loop over LOOP_SAMPLE files, one command each; prints the estimate for the whole set.
every=$(((count + sample - 1) / sample))
picked=$(find "$in" -maxdepth 1 -type f | sort | awk -v n="$every" 'NR % n == 1')
taken=$(printf '%s\n' "$picked" | wc -l)
loop() {
  local name=$1
  shift
  rm -rf "$scratch/loop"
  mkdir "$scratch/loop"
  local t0 t1 f
  t0=$(now)
  for f in $picked; do "$@" "$f" "$scratch/loop/$(basename "$f" .eps).png"; done
  t1=$(now)
  local s
  s=$(calc "($t1 - $t0) * $count / $taken")
  printf '%-34s %8.2f %8s %9.0f %8.1f   (%d of the files, once, scaled)\n' "$name" "$s" "" \
    "$(calc "$count / $s" 1)" "$(calc "$s * 1e6 / $count" 1)" "$taken"
  last=$s
}
loop "loop: pixmora-eps convert" "$cmd" convert
gs_one() { gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -dEPSCrop -r96 -sOutputFile="$2" "$1"; }
if command -v gs >/dev/null; then
  loop "loop: gs -sDEVICE=png16m" gs_one
  gs_s=$last
  printf '%-34s %8.1fx\n' "--jobs 8 against the gs loop" "$(calc "$gs_s / ${at[$count-8]}" 1)"
fi

# ImageMagick refuses EPS under Debian's policy. A policy of this script's own, for this
# benchmark only, allows it; ImageMagick 6 also reads the system's, and where a later rule there
# refuses EPS, it stays refused and only the gs loop above stands for the peer.
mkdir "$scratch/magick"
cat >"$scratch/magick/policy.xml" <<'XML'
<policymap>
  <policy domain="coder" rights="read|write" pattern="{PS,PS2,PS3,EPS,EPSI,EPSF}" />
</policymap>
XML
magick=""
for c in magick convert-im6.q16 convert; do
  if command -v "$c" >/dev/null && "$c" -version 2>/dev/null | grep -q ImageMagick; then
    magick=$c
    break
  fi
done
im_one() { MAGICK_CONFIGURE_PATH=$scratch/magick "$magick" "$1" "$2"; }
if [ -n "$magick" ]; then
  if im_one "$(printf '%s\n' "$picked" | head -n 1)" "$scratch/probe.png" 2>/dev/null; then
    loop "loop: ImageMagick $magick" im_one
    printf '%-34s %8.1fx\n' "--jobs 8 against the ImageMagick loop" \
      "$(calc "$last / ${at[$count-8]}" 1)"
  else
    echo "ImageMagick ($magick) refuses EPS even with this script's policy: not timed"
  fi
fi
