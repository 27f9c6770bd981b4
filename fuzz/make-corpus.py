#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/: small files of every
shape the codec tells apart, in the input layout each target documents at its top."""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def raster_eps(width, height, rows):
    """A raster EPS as the codec's writer lays it out, with the given rows of samples."""
    pw, ph = width * 72 // 96, height * 72 // 96
    lines = [
        "%!PS-Adobe-3.0 EPSF-3.0",
        f"%%TemplateBox:0 0 {width} {height}",
        f"%%BoundingBox: 0 0 {pw} {ph}",
        "%%PageOrigin:0 0",
        f"/width {width} def",
        f"/height {height} def",
        f"/pixwidth {pw} def",
        f"/pixheight {ph} def",
        "/picstr width string def",
        "/dopic {",
        "gsave",
        "width height 8",
        "[width 0 0 height neg 0 height]",
        "{currentfile picstr readhexstring pop}",
        "image",
        "grestore",
        "} def",
        "pixwidth pixheight scale",
        "dopic",
    ]
    text = "".join(line + "\r\n" for line in lines)
    for row in rows:
        digits = "".join(f"{b:02X}" for b in row)
        for i in range(0, len(digits) + 1, 120):
            text += digits[i:i + 120] + "\r\n"
    return (text + "%%Trailer\r\nshowpage\r\n").encode("latin-1")


def plain(*lines, end="\r\n"):
    return "".join(line + end for line in lines).encode("latin-1")


def dos_eps(ps=b"", wmf=b"", tiff=b""):
    """A DOS EPS file: the 30-byte header, then the sections in that order."""
    offset = 30
    fields = []
    for section in (ps, wmf, tiff):
        fields += [offset if section else 0, len(section)]
        offset += len(section)
    header = struct.pack("<7IH", 0xC6D3D0C5, *fields, 0xFFFF)
    return header + ps + wmf + tiff


TWO_BY_TWO = raster_eps(2, 2, [[0x00, 0xFF], [0x80, 0x0A]])
WIDE_ROW = raster_eps(61, 1, [list(range(61))])
SIXTY = raster_eps(60, 2, [[0x9F] * 60, [0xA0] * 60])
COLOR24 = plain("%!PS-Adobe-3.0 EPSF-3.0",
                "2 1 8 [2 0 0 -1 0 1] {currentfile picstr readhexstring pop} false 3 colorimage",
                "FF000000FF00", "showpage")
COLOR32 = plain("%!PS-Adobe-3.0 EPSF-3.0", "gsave 1 2 8 [1 0 0 -2 0 2] {} true 4 colorimage",
                "0011223344556677")
ONE_BIT = plain("%!PS", "10 20 1 [10 0 0 -20 0 20] {} image", "FFC0" * 20)
FOUR_BIT = plain("%!PS", "/b 4 def", "/w 3 def", "/ww w def", "ww 2 b [3 0 0 -2 0 2] {} image",
                 "0F1E2D3C")
ZERO_SIZE = plain("%!PS", "0 0 8 [5 0 0 -4 0 4] {} image", "00" * 20)
ALIAS = plain("%!PS", "/bd {bind def} bind def", "/m {moveto} bd", "/n {a b c} bd",
              "/w 3 def /h 2 def", "/img {w h 8 [w 0 0 h 0 0] {} image} bd", "img", "AABBCCDDEEFF")
CYCLE = plain("%!PS", "/a b def", "/b a def", "a a 8 [1 0 0 1 0 0] {} image", "00")
TRUNCATED = raster_eps(8, 8, [[0x12] * 8])[:-40]
CR_ONLY = plain("%!PS", "4 1 8 [4 0 0 -1 0 1] {} image", "00112233", end="\r")
LF_ONLY = plain("%!PS", "/x 2 def", "x x 8 [x 0 0 x 0 0]", "{currentfile picstr readhexstring pop}",
                "image", "0A0B0C0D", end="\n")
COMMENT_SLASH = plain("%!PS", "%%Title: a/b", "1 def", "2 2 8 [2 0 0 -2 0 2] {} image", "01020304")

PS_SECTION = plain("%!PS-Adobe-3.0 EPSF-3.0", "%%BoundingBox: 0 0 10 10", "newpath", "showpage")
TIFF_SECTION = b"II*\x00\x08\x00\x00\x00" + bytes(24)
WMF_SECTION = b"\xd7\xcd\xc6\x9a" + bytes(18)
DOS_ALL = dos_eps(PS_SECTION, WMF_SECTION, TIFF_SECTION)
DOS_TIFF = dos_eps(tiff=TIFF_SECTION)
DOS_WMF = dos_eps(wmf=WMF_SECTION)
DOS_PS = dos_eps(ps=PS_SECTION)
DOS_NOT_PS = dos_eps(ps=b"garbage that is not PostScript at all", tiff=TIFF_SECTION)
DOS_PAST_END = struct.pack("<7IH", 0xC6D3D0C5, 4000, 100, 0, 0, 5000, 9, 0) + b"%!PS"

RASTER = {
    "two-by-two": TWO_BY_TWO, "wide-row": WIDE_ROW, "sixty": SIXTY, "color24": COLOR24,
    "color32": COLOR32, "one-bit": ONE_BIT, "four-bit": FOUR_BIT, "zero-size": ZERO_SIZE,
    "alias": ALIAS, "cycle": CYCLE, "truncated": TRUNCATED, "cr-only": CR_ONLY,
    "lf-only": LF_ONLY, "comment-slash": COMMENT_SLASH,
}
DOS = {
    "dos-all": DOS_ALL, "dos-tiff": DOS_TIFF, "dos-wmf": DOS_WMF, "dos-ps": DOS_PS,
    "dos-not-ps": DOS_NOT_PS, "dos-past-end": DOS_PAST_END,
}


def write(target, name, data):
    directory = os.path.join(HERE, "corpus", target)
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, name), "wb") as f:
        f.write(data)


def main():
    # scanner: alias length, alias, stream.
    for name, data in RASTER.items():
        write("scanner", name, b"\x00" + data)
    write("scanner", "alias-bd", b"\x02bd" + plain("/m {moveto} bd", "/n {a b c} bd", "x"))
    write("scanner", "run-on", b"\x00" + plain("//x 5 def", "/y 1 def", "1 2", "3 image"))
    write("scanner", "two-defs", b"\x00" + plain("/a 1 def /b 2 def", "/abcdef 1 def",
                                                  "/w 1 def\tx", "  gsave"))
    # info: control byte (sibling answers, options), file.
    for name, data in RASTER.items():
        write("info", name, b"\x00" + data)
    for control, tag in ((0x00, "accept"), (0x01, "pdf-rejects"), (0x40, "preview"),
                         (0x05, "pdf-tif-reject"), (0x03, "pdf-throws"), (0x0C, "tif-throws")):
        for name, data in DOS.items():
            write("info", f"{name}-{tag}", bytes([control]) + data)
    # load: file, nominal buffer size.
    for name, data in RASTER.items():
        for size in (1, 7, 200):
            write("load", f"{name}-{size}", data + bytes([size]))
    # hexreader: window, request count, requests, stream.
    def requests(*sizes):
        return bytes([len(sizes) - 1]) + b"".join(struct.pack("<h", s) for s in sizes)
    write("hexreader", "rows", b"\x03" + requests(2, 2) + b"00FF\r\n800A\r\n")
    write("hexreader", "split", b"\x00" + requests(1, 1, 3) + b"8 \r\n0ab\tCD EF01")
    write("hexreader", "short", b"\x07" + requests(5, 0, -3, 4) + b"0A1B2C")
    write("hexreader", "fixed-window", b"\x83" + requests(3, 3) + b"0123456789ABCDEF")
    # Long runs of digits, as the writer's rows give them, for the 32-byte vector paths: full
    # lines of 120 digits, a short line ending each row, a blank at an odd place in a chunk.
    row = "".join(f"{(i * 37) & 0xFF:02X}" for i in range(61))
    text = (row[:120] + "\r\n" + row[120:] + "\r\n") * 3
    write("hexreader", "long-rows", b"\x7f" + requests(61, 61, 61) + text.encode("latin-1"))
    text = "0123456789ABCDEF" * 2 + "012 3456789ABCDEF" * 4 + "\n" * 40 + "FEDCBA9876543210" * 4
    write("hexreader", "split-chunks", b"\x3f" + requests(9, 70, 40) + text.encode("latin-1"))


if __name__ == "__main__":
    main()
