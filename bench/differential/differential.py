#!/usr/bin/env python3
"""Differential check of the PostScript codec's native path against Ghostscript.

Makes one-image EPS files (the writers' own: pnmtops, tiff2ps, Pillow, ImageMagick at levels 1
to 3, GraphicsMagick, pdftops -level3, the Photoshop-shaped files of
scripts/make-photoshop-style-eps.py; and small generated programs), damages copies of them, converts each with the native path only
(`pixmora-eps convert FILE OUT.ppm --no-render`) and with gs at the same resolution, and
compares the pictures. Every native answer that differs from gs's picture is a disagreement;
the file is kept with a note of how it differs. A native answer where gs gives no picture at all
(its program stops with an error) is a "renderer fails": the renderer's answer is a failure
there, so the native path should have declined. A DOS EPS file whose picture is its TIFF or
WMF preview (the codec did not take its PostScript section, which gs then fails on too) is not a
native answer: it counts as a decline. CMYK samples may differ by 2 (the colour profiles'
conversion), JPEG samples by 8 (two decoders).

    python3 bench/differential/differential.py [--seed N] [--seconds T | --count N]
        [--out DIR] [--pixmora PATH] [--strict]

Exit status: 0, or 1 with --strict when a disagreement or a renderer failure was found; 77 when gs is
missing. Only gs, the writers and the command under test are run, each with a time limit.
"""

import argparse
import collections
import importlib.util
import json
import os
import random
import re
import shutil
import subprocess
import sys
import time
import zlib

TOOL_SECONDS = 20


def run(args, timeout=TOOL_SECONDS, stdin=None):
    """Runs a command without a shell; returns (status, stdout, stderr, seconds)."""
    start = time.monotonic()
    try:
        p = subprocess.run(args, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           timeout=timeout, check=False)
        return p.returncode, p.stdout, p.stderr, time.monotonic() - start
    except subprocess.TimeoutExpired:
        return -1, b"", b"timeout", time.monotonic() - start


# ---- pictures -----------------------------------------------------------------------------------

def read_pnm(path):
    """(width, height, channels, bytes) of a binary PGM or PPM, or None."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return None
    fields = []
    at = 0
    while len(fields) < 4 and at < len(data):
        while at < len(data) and data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            while at < len(data) and data[at] != 10:
                at += 1
            continue
        start = at
        while at < len(data) and not data[at:at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    if len(fields) < 4 or fields[0] not in (b"P5", b"P6") or int(fields[3]) != 255:
        return None
    channels = 3 if fields[0] == b"P6" else 1
    w, h = int(fields[1]), int(fields[2])
    pixels = data[at + 1:at + 1 + w * h * channels]
    if len(pixels) != w * h * channels:
        return None
    if channels == 1:
        pixels = bytes(v for v in pixels for _ in range(3))
    return w, h, pixels


def write_pnm(path, w, h, channels, pixels):
    with open(path, "wb") as f:
        f.write(b"P6\n" if channels == 3 else b"P5\n")
        f.write(b"%d %d\n255\n" % (w, h))
        f.write(bytes(pixels))


def make_picture(rng, channels, levels, w, h):
    out = []
    for y in range(h):
        for x in range(w):
            for k in range(channels):
                v = (x * (7 + 4 * k) + y * (3 + 5 * k) + rng.randrange(3)) % levels
                out.append(v * 255 // (levels - 1))
    return out


# ---- seeds: the writers' files and generated programs -------------------------------------------

WRITERS = [
    # (class, kind of picture, command); {in} the PNM (or TIFF for tiff2ps), {out} the EPS
    ("pnmtops", "rgb", ["pnmtops", "-noturn", "{in}"]),
    ("pnmtops", "grey", ["pnmtops", "-noturn", "{in}"]),
    ("pnmtops", "rgb", ["pnmtops", "-rle", "{in}"]),
    ("pnmtops", "rgb", ["pnmtops", "-noturn", "-psfilter", "-flate", "{in}"]),
    ("pnmtops", "rgb", ["pnmtops", "-noturn", "-psfilter", "-ascii85", "{in}"]),
    ("pnmtops", "bilevel", ["pnmtops", "-noturn", "-bitspersample=1", "{in}"]),
    ("pnmtops", "grey16", ["pnmtops", "-noturn", "-bitspersample=4", "{in}"]),
    ("tiff2ps", "rgb", ["tiff2ps", "-1", "-e", "{tif}"]),
    ("tiff2ps", "rgb", ["tiff2ps", "-2", "-e", "{tif}"]),
    ("tiff2ps", "rgb", ["tiff2ps", "-3", "-e", "{tif}"]),
    ("tiff2ps", "grey", ["tiff2ps", "-2", "-e", "{tif}"]),
    ("pillow", "grey", ["pillow", "L"]),
    ("pillow", "rgb", ["pillow", "RGB"]),
    ("pillow-cmyk", "rgb", ["pillow", "CMYK"]),
    ("imagemagick", "rgb", ["convert", "{in}", "-compress", "None", "eps2:{out}"]),
    ("imagemagick", "rgb", ["convert", "{in}", "-compress", "RLE", "eps2:{out}"]),
    ("imagemagick", "rgb", ["convert", "{in}", "-compress", "LZW", "eps3:{out}"]),
    ("imagemagick", "rgb", ["convert", "{in}", "-compress", "Zip", "eps3:{out}"]),
    ("imagemagick", "grey", ["convert", "{in}", "-compress", "None", "eps3:{out}"]),
    ("imagemagick", "palette", ["convert", "{in}", "-type", "Palette", "-compress", "RLE",
                                "eps2:{out}"]),
    # Level 1: the packet procedures (DirectClass, PseudoClass), with and without runs.
    ("imagemagick-l1", "rgb", ["convert", "{in}", "-compress", "None", "epsf:{out}"]),
    ("imagemagick-l1", "rgb", ["convert", "{in}", "-compress", "RLE", "epsf:{out}"]),
    ("imagemagick-l1", "palette", ["convert", "{in}", "-type", "Palette", "epsf:{out}"]),
    ("imagemagick-l1", "palette", ["convert", "{in}", "-type", "Palette", "-compress", "RLE",
                                   "epsf:{out}"]),
    ("imagemagick-l1", "grey", ["convert", "{in}", "-type", "Grayscale", "epsf:{out}"]),
    # ept's shape: ImageMagick's epsf output in a DOS EPS file with a TIFF preview (Debian's
    # policy turns its own ept: coder off).
    ("imagemagick-ept", "rgb", ["ept", "{in}"]),
    ("imagemagick-ept", "grey", ["ept", "{in}"]),
    ("graphicsmagick", "rgb", ["gm", "convert", "{in}", "eps:{out}"]),
    # Photoshop-shaped files: a procedure that makes its filter once (%ImageData).
    ("photoshop", "rgb", ["photoshop", "binary"]),
    ("photoshop", "rgb", ["photoshop", "hex"]),
    ("photoshop", "rgb", ["photoshop", "ascii85"]),
    ("photoshop", "rgb", ["photoshop", "jpeg"]),
    # pdftops' level 3 EPS: CMap resources before the image.
    ("pdftops", "rgb", ["pdftops"]),
]

PHOTOSHOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                         "make-photoshop-style-eps.py")


def photoshop_generator():
    """scripts/make-photoshop-style-eps.py as a module (its PNM reader and DOS EPS wrapper)."""
    found = importlib.util.spec_from_file_location("photoshop_style", PHOTOSHOP)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def write_seed(writer, pnm, tif, eps, python):
    cls, _, command = writer
    if command[0] == "pillow":
        script = ("import sys; from PIL import Image; "
                  "Image.open(sys.argv[1]).convert(sys.argv[3]).save(sys.argv[2], 'EPS')")
        status, _, _, _ = run([python, "-c", script, pnm, eps, command[1]])
        return status == 0
    if command[0] == "pdftops":
        pdf = eps + ".pdf"
        if shutil.which("gm") is None or shutil.which("pdftops") is None:
            return False
        return (run(["gm", "convert", pnm, pdf])[0] == 0 and
                run(["pdftops", "-eps", "-level3", pdf, eps])[0] == 0 and
                os.path.getsize(eps) > 0)
    if command[0] == "ept":
        epsf = eps + ".epsf"
        if shutil.which("convert") is None or run(["convert", pnm, "epsf:" + epsf])[0] != 0:
            return False
        generator = photoshop_generator()
        w, h, channels, pixels = generator.read_pnm(pnm)
        with open(epsf, "rb") as f, open(eps, "wb") as out:
            out.write(generator.dos_eps(f.read(), w, h, channels, pixels))
        return True
    if command[0] == "photoshop":
        status, _, _, _ = run([sys.executable, PHOTOSHOP, pnm, eps, "--encoding", command[1]])
        return status == 0 and os.path.getsize(eps) > 0
    args = [a.replace("{in}", pnm).replace("{tif}", tif).replace("{out}", eps) for a in command]
    if shutil.which(args[0]) is None:
        return False
    status, out, _, _ = run(args)
    if status != 0:
        return False
    if not any("{out}" in a for a in command):
        with open(eps, "wb") as f:
            f.write(out)
    return os.path.getsize(eps) > 0


def hex_rows(data, width=64):
    text = data.hex()
    return "\n".join(text[i:i + width] for i in range(0, len(text), width)) + "\n"


def ascii85(data):
    out = []
    for i in range(0, len(data), 4):
        chunk = data[i:i + 4]
        n = len(chunk)
        value = int.from_bytes(chunk + b"\0" * (4 - n), "big")
        if value == 0 and n == 4:
            out.append("z")
            continue
        digits = []
        for _ in range(5):
            digits.append(chr(33 + value % 85))
            value //= 85
        out.append("".join(reversed(digits))[:n + 1])
    text = "".join(out)
    return "\n".join(text[i:i + 64] for i in range(0, len(text), 64)) + "~>\n"


def run_length(data):
    out = bytearray()
    for i in range(0, len(data), 128):
        chunk = data[i:i + 128]
        out.append(len(chunk) - 1)
        out += chunk
    out.append(128)
    return bytes(out)


def generated_program(rng):
    """A small one-image program of a random shape: (class, text)."""
    w, h = rng.randint(1, 12), rng.randint(1, 9)
    bits = rng.choice([1, 2, 4, 8, 8, 8, 12, 16])
    space = rng.choice(["gray", "gray", "rgb", "rgb", "cmyk", "indexed"])
    if space == "indexed":
        bits = min(bits, 8)
    ncomp = {"gray": 1, "rgb": 3, "cmyk": 4, "indexed": 1}[space]
    row = (w * ncomp * bits + 7) // 8
    samples = bytes(rng.randrange(256) for _ in range(row * h))
    scale = rng.choice(["box", "box", "box", "none", "half", "stray"])
    bw, bh = w * rng.choice([1, 2, 3]), h * rng.choice([1, 2, 3])
    lines = ["%!PS-Adobe-3.0 EPSF-3.0", "%%%%BoundingBox: 0 0 %d %d" % (bw, bh), "%%EndComments"]
    if rng.random() < 0.1:
        lines.append("<< /PageSize [%d %d] >> setpagedevice" % (bw, bh))
    if scale == "box":
        lines.append("%d %d scale" % (bw, bh))
    elif scale == "half":
        lines.append("%g %g scale" % (bw / 2, bh / 2))
    elif scale == "stray":
        lines.append("7 %d %d scale" % (bw, bh))
    orientation = rng.choice(["down", "down", "up", "mirror"])
    matrix = {"down": "[%d 0 0 -%d 0 %d]" % (w, h, h), "up": "[%d 0 0 %d 0 0]" % (w, h),
              "mirror": "[-%d 0 0 -%d %d %d]" % (w, h, w, h)}[orientation]
    encoding = rng.choice(["hexproc", "ahx", "a85", "rl", "flate", "flatea85"])
    decode = None
    if rng.random() < 0.3 and space != "indexed":
        decode = rng.choice(["inverted", "wide"])
    cls = "gen-%s-%d-%s" % (space, bits, encoding)
    if space == "cmyk":
        cls = "gen-cmyk"
    if space == "indexed":
        hival = (1 << bits) - 1
        table = bytes(rng.randrange(256) for _ in range(3 * (hival + 1)))
        lines.append("[/Indexed /DeviceRGB %d <%s>] setcolorspace" % (hival, table.hex()))
    else:
        lines.append({"gray": "/DeviceGray", "rgb": "/DeviceRGB",
                      "cmyk": "/DeviceCMYK"}[space] + " setcolorspace")
    if encoding == "hexproc":
        source = "{currentfile s readhexstring pop}"
        lines.append("/s %d string def" % max(row, 1))
        data = hex_rows(samples)
    elif encoding == "ahx":
        source = "currentfile /ASCIIHexDecode filter"
        data = hex_rows(samples) + ">\n"
    elif encoding == "a85":
        source = "currentfile /ASCII85Decode filter"
        data = ascii85(samples)
    elif encoding == "rl":
        source = "currentfile /ASCIIHexDecode filter /RunLengthDecode filter"
        data = hex_rows(run_length(samples)) + ">\n"
    elif encoding == "flate":
        source = "currentfile /ASCIIHexDecode filter /FlateDecode filter"
        data = hex_rows(zlib.compress(samples)) + ">\n"
    else:
        source = "currentfile /ASCII85Decode filter /FlateDecode filter"
        data = ascii85(zlib.compress(samples))
    if decode == "inverted":
        d = " ".join(["1 0"] * ncomp)
    elif decode == "wide":
        d = " ".join([rng.choice(["0 2", "-1 1", "0.5 1"])] * ncomp)
    else:
        top = (1 << bits) - 1 if space == "indexed" else 1
        d = " ".join(["0 %d" % top] * ncomp)
    if decode:
        cls += "-decode-" + decode
    if rng.random() < 0.15:
        lines.append("<< /ImageType 1 /Width %d /Height %d /BitsPerComponent %d "
                     "/BitsPerComponent %d /Decode [%s] /ImageMatrix %s /DataSource %s >> image"
                     % (w, h, bits, rng.choice([1, 8]), d, matrix, source))
        cls += "-dupkey"
    else:
        lines.append("<< /ImageType 1 /Width %d /Height %d /BitsPerComponent %d /Decode [%s] "
                     "/ImageMatrix %s /DataSource %s >> image" % (w, h, bits, d, matrix, source))
    if scale != "box":
        cls += "-scale-" + scale
    if orientation != "down":
        cls += "-" + orientation
    text = "\n".join(lines) + "\n" + data + "showpage\n%%EOF\n"
    return cls, text.encode("latin-1")


# ---- damage ------------------------------------------------------------------------------------

INSERTS = [b" showpage ", b" 0 0 moveto 1 1 lineto stroke ", b" 2 2 scale ", b" gsave ",
           b" << /PageSize [10 10] >> setpagedevice ", b" 10 10 translate ", b" 7 ", b" pop ",
           b" 90 rotate ", b" 0.5 setgray ", b"%%BoundingBox: 0 0 10 10\n", b" exch ", b"}",
           b"{", b" def "]


def damage(rng, data):
    """A damaged copy of `data` and the name of the damage."""
    kind = rng.choice(["none", "flip", "flip", "truncate", "truncate", "delete", "duplicate",
                       "number", "insert", "digit"])
    b = bytearray(data)
    if kind == "none" or len(b) < 8:
        return bytes(b), "none"
    if kind == "flip":
        for _ in range(rng.randint(1, 4)):
            i = rng.randrange(len(b))
            b[i] = rng.randrange(256)
    elif kind == "truncate":
        b = b[:rng.randrange(len(b) // 4, len(b))]
    elif kind == "delete":
        i = rng.randrange(len(b))
        del b[i:i + rng.randint(1, 64)]
    elif kind == "duplicate":
        lines = bytes(b).split(b"\n")
        i = rng.randrange(len(lines))
        lines.insert(i, lines[i])
        b = bytearray(b"\n".join(lines))
    elif kind == "number":
        numbers = [m for m in re.finditer(rb"(?<![\w.])\d+(?![\w.])", bytes(b))]
        if not numbers:
            return bytes(b), "none"
        m = rng.choice(numbers)
        value = rng.choice([b"0", b"1", b"2", b"-1", b"3", b"255", b"4096", b"100000"])
        b[m.start():m.end()] = value
    elif kind == "insert":
        i = rng.randrange(len(b))
        b[i:i] = rng.choice(INSERTS)
    elif kind == "digit":
        # Hexadecimal data read as other values: packets, indices, run lengths.
        for _ in range(rng.randint(1, 3)):
            b[rng.randrange(len(b))] = rng.choice(b"0123456789abcdefABCDEF")
    return bytes(b), kind


# ---- the two renderings ------------------------------------------------------------------------

def bounding_box(data):
    """The page's box as the codec reads it: %%HiResBoundingBox, else %%BoundingBox."""
    for key in (rb"%%HiResBoundingBox:", rb"%%BoundingBox:"):
        m = re.search(rb"^" + key + rb"[ \t]*([-\d.eE+]+)[ \t]+([-\d.eE+]+)[ \t]+"
                      rb"([-\d.eE+]+)[ \t]+([-\d.eE+]+)", data, re.M)
        if m:
            try:
                return tuple(float(v) for v in m.groups())
            except ValueError:
                return None
    return None


DOS_EPS_MAGIC = b"\xc5\xd0\xd3\xc6"
PREVIEW_FORMATS = (63, 64)  # the EPS codec's TIFF and WMF previews


def native(pixmora, eps, out):
    status, _, err, seconds = run([pixmora, "convert", eps, out, "--no-render"])
    lines = err.decode("utf-8", "replace").strip().splitlines()
    reason = lines[-1] if lines else ""
    # "pixmora-eps: FILE: the PDF codec cannot load it: WHY": the why
    reason = reason.split("cannot load it: ")[-1]
    if "the page needs the renderer: " in reason:
        reason = reason.split("the page needs the renderer: ")[-1]
        reason = re.sub(r"\) \(RESULT_\w+ -?\d+\)$", "", reason)
    if status == 0 and from_preview(pixmora, eps):
        # A DOS EPS file whose PostScript section the codec did not take shows its preview:
        # that picture is the preview's, not the native reading of the program.
        return False, "the preview, not the PostScript section", seconds
    return status == 0, reason, seconds


def from_preview(pixmora, eps):
    with open(eps, "rb") as f:
        if f.read(4) != DOS_EPS_MAGIC:
            return False
    status, out, _, _ = run([pixmora, "info", "--json", eps])
    try:
        return status == 0 and json.loads(out.decode("utf-8", "replace")).get("format") in \
            PREVIEW_FORMATS
    except ValueError:
        return False


# Reports, on standard output, the corners in default user space of every image painted: wraps
# image, imagemask and colorimage around a procedure that transforms the image's rectangle.
EXTENT_PROLOGUE = """
/pxm_ext { /pxm_m exch def /pxm_h exch def /pxm_w exch def
  [ [0 0] [pxm_w 0] [0 pxm_h] [pxm_w pxm_h] ] {
    aload pop pxm_m itransform transform matrix defaultmatrix itransform
    exch (PXMEXT ) print 30 string cvs print ( ) print 30 string cvs print (\\n) print
  } forall } bind def
/pxm_image /image load def /pxm_imagemask /imagemask load def
/pxm_colorimage /colorimage load def
/image { dup type /dicttype eq { dup /Width get 1 index /Height get 2 index /ImageMatrix get }
  { 4 index 4 index 3 index } ifelse pxm_ext pxm_image } bind def
/imagemask { dup type /dicttype eq { dup /Width get 1 index /Height get 2 index /ImageMatrix get }
  { 4 index 4 index 3 index } ifelse pxm_ext pxm_imagemask } bind def
/colorimage { 1 index { dup } { 1 } ifelse /pxm_n exch def
  pxm_n 5 add index pxm_n 5 add index pxm_n 4 add index pxm_ext pxm_colorimage } bind def
"""


def image_extent(gs, eps, box):
    """The union of the images' extents on the page (points), from gs itself, or None."""
    status, out, _, _ = run([gs, "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=nullpage",
                             "-c", EXTENT_PROLOGUE, "-f", eps])
    xs, ys = [], []
    for m in re.finditer(rb"PXMEXT (\S+) (\S+)", out):
        try:
            xs.append(float(m.group(1)))
            ys.append(float(m.group(2)))
        except ValueError:
            return None
    if not xs:
        return None
    return min(xs), min(ys), max(xs), max(ys)


def oracle_box(gs, eps, box):
    """The page to ask gs for, as the codec reads it: an image that covers the box within the
    box's rounding to whole points is the picture (its own extent); otherwise the box."""
    extent = image_extent(gs, eps, box)
    if extent is None:
        return box
    if all(abs(e - b) < 1.0 for e, b in zip(extent, box)):
        return extent
    return box


def ghostscript(gs, eps, out, w, h, box):
    """gs's page as the codec's renderer asks for it: the box at the picture's resolution, its
    origin moved by the page's Install procedure, and a showpage for a page never shown."""
    bw, bh = box[2] - box[0], box[3] - box[1]
    if bw <= 0 or bh <= 0:
        return False
    rx, ry = w * 72.0 / bw, h * 72.0 / bh
    install = "<</Install {%.6f %.6f translate}>> setpagedevice" % (-box[0], -box[1])
    status, _, _, _ = run([gs, "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dLastPage=1",
                           "-sDEVICE=ppmraw", "-dGraphicsAlphaBits=1", "-dTextAlphaBits=1",
                           "-g%dx%d" % (w, h), "-r%.6fx%.6f" % (rx, ry), "-sOutputFile=" + out,
                           "-c", install, "-f", eps, "-c",
                           "currentpagedevice /PageCount get 0 eq {showpage} if"])
    return status == 0


def compare(a, b, tolerance):
    """None when the pictures agree, else a short note of how they differ."""
    if a is None or b is None:
        return "no picture from %s" % ("gs" if b is None else "native")
    if a[:2] != b[:2]:
        return "size %dx%d, gs %dx%d" % (a[0], a[1], b[0], b[1])
    differing = 0
    largest = 0
    for x, y in zip(a[2], b[2]):
        d = abs(x - y)
        if d > tolerance:
            differing += 1
        largest = max(largest, d)
    if differing == 0:
        return None
    return "%d of %d samples differ, by up to %d" % (differing, len(a[2]), largest)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--seconds", type=float, default=120)
    parser.add_argument("--count", type=int, default=0, help="files to try (0: until --seconds)")
    parser.add_argument("--out", default="build/differential")
    parser.add_argument("--pixmora", default="build/bin/pixmora-eps")
    parser.add_argument("--gs", default="gs")
    parser.add_argument("--python", default="/usr/bin/python3", help="a Python with Pillow")
    parser.add_argument("--strict", action="store_true")
    args = parser.parse_args()

    gs = shutil.which(args.gs)
    if gs is None:
        print("differential: gs is not installed (Debian: ghostscript); skipped")
        return 77
    pixmora = os.path.abspath(args.pixmora)
    rng = random.Random(args.seed)
    out = os.path.abspath(args.out)
    work = os.path.join(out, "work")
    kept = os.path.join(out, "disagreements")
    for d in (work, kept):
        shutil.rmtree(d, ignore_errors=True)
        os.makedirs(d)

    # The writers' seeds, from pictures of each kind in two sizes.
    seeds = []
    for size in ((23, 17), (40, 31)):
        for kind, (channels, levels) in {"rgb": (3, 256), "grey": (1, 256), "bilevel": (1, 2),
                                         "grey16": (1, 16), "palette": (3, 3)}.items():
            pnm = os.path.join(work, "seed-%s-%d.%s" % (kind, size[0], "ppm" if channels == 3
                                                        else "pgm"))
            write_pnm(pnm, size[0], size[1], channels,
                      make_picture(rng, channels, levels, *size))
            tif = pnm + ".tif"
            if shutil.which("pnmtotiff"):
                with open(tif, "wb") as f:
                    subprocess.run(["pnmtotiff", "-truecolor" if channels == 3 else "-color",
                                    pnm], stdout=f, stderr=subprocess.DEVNULL, check=False,
                                   timeout=TOOL_SECONDS)
            for i, writer in enumerate(WRITERS):
                if writer[1] != kind:
                    continue
                eps = os.path.join(work, "seed-%s-%d-%d.eps" % (kind, size[0], i))
                if write_seed(writer, pnm, tif, eps, args.python):
                    with open(eps, "rb") as f:
                        seeds.append((writer[0], f.read()))
    print("differential: %d writer seeds, seed %d" % (len(seeds), args.seed))

    totals = collections.Counter()
    by_class = collections.defaultdict(collections.Counter)
    reasons = collections.Counter()
    undamaged = collections.Counter()  # declines of files left as they were written
    slowest = (0.0, "")
    start = time.monotonic()
    n = 0
    while (args.count and n < args.count) or (not args.count and
                                               time.monotonic() - start < args.seconds):
        n += 1
        if seeds and rng.random() < 0.6:
            cls, data = rng.choice(seeds)
        else:
            cls, data = generated_program(rng)
        data, how = damage(rng, data)
        key = "%s/%s" % (cls, how)
        cmyk = "cmyk" in cls or bool(re.search(rb"DeviceCMYK|setcmykcolor|4 colorimage", data))
        eps = os.path.join(work, "case.eps")
        with open(eps, "wb") as f:
            f.write(data)
        totals["files"] += 1
        by_class[key]["files"] += 1
        ours = os.path.join(work, "ours.ppm")
        theirs = os.path.join(work, "gs.ppm")
        for p in (ours, theirs):
            if os.path.exists(p):
                os.remove(p)
        answered, reason, seconds = native(pixmora, eps, ours)
        if seconds > slowest[0]:
            slowest = (seconds, key)
        if not answered:
            reasons[reason] += 1
            if how == "none":
                undamaged[cls + ": " + reason] += 1
            totals["declines"] += 1
            by_class[key]["declines"] += 1
            continue
        totals["native answers"] += 1
        by_class[key]["native answers"] += 1
        picture = read_pnm(ours)
        box = bounding_box(data)
        rendered = None
        if box is not None:
            box = oracle_box(gs, eps, box)
        if picture is not None and box is not None and ghostscript(gs, eps, theirs, picture[0],
                                                                   picture[1], box):
            rendered = read_pnm(theirs)
        # JPEG as two decoders give it; CMYK through the colour profiles within 2 a sample.
        tolerance = 8 if re.search(rb"DCTDecode", data) else 2 if cmyk else 1
        note = compare(picture, rendered, tolerance)
        if note is None:
            totals["agreements"] += 1
            by_class[key]["agreements"] += 1
            continue
        label = "renderer fails" if rendered is None else "disagreements"
        totals[label] += 1
        by_class[key][label] += 1
        name = "%05d-%s" % (n, key.replace("/", "-"))
        shutil.copy(eps, os.path.join(kept, name + ".eps"))
        with open(os.path.join(kept, name + ".txt"), "w") as f:
            f.write("%s\n%s\n" % (key, note))

    summary = {"seed": args.seed, "totals": dict(totals),
               "slowest native seconds": round(slowest[0], 3), "slowest class": slowest[1],
               "classes": {k: dict(v) for k, v in sorted(by_class.items())},
               "decline reasons": dict(reasons.most_common()),
               "undamaged declines": dict(undamaged.most_common())}
    with open(os.path.join(out, "summary.json"), "w") as f:
        json.dump(summary, f, indent=1)
    print("differential: %s" % ", ".join("%s %d" % kv for kv in sorted(totals.items())))
    print("differential: slowest native run %.3f s (%s)" % slowest)
    # By the seed's writer (generated programs together) and by the damage done to it.
    for title, part in (("seed", 0), ("damage", 1)):
        groups = collections.defaultdict(collections.Counter)
        for k, v in by_class.items():
            name = k.split("/")[part]
            groups["generated" if name.startswith("gen-") else name].update(v)
        print("differential: by %s" % title)
        for k, v in sorted(groups.items()):
            print("  %-14s %s" % (k, ", ".join("%s %d" % kv for kv in sorted(v.items()))))
    for reason, count in undamaged.most_common(5):
        print("differential: undamaged file declined %d times: %s" % (count, reason[:100]))
    print("differential: most frequent decline reasons")
    for reason, count in reasons.most_common(12):
        print("  %5d  %s" % (count, reason[:110]))
    if totals["disagreements"] or totals["renderer fails"]:
        print("differential: disagreements kept in %s" % kept)
    return 1 if args.strict and (totals["disagreements"] or totals["renderer fails"]) else 0



if __name__ == "__main__":
    sys.exit(main())
