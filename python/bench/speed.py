"""Timings of the Python package (not a test): load of a 4096 x 4096 8-bit raster EPS written by
the codec, against Pillow's own EPS plugin; eight threads against one; the batch on LocalClusters
of 1 and 4 workers over 1,000 files.

    PYTHONPATH=build-release/python python3 python/bench/speed.py [--skip-batch]
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import numpy


def best(fn, repeat):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        fn()
        times.append(time.perf_counter() - start)
    return min(times), statistics.median(times)


def picture(side, seed):
    y, x = numpy.mgrid[0:side, 0:side]
    return ((x * 7 + y * 13 + seed * 31 + (x ^ y)) % 256).astype(numpy.uint8)


def pillow_own(path):
    # Pillow's plugin in a process where ours was never registered.
    script = ("import time, sys; from PIL import Image; s = time.perf_counter(); "
              "im = Image.open(sys.argv[1]); im.load(); print(time.perf_counter() - s, im.size)")
    out = subprocess.run([sys.executable, "-c", script, path], capture_output=True, text=True,
                         check=True, env={k: v for k, v in os.environ.items() if k != "PYTHONPATH"})
    seconds, size = out.stdout.split(" ", 1)
    return float(seconds), size.strip()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--skip-batch", action="store_true")
    args = parser.parse_args()
    import pixmora

    with tempfile.TemporaryDirectory() as scratch:
        big = os.path.join(scratch, "4096.eps")
        pixmora.save(picture(4096, 0), big)
        mib = 4096 * 4096 / 2**20
        t, median = best(lambda: pixmora.load(big), 7)
        print(f"pixmora.load 4096^2 8-bit from a file: best {t * 1000:.1f} ms, median {median * 1000:.1f} ms "
              f"({mib / t:.0f} MiB/s of pixels)")
        data = open(big, "rb").read()
        t_mem, _ = best(lambda: pixmora.load(data), 7)
        print(f"pixmora.load 4096^2 8-bit from bytes: best {t_mem * 1000:.1f} ms")
        pil, size = pillow_own(big)
        print(f"Pillow's own EPS plugin, open + load: {pil * 1000:.0f} ms (size {size}); "
              f"pixmora is {pil / t:.1f}x faster")

        files = []
        for i in range(8):
            path = os.path.join(scratch, f"t{i}.eps")
            pixmora.save(picture(2048, i + 1), path)
            files.append(path)
        one, _ = best(lambda: [pixmora.load(f) for f in files], 3)

        def threaded():
            threads = [threading.Thread(target=pixmora.load, args=(f,)) for f in files]
            for th in threads:
                th.start()
            for th in threads:
                th.join()

        eight, _ = best(threaded, 3)
        print(f"8 files of 2048^2: one thread {one * 1000:.0f} ms, eight threads {eight * 1000:.0f} ms: "
              f"{one / eight:.1f}x")

        if args.skip_batch:
            return
        from pixmora import batch

        inputs = os.path.join(scratch, "batch-in")
        os.makedirs(inputs)
        for i in range(1000):
            pixmora.save(picture(256, i)[: 200 + i % 50], os.path.join(inputs, f"b{i:04d}.eps"))
        for workers in (1, 4):
            out = os.path.join(scratch, f"batch-out-{workers}")
            from dask.distributed import Client, LocalCluster

            with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                              dashboard_address=None) as cluster, Client(cluster) as client:
                client.run(lambda: __import__("pixmora"))  # warm workers
                start = time.perf_counter()
                report = batch.convert([inputs], out, "png", client=client)
                seconds = time.perf_counter() - start
            assert report.count("converted") == 1000, report.failures[:3]
            print(f"batch, 1000 files of 256 x 200..249 to PNG, LocalCluster of {workers}: {seconds:.2f} s")


if __name__ == "__main__":
    main()
