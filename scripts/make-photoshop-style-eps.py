#!/usr/bin/env python3
"""Writes a raster EPS file in the shape Photoshop gives its EPS files, for tests and benchmarks.

The layout follows the published %ImageData comment,
    %ImageData: columns rows depth mode pad-channels block-size encoding "start"
with mode 1 grey, 3 RGB, 4 CMYK and encoding 1 binary, 2 hexadecimal, 3 JPEG (binary), 7 ASCII85,
and the prologue's shape: the device questions (colour, transfer, language level, distiller,
pdfmark), a colour space set at level 2, `rawreaddata` and `padreaddata` over the data's filter,
`beginimage` painting through `image2` with an image dictionary, one row of each channel in turn
(or the JPEG stream's interleaved pixels). The text is this script's own.

    make-photoshop-style-eps.py IN.pnm OUT.eps [--encoding binary|hex|ascii85|jpeg]
                                [--cmyk] [--dos] [--quality N]

IN is a binary PGM (grey) or PPM (RGB; --cmyk turns it into naive CMYK). --dos wraps the file in
a DOS EPS header with a TIFF preview made by netpbm's pnmtotiff; --encoding jpeg needs
ImageMagick's convert for the JPEG stream.
"""

import argparse
import base64
import os
import struct
import subprocess
import sys
import tempfile

ENCODINGS = {"binary": 1, "hex": 2, "jpeg": 3, "ascii85": 7}


def read_pnm(path):
    data = open(path, "rb").read()
    fields = []
    i = 0
    while len(fields) < 4:
        while data[i:i + 1].isspace():
            i += 1
        if data[i:i + 1] == b"#":
            while data[i:i + 1] not in (b"\n", b""):
                i += 1
            continue
        j = i
        while not data[j:j + 1].isspace():
            j += 1
        fields.append(data[i:j])
        i = j
    magic, width, height, maxval = fields[0], int(fields[1]), int(fields[2]), int(fields[3])
    if magic not in (b"P5", b"P6") or maxval != 255:
        sys.exit("make-photoshop-style-eps: a binary PGM or PPM of 8-bit samples, please")
    channels = 3 if magic == b"P6" else 1
    pixels = data[i + 1:i + 1 + width * height * channels]
    return width, height, channels, pixels


def planes_by_row(width, height, channels, pixels):
    """Each row as one block per channel, in turn: R row, G row, B row, next row..."""
    out = bytearray()
    for y in range(height):
        row = pixels[y * width * channels:(y + 1) * width * channels]
        for c in range(channels):
            out += row[c::channels]
    return bytes(out)


def to_cmyk(width, height, pixels):
    out = bytearray()
    for i in range(0, len(pixels), 3):
        r, g, b = pixels[i], pixels[i + 1], pixels[i + 2]
        k = 255 - max(r, g, b)
        out += bytes([255 - r - k, 255 - g - k, 255 - b - k, k])
    return bytes(out)


def wrap(text, width):
    return b"\n".join(text[i:i + width] for i in range(0, len(text), width))


def jpeg_stream(width, height, channels, pixels, quality):
    with tempfile.TemporaryDirectory() as tmp:
        pnm = os.path.join(tmp, "in.pnm")
        jpg = os.path.join(tmp, "out.jpg")
        with open(pnm, "wb") as f:
            f.write(b"P%d\n%d %d\n255\n" % (6 if channels == 3 else 5, width, height))
            f.write(pixels)
        subprocess.run(["convert", pnm, "-quality", str(quality), "-strip", "jpg:" + jpg],
                       check=True)
        return open(jpg, "rb").read()


PROLOGUE = """gsave % EPS gsave
/hascolor
/deviceinfo where
{pop deviceinfo /Colors known
{deviceinfo /Colors get exec 1 gt}
{false} ifelse}
{/statusdict where
{pop statusdict /processcolors known
{statusdict /processcolors get exec 1 gt}
{false} ifelse}
{false} ifelse}
ifelse
def
40 dict begin
/_image systemdict /image get def
/_setgray systemdict /setgray get def
/_currentgray systemdict /currentgray get def
/_settransfer systemdict /settransfer get def
/_currenttransfer systemdict /currenttransfer get def
/blank 0 _currenttransfer exec
1 _currenttransfer exec eq def
/negative blank
{0 _currenttransfer exec 0.5 lt}
{0 _currenttransfer exec 1 _currenttransfer exec gt}
ifelse def
/inch {72 mul} def
/level2 {/languagelevel where {pop languagelevel 2 ge}{false} ifelse} def
/level3 {/languagelevel where {pop languagelevel 3 ge}{false} ifelse} def
/distiller {/currentdistillerparams where {pop true}{false} ifelse} def
distiller {/pdfmark where {pop [ /Trapped /False /DOCINFO pdfmark} if} if
/foureq {4 index eq 8 1 roll
4 index eq 8 1 roll
4 index eq 8 1 roll
4 index eq 8 1 roll
pop pop pop pop and and and} def
hascolor {/band 0 def} {/band 5 def} ifelse
/setcmykcolor where {pop
1 0 0 0 setcmykcolor _currentgray 1 exch sub
0 1 0 0 setcmykcolor _currentgray 1 exch sub
0 0 1 0 setcmykcolor _currentgray 1 exch sub
0 0 0 1 setcmykcolor _currentgray 1 exch sub
4 {4 copy} repeat
1 0 0 0 foureq {/band 1 def} if
0 1 0 0 foureq {/band 2 def} if
0 0 1 0 foureq {/band 3 def} if
0 0 0 1 foureq {/band 4 def} if
0 0 0 0 foureq {/band 6 def} if
} if
blank {/band 6 def} if
0 _setgray
gsave % Image Header gsave
/rows {rows} def
/cols {cols} def
{cols} {rows} scale
level2 {
band 0 eq {
/{space}
} {/DeviceGray} ifelse
setcolorspace currentdict /PhotoshopDuotoneColorSpace undef currentdict /PhotoshopDuotoneAltColorSpace undef } if
{strings}/_rowpadstr {block} string def
/rawreaddata {hasDecodeFile 0 eq {/decodeFile
currentfile {filters}
def /hasDecodeFile 1 def} if decodeFile exch {read} pop} def
/padreaddata { _topPad 0 gt { /_topPad _topPad 1 sub def pop _rowpadstr } { _subImageRows 0 gt { /_subImageRows _subImageRows 1 sub def
dup _leftPad _picsubstr rawreaddata putinterval } { pop _rowpadstr } ifelse } ifelse } def
/image2 level2 {/image load def} {{begin
Width Height BitsPerComponent ImageMatrix
/DataSource load
/MultipleDataSources where {pop MultipleDataSources} {false} ifelse
{DataSource length 3 eq {true 3 colorimage} {true 4 colorimage} ifelse}
{Decode length 2 eq {image} {false Decode length 2 idiv colorimage} ifelse}
ifelse end} def} ifelse
/beginimage {
band 0 eq band 4 eq or band 5 eq or
{image2}
{negative {{pop 0}} {{}} ifelse _settransfer image2}
ifelse
} def
/hasDecodeFile 0 def
/readdata /rawreaddata load bind def
12 dict begin
/ImageType 1 def
/Width cols def
/Height rows def
/ImageMatrix [cols 0 0 rows neg 0 rows] def
/BitsPerComponent 8 def
band 0 eq
{/Decode [{decode}] def
/MultipleDataSources {multiple} def
/DataSource {sources} def}
{/Decode [0 1] def
/DataSource {picstr1 readdata} def}
ifelse
/Interpolate false def
currentdict end
"""

TRAILER = """grestore end
grestore % EPS grestore
%%PageTrailer
%%Trailer
%%EOF
"""


def make_eps(width, height, channels, pixels, encoding, cmyk, quality):
    if cmyk:
        pixels = to_cmyk(width, height, pixels)
        channels = 4
    mode = {1: 1, 3: 3, 4: 4}[channels]
    space = {1: "DeviceGray", 3: "DeviceRGB", 4: "DeviceCMYK"}[channels]
    jpeg = encoding == "jpeg"
    if jpeg:
        if channels == 4:
            sys.exit("make-photoshop-style-eps: JPEG data for grey or RGB pictures only")
        data = jpeg_stream(width, height, channels, pixels, quality)
        filters = "/DCTDecode filter"
        read = "readstring"
    else:
        data = planes_by_row(width, height, channels, pixels)
        filters = {"binary": "", "hex": "", "ascii85": "/ASCII85Decode filter"}[encoding]
        read = "readhexstring" if encoding == "hex" else "readstring"
        if encoding == "hex":
            data = wrap(data.hex().upper().encode(), 64)
        elif encoding == "ascii85":
            data = wrap(base64.a85encode(data), 65) + b"~>"
    # One procedure a channel, each a row's worth of that channel in turn; JPEG's pixels come
    # interleaved, through one procedure.
    block = width * (channels if jpeg else 1)
    if jpeg or channels == 1:
        strings = "/picstr1 %d string def\n" % block
        sources = "{picstr1 readdata}"
        multiple = "false"
    else:
        strings = "".join("/picstr%d %d string def\n" % (i + 1, block) for i in range(channels))
        sources = "[" + " ".join("{picstr%d readdata}" % (i + 1) for i in range(channels)) + "]"
        multiple = "true"
    header = ("%!PS-Adobe-3.0 EPSF-3.0\n"
              "%%Creator: make-photoshop-style-eps.py\n"
              "%%Title: picture.eps\n"
              "%%BoundingBox: 0 0 {w} {h}\n"
              "%%HiResBoundingBox: 0 0 {w} {h}\n"
              "%%SuppressDotGainCompensation\n"
              "%%EndComments\n%%BeginProlog\n%%EndProlog\n%%BeginSetup\n%%EndSetup\n"
              '%ImageData: {w} {h} 8 {mode} 0 {block} {enc} "beginimage"\n').format(
                  w=width, h=height, mode=mode, block=block, enc=ENCODINGS[encoding])
    prologue = PROLOGUE
    for key, value in (("{rows}", str(height)), ("{cols}", str(width)), ("{space}", space),
                       ("{strings}", strings), ("{block}", str(block)), ("{filters}", filters),
                       ("{read}", read), ("{decode}", " ".join(["0 1"] * channels)),
                       ("{multiple}", multiple), ("{sources}", sources)):
        prologue = prologue.replace(key, value)
    binary = b"beginimage\n" + data + b"\n"
    body = prologue.encode()
    body += b"%%%%BeginBinary: %d\n" % len(binary) + binary + b"%%EndBinary\n"
    return header.encode() + body + TRAILER.encode()


def dos_eps(postscript, width, height, channels, pixels):
    with tempfile.TemporaryDirectory() as tmp:
        pnm = os.path.join(tmp, "in.pnm")
        with open(pnm, "wb") as f:
            f.write(b"P%d\n%d %d\n255\n" % (6 if channels == 3 else 5, width, height))
            f.write(pixels)
        tiff = subprocess.run(["pnmtotiff", pnm], check=True, capture_output=True).stdout
    offset = 30
    header = struct.pack("<IIIIIIIH", 0xC6D3D0C5, offset, len(postscript), 0, 0,
                         offset + len(postscript), len(tiff), 0xFFFF)
    return header + postscript + tiff


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("input")
    parser.add_argument("output")
    parser.add_argument("--encoding", choices=sorted(ENCODINGS), default="binary")
    parser.add_argument("--cmyk", action="store_true")
    parser.add_argument("--dos", action="store_true")
    parser.add_argument("--quality", type=int, default=90)
    args = parser.parse_args()
    width, height, channels, pixels = read_pnm(args.input)
    if args.cmyk and channels != 3:
        sys.exit("make-photoshop-style-eps: --cmyk needs an RGB picture")
    eps = make_eps(width, height, channels, pixels, args.encoding, args.cmyk, args.quality)
    if args.dos:
        eps = dos_eps(eps, width, height, channels, pixels)
    with open(args.output, "wb") as f:
        f.write(eps)


if __name__ == "__main__":
    main()
