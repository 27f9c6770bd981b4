#!/usr/bin/env bash
# Makes the small files that the sibling codecs' tests read (tests/data/siblings/) from one
# vector EPS picture, with Debian's tools: gs (ghostscript), epstool, tiffcp/tiffset/tiff2rgba
# (libtiff-tools), pnmquant/pnmtotiff (netpbm). The results are committed; run this again only
# to change them.
set -euo pipefail
cd "$(dirname "$0")/.."
out=tests/data/siblings
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# The picture: two filled rectangles, a stroked line and a word, on a box that does not start at
# the origin, so that a renderer that ignores the box origin shows it.
cat > "$out/picture.eps" <<'PS'
%!PS-Adobe-3.0 EPSF-3.0
%%Creator: make-sibling-fixtures.sh
%%Title: picture
%%BoundingBox: 10 20 110 70
%%HiResBoundingBox: 10 20 110 70
%%Pages: 1
%%LanguageLevel: 2
%%EndComments
%%BeginProlog
%%EndProlog
%%Page: 1 1
1 0 0 setrgbcolor 10 20 50 25 rectfill
0 0 1 setrgbcolor 60 45 50 25 rectfill
0 0.6 0 setrgbcolor 2 setlinewidth 12 66 moveto 108 24 lineto stroke
0 setgray 30 30 moveto /Helvetica findfont 14 scalefont setfont (Pix) show
%%Trailer
%%EOF
PS

render() { # device output [extra gs arguments]
  local device=$1 output=$2
  shift 2
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE="$device" -r72 -g100x50 -sOutputFile="$output" "$@" \
    -c "-10 -20 translate" -f "$out/picture.eps"
}

# DOS EPS files with previews, as epstool writes them.
epstool --quiet --add-tiff4-preview "$out/picture.eps" "$out/picture-tiff4.eps"
epstool --quiet --add-tiff-preview --device tiffg4 "$out/picture.eps" "$out/picture-tiffg4.eps"
epstool --quiet --add-tiff-preview --device tiff24nc "$out/picture.eps" "$out/picture-tiff24.eps"
epstool --quiet --add-metafile-preview "$out/picture.eps" "$out/picture-wmf.eps"

# Stand-alone TIFF files of the kinds met in real previews.
epstool --quiet --extract-preview "$out/picture-tiff4.eps" "$out/bilevel-none.tif" # no BitsPerSample
epstool --quiet --extract-preview "$out/picture-tiffg4.eps" "$out/bilevel-g4.tif"
tiffcp -c packbits "$out/bilevel-none.tif" "$out/bilevel-packbits.tif"
tiffcp -c lzw "$out/bilevel-g4.tif" "$out/bilevel-lzw.tif"
render tiff24nc "$out/rgb-none.tif"
tiffcp -c lzw "$out/rgb-none.tif" "$out/rgb-lzw.tif"
tiffcp -c none -t -w 16 -l 16 "$out/rgb-none.tif" "$out/rgb-tiled.tif"
tiffcp -c none -p separate "$out/rgb-none.tif" "$out/rgb-planar.tif"
tiffcp -c lzw -B "$out/rgb-none.tif" "$out/rgb-bigendian.tif"
cp "$out/rgb-lzw.tif" "$out/rgb-bottomup.tif"
tiffset -s 274 4 "$out/rgb-bottomup.tif" # stored bottom row first
tiff2rgba -c lzw "$out/rgb-none.tif" "$out/rgba.tif"
render tiffgray "$out/gray8.tif"
render tiff32nc "$out/cmyk.tif"
render ppmraw "$work/picture.ppm"
pnmquant 200 "$work/picture.ppm" 2>/dev/null > "$work/q256.ppm"
pnmtotiff -lzw "$work/q256.ppm" > "$out/palette8.tif" 2>/dev/null
pnmquant 12 "$work/picture.ppm" 2>/dev/null > "$work/q16.ppm"
pnmtotiff -packbits -indexbits=4 "$work/q16.ppm" > "$out/palette4.tif" 2>/dev/null

# Metafiles: the placeable one epstool wrote, and the same records without the placeable header.
epstool --quiet --extract-preview "$out/picture-wmf.eps" "$out/picture.wmf"
tail -c +23 "$out/picture.wmf" > "$out/picture-noplaceable.wmf"

# A vector metafile drawn with records (pen, brush, rectangle, ellipse, polygon, text), placeable,
# 1440 units per inch (twips), 2 x 1 inches.
python3 - "$out/vector.wmf" <<'PY'
import struct, sys
records = []
def rec(function, *words):
    records.append(struct.pack('<IH', 3 + len(words), function) + b''.join(struct.pack('<h', w) for w in words))
rec(0x0103, 8)                       # SetMapMode MM_ANISOTROPIC
rec(0x020B, 0, 0)                    # SetWindowOrg (y, x)
rec(0x020C, 1440, 2880)              # SetWindowExt (y, x)
rec(0x02FA, 0, 20, 0, 0, 0)          # CreatePenIndirect: solid, width 20, black
rec(0x02FC, 0, 0x00FF, 0x0000, 0)    # CreateBrushIndirect: solid, colour 0x0000FF (red)
rec(0x012D, 0)                       # SelectObject pen
rec(0x012D, 1)                       # SelectObject brush
rec(0x041B, 1200, 1300, 100, 100)    # Rectangle (bottom, right, top, left)
rec(0x01F0, 1)                       # DeleteObject brush
rec(0x02FC, 0, 0x0000, 0x00FF, 0)    # CreateBrushIndirect: blue (0xFF0000)
rec(0x012D, 1)
rec(0x0418, 1300, 2780, 200, 1500)   # Ellipse
face = b'Helvetica'.ljust(32, b'\0')
font = struct.pack('<hhhhhBBBBBBBB', -300, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0) + face
records.append(struct.pack('<IH', 3 + len(font) // 2, 0x02FB) + font)  # CreateFontIndirect
rec(0x012D, 2)                       # SelectObject font
rec(0x0209, 0, 0x0000)               # SetTextColor black
rec(0x012E, 0x0018)                  # SetTextAlign TA_BASELINE
text = b'Pix!'
records.append(struct.pack('<IHh', 3 + 1 + len(text) // 2 + 2, 0x0521, len(text)) + text + struct.pack('<hh', 1100, 400))  # TextOut (y, x)
records.append(struct.pack('<IH', 3, 0))  # EOF
body = b''.join(records)
max_record = max(len(r) for r in records) // 2
header = struct.pack('<HHHIHIH', 1, 9, 0x300, (18 + len(body)) // 2, 3, max_record, 0)
placeable = struct.pack('<IHhhhhHI', 0x9AC6CDD7, 0, 0, 0, 2880, 1440, 1440, 0)
checksum = 0
for i in range(0, 20, 2):
    checksum ^= struct.unpack('<H', placeable[i:i + 2])[0]
placeable += struct.pack('<H', checksum)
open(sys.argv[1], 'wb').write(placeable + header + body)
PY
echo "fixtures in $out"
