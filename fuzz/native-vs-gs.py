#!/usr/bin/python3
"""The native path against Ghostscript on raster writers' files and damaged copies of them.

For each writer's file (ImageMagick's level-1 epsf in its classes and with RLE, GraphicsMagick's
eps, the Photoshop-shaped files of scripts/make-photoshop-style-eps.py, pdftops -level3) and for
COUNT damaged copies of each (bytes changed, deleted, inserted or the file cut, in its prologue
and its data), `pixmora-eps convert --no-render` and gs at the image's own resolution (-dEPSCrop
-r72, one sample one pixel) each make a picture. Where the native path answers, its picture must
be gs's, size and every sample (but for a box within a point of the image, which the codec takes
for the image's extent, counted apart); where gs has no picture (an error), the native path must
decline.
Prints the counts (files, native answers, agreements, declines) and every disagreement, and keeps
the files that disagree in DIR.

    fuzz/native-vs-gs.py [--build build] [--count 200] [--seed 1] [--jobs 4] [--keep DIR]
"""

import argparse
import concurrent.futures
import importlib.util
import os
import random
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def generator():
    """scripts/make-photoshop-style-eps.py as a module: its PNM reader and DOS EPS wrapper."""
    spec = importlib.util.spec_from_file_location(
        "photoshop_style", os.path.join(ROOT, "scripts", "make-photoshop-style-eps.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


GENERATOR = generator()
READ_PNM = GENERATOR.read_pnm


def picture(path, width, height, colours):
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height))
        palette = [(255, 0, 0), (0, 200, 40), (20, 20, 220), (250, 250, 0), (90, 90, 90)]
        for y in range(height):
            for x in range(width):
                if colours:
                    f.write(bytes(palette[(x // 3 + y) % colours]))
                else:
                    f.write(bytes([(x * 11 + y) & 255, (y * 13) & 255, (x * y) & 255]))


def writers(tmp):
    script = os.path.join(ROOT, "scripts", "make-photoshop-style-eps.py")
    rgb = os.path.join(tmp, "rgb.ppm")
    few = os.path.join(tmp, "few.ppm")
    picture(rgb, 23, 17, 0)
    picture(few, 23, 17, 4)
    pdf = os.path.join(tmp, "rgb.pdf")
    yield "im-epsf", ["convert", rgb, "-compress", "None", "epsf:{out}"]
    yield "im-epsf-rle", ["convert", rgb, "-compress", "RLE", "epsf:{out}"]
    yield "im-epsf-palette", ["convert", few, "-type", "Palette", "epsf:{out}"]
    yield "im-epsf-palette-rle", ["convert", few, "-type", "Palette", "-compress", "RLE",
                                  "epsf:{out}"]
    yield "im-epsf-grey", ["convert", rgb, "-type", "Grayscale", "epsf:{out}"]
    yield "gm-eps", ["gm", "convert", rgb, "eps:{out}"]
    # ImageMagick's ept: its epsf output in a DOS EPS file with a TIFF preview (its own ept:
    # writer goes through a coder that Debian's policy turns off).
    yield "im-ept", [sys.executable, "-c", "import sys, importlib.util; "
                     "spec = importlib.util.spec_from_file_location('g', sys.argv[1]); "
                     "g = importlib.util.module_from_spec(spec); spec.loader.exec_module(g); "
                     "w, h, c, p = g.read_pnm(sys.argv[2]); "
                     "open(sys.argv[4], 'wb').write(g.dos_eps(open(sys.argv[3], 'rb').read(), "
                     "w, h, c, p))",
                     os.path.join(ROOT, "scripts", "make-photoshop-style-eps.py"), rgb,
                     os.path.join(tmp, "im-epsf.eps"), "{out}"]
    for encoding in ("binary", "hex", "ascii85", "jpeg"):
        yield "photoshop-" + encoding, [sys.executable, script, rgb, "{out}", "--encoding",
                                        encoding]
    yield "pdftops-level3", ["sh", "-c", "gm convert '%s' '%s' && pdftops -eps -level3 '%s' "
                             "'{out}'" % (rgb, pdf, pdf)]


def damage(data, rng):
    """One damaged copy: a few random edits, in the data or anywhere."""
    data = bytearray(data)
    for _ in range(rng.choice([1, 1, 2, 3])):
        if not data:
            break
        at = rng.randrange(len(data))
        kind = rng.choice(["flip", "digit", "delete", "insert", "cut", "space", "token"])
        if kind == "flip":
            data[at] ^= 1 << rng.randrange(8)
        elif kind == "digit":
            data[at] = rng.choice(b"0123456789abcdefABCDEF")
        elif kind == "delete":
            del data[at:at + rng.randrange(1, 8)]
        elif kind == "insert":
            data[at:at] = bytes(rng.randrange(256) for _ in range(rng.randrange(1, 6)))
        elif kind == "cut":
            del data[at:]
        elif kind == "space":
            data[at:at] = b" \n"
        else:
            data[at:at] = rng.choice([b" pop ", b" 0 ", b" exch ", b" def ", b"}", b"{",
                                      b" true ", b" 255 "])
    return bytes(data)


def samples(path):
    """(width, height, RGB samples) of gs's or our PPM, or None when there is none."""
    try:
        width, height, channels, pixels = READ_PNM(path)
    except (OSError, IndexError, ValueError, SystemExit):
        return None
    if channels != 3 or len(pixels) < width * height * 3:
        return None
    return width, height, pixels


def compare(ours, eps, work):
    native_out = os.path.join(work, "ours.ppm")
    gs_out = os.path.join(work, "gs.ppm")
    for path in (native_out, gs_out):
        if os.path.exists(path):
            os.remove(path)
    try:
        native = subprocess.run([ours, "convert", "--no-render", eps, native_out],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                timeout=60).returncode == 0
    except subprocess.TimeoutExpired:
        return "native-timeout"
    try:
        subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-r72",
                        "-sDEVICE=ppmraw", "-sOutputFile=" + gs_out, eps],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    except subprocess.TimeoutExpired:
        pass
    if not native:
        return "declined"
    reference = samples(gs_out)
    mine = samples(native_out)
    if reference is None:
        return "native-but-gs-failed"
    if mine is not None and mine[:2] != reference[:2] and \
            abs(mine[0] - reference[0]) <= 1 and abs(mine[1] - reference[1]) <= 1:
        # gs crops to a box a point off the image; the codec's renderer, like its native path,
        # takes such a box for the image's extent (writers round or cut it).
        return "box-within-a-point"
    if mine is None or mine[:2] != reference[:2]:
        return "size-differs"
    return "agrees" if mine[2] == reference[2] else "samples-differ"


def check(job):
    ours, name, data, keep = job
    with tempfile.TemporaryDirectory() as work:
        eps = os.path.join(work, "file.eps")
        with open(eps, "wb") as f:
            f.write(data)
        outcome = compare(ours, eps, work)
        if outcome not in ("agrees", "declined", "box-within-a-point") and keep:
            os.makedirs(keep, exist_ok=True)
            shutil.copy(eps, os.path.join(keep, "%s-%s.eps" % (name, outcome)))
        return name, outcome


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--count", type=int, default=200)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--keep", default="")
    args = parser.parse_args()
    ours = os.path.join(args.build, "bin", "pixmora-eps")
    rng = random.Random(args.seed)
    jobs = []
    with tempfile.TemporaryDirectory() as tmp:
        for name, command in writers(tmp):
            out = os.path.join(tmp, name + ".eps")
            command = [part.replace("{out}", out) for part in command]
            if subprocess.run(command, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode != 0:
                print("%s: writer missing or failed" % name)
                continue
            original = open(out, "rb").read()
            jobs.append((ours, name, original, args.keep))
            for i in range(args.count):
                jobs.append((ours, "%s-%d" % (name, i), damage(original, rng), args.keep))
    counts = {}
    bad = []
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for name, outcome in pool.map(check, jobs):
            counts[outcome] = counts.get(outcome, 0) + 1
            if outcome not in ("agrees", "declined", "box-within-a-point"):
                bad.append((name, outcome))
    native = sum(v for k, v in counts.items() if k != "declined")
    print("files %d, native answers %d, agreements %d, declines %d" %
          (len(jobs), native, counts.get("agrees", 0), counts.get("declined", 0)))
    for outcome, n in sorted(counts.items()):
        print("  %s: %d" % (outcome, n))
    for name, outcome in bad:
        print("DISAGREES %s: %s" % (name, outcome))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
