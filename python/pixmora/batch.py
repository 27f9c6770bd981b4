"""Batch conversion of EPS files on Dask.

    python3 -m pixmora.batch IN... -o DIR --to png [--scheduler ADDRESS] [--workers N]
                             [--skip-existing] [--use-preview] [--dpi N] [--no-render]
                             [--time-limit SECONDS] [--chunk N] [--json]

Without ``--scheduler`` a ``dask.distributed.LocalCluster`` is started on this machine (``--workers``
processes, default the number of cores); with one the conversion runs on that cluster, and the
inputs and DIR must be on storage its workers share. Files go to the workers in tasks of up to
``--chunk`` files (default 250; fewer when there are too few files to keep every worker thread
busy: at least four tasks a thread);
results stream back as tasks finish, under a progress bar. Each output appears whole or not at
all: it is written beside its final name and renamed, so a worker killed mid-batch leaves no
partial file, and a second run with ``--skip-existing`` converts only what is missing.

``--no-render`` and ``--time-limit`` go with each file's load (``pixmora.load``'s ``no_render``
and ``time_limit``), never through a worker's process settings, which its other tasks share.
With ``--json`` a summary (counts, exit status, every failure) goes to standard output. Workers
that cannot import pixmora are told in one line, with exit status 2.

Exit status as the command's: 0 when every file was converted, 1 when some were not recognised
and none failed otherwise, 2 when any other error occurred (the failure list names them).
"""

from __future__ import annotations

import argparse
import dataclasses
import glob
import json
import math
import os
import secrets
import sys
from typing import Callable, Iterable, List, Optional, Sequence

FORMATS = {"png": "PNG", "tif": "TIFF", "tiff": "TIFF", "pgm": "PPM", "ppm": "PPM",
           "pbm": "PPM", "pnm": "PPM", "bmp": "BMP", "eps": "EPS"}
DEFAULT_CHUNK = 250

EXIT_SUCCESS = 0
EXIT_NOT_RECOGNISED = 1
EXIT_ERROR = 2


@dataclasses.dataclass
class Outcome:
    """What became of one input: ``status`` is "converted", "skipped", "not-recognised" or
    "failed"; ``message`` says why for the last two."""

    source: str
    output: str
    status: str
    message: str = ""


@dataclasses.dataclass
class Report:
    outcomes: List[Outcome]

    def count(self, status: str) -> int:
        return sum(1 for o in self.outcomes if o.status == status)

    @property
    def failures(self) -> List[Outcome]:
        return [o for o in self.outcomes if o.status in ("failed", "not-recognised")]

    @property
    def exit_status(self) -> int:
        if self.count("failed"):
            return EXIT_ERROR
        return EXIT_NOT_RECOGNISED if self.count("not-recognised") else EXIT_SUCCESS


class WorkersLackPackage(RuntimeError):
    """The cluster's workers have no pixmora package to run the tasks with."""


def output_path(source: str, out_dir: str, to: str) -> str:
    stem = os.path.splitext(os.path.basename(source))[0]
    return os.path.join(out_dir, f"{stem}.{to}")


def partial_suffix(batch_id: str) -> str:
    return f".{batch_id}.part"


def render_options(no_render: bool, time_limit: Optional[float]) -> dict:
    """The keywords that turn rendering off and bound it, for each file's own load."""
    options = {}
    if no_render:
        options["no_render"] = True
    if time_limit is not None:
        options["time_limit"] = time_limit
    return options


def _write(source: str, output: str, to: str, use_preview: bool, dpi: Optional[float],
           batch_id: str, render: Optional[dict] = None) -> None:
    import pixmora

    # Rendering off and the time limit go with this file's load only, never through a process
    # setting of the worker, which its other tasks share.
    array = pixmora.load(source, use_preview=use_preview, dpi=dpi, **(render or {}))
    directory, name = os.path.split(output)
    partial = os.path.join(directory, f".{name}{partial_suffix(batch_id)}")
    try:
        try:
            if to == "eps":
                if array.ndim == 2:
                    pixmora.save(array, partial)
                elif array.ndim == 3 and array.shape[2] == 3:
                    pixmora.save(array, partial, color=True)
                else:
                    raise ValueError("the EPS writer takes grey and RGB pictures, not "
                                     f"{array.shape[2]} components")
            else:
                from PIL import Image

                Image.fromarray(array).save(partial, format=FORMATS[to])
            os.replace(partial, output)
        except OSError as error:
            # The temporary name is ours, not the user's: the message names the output.
            raise type(error)(error.errno, error.strerror, output) from None
    finally:
        if os.path.exists(partial):
            os.unlink(partial)


def convert_chunk(jobs: Sequence[tuple], to: str, use_preview: bool, dpi: Optional[float],
                  skip_existing: bool, batch_id: str,
                  render: Optional[dict] = None) -> List[Outcome]:
    """Converts (source, output) pairs on a worker; a failing file does not stop the others."""
    import pixmora

    outcomes = []
    for source, output in jobs:
        if skip_existing and os.path.exists(output):
            outcomes.append(Outcome(source, output, "skipped"))
            continue
        try:
            _write(source, output, to, use_preview, dpi, batch_id, render)
            outcomes.append(Outcome(source, output, "converted"))
        except pixmora.Error as error:
            status = "not-recognised" if error.code == pixmora.RESULT_NOT_RECOGNISED else "failed"
            outcomes.append(Outcome(source, output, status, str(error)))
        except (OSError, ValueError) as error:
            outcomes.append(Outcome(source, output, "failed", str(error)))
    return outcomes


def expand_inputs(inputs: Iterable[str]) -> List[str]:
    """Files as given; a directory stands for the EPS files directly in it."""
    files = []
    for name in inputs:
        if os.path.isdir(name):
            found = []
            for pattern in ("*.eps", "*.EPS", "*.epsf", "*.ps"):
                found += glob.glob(os.path.join(glob.escape(name), pattern))
            files += sorted(set(found))
        else:
            files.append(name)
    return files


def chunk_size(files: int, workers: int, largest: int = DEFAULT_CHUNK) -> int:
    # Up to `largest` files a task, but at least four tasks a worker while there are files enough.
    return max(1, min(largest, math.ceil(files / max(1, 4 * workers))))


def convert(inputs: Sequence[str], out_dir: str, to: str = "png", *, client=None,
            scheduler: Optional[str] = None, workers: Optional[int] = None,
            skip_existing: bool = False, use_preview: bool = False, dpi: Optional[float] = None,
            no_render: bool = False, time_limit: Optional[float] = None,
            chunk: int = DEFAULT_CHUNK, progress: bool = False,
            on_result: Optional[Callable[[List[Outcome]], None]] = None) -> Report:
    """Converts `inputs` into `out_dir` as `to` files on a Dask cluster; see the module's text.

    The cluster is `client`'s when given, else the one at `scheduler`, else a LocalCluster of
    `workers` processes started for the call. `on_result` is called with each task's outcomes
    as it finishes.
    """
    to = to.lower()
    if to not in FORMATS:
        raise ValueError(f"cannot write {to!r}; accepted: {', '.join(sorted(FORMATS))}")
    os.makedirs(out_dir, exist_ok=True)
    files = expand_inputs(inputs)
    outcomes: List[Outcome] = []
    jobs, seen = [], set()
    for source in files:
        output = output_path(source, out_dir, to)
        if output in seen:
            outcomes.append(Outcome(source, output, "failed", "another input has the same output name"))
            continue
        seen.add(output)
        jobs.append((os.path.abspath(source), os.path.abspath(output)))
    if not jobs:
        return Report(outcomes)

    from dask.distributed import Client, LocalCluster, as_completed

    batch_id = secrets.token_hex(6)
    own_cluster = None
    own_client = None
    try:
        if client is None:
            if scheduler is not None:
                own_client = client = Client(scheduler)
            else:
                own_cluster = LocalCluster(n_workers=workers or os.cpu_count() or 1,
                                           threads_per_worker=1, processes=True,
                                           dashboard_address=None)
                own_client = client = Client(own_cluster)
        # Every thread of every worker runs a task at once: the chunks are sized for the threads.
        threads = sum(w.get("nthreads", 1) for w in client.scheduler_info().get("workers", {}).values())
        size = chunk_size(len(jobs), max(1, threads or (workers or 1)), chunk)
        chunks = [jobs[i:i + size] for i in range(0, len(jobs), size)]
        render = render_options(no_render, time_limit)
        futures = [client.submit(convert_chunk, c, to, use_preview, dpi, skip_existing, batch_id,
                                 render, pure=False) for c in chunks]
        bar = _progress_bar(len(jobs)) if progress else None
        try:
            for future in as_completed(futures):
                try:
                    done = future.result()
                except ModuleNotFoundError as error:
                    # The task names a function of this package, which a worker without it
                    # cannot even unpickle.
                    if (error.name or "").split(".")[0] != "pixmora":
                        raise
                    raise WorkersLackPackage(
                        "the cluster's workers cannot import pixmora: install it where they run"
                    ) from None
                outcomes += done
                if bar is not None:
                    bar.update(len(done))
                if on_result is not None:
                    on_result(done)
        finally:
            if bar is not None:
                bar.close()
    finally:
        if own_client is not None:
            own_client.close()
        if own_cluster is not None:
            own_cluster.close()
        _remove_partials(out_dir, batch_id)
    return Report(outcomes)


def summary(report: Report) -> dict:
    """The batch's counts, exit status and every failure, as --json prints them."""
    return {
        "converted": report.count("converted"),
        "skipped": report.count("skipped"),
        "not_recognised": report.count("not-recognised"),
        "failed": report.count("failed"),
        "exit_status": report.exit_status,
        "failures": [{"source": o.source, "output": o.output, "status": o.status,
                      "message": o.message} for o in report.failures],
    }


def _remove_partials(out_dir: str, batch_id: str) -> None:
    # What a worker killed mid-write of this batch left behind; other batches' are theirs.
    for leftover in glob.glob(os.path.join(glob.escape(out_dir), ".*" + partial_suffix(batch_id))):
        try:
            os.unlink(leftover)
        except OSError:
            pass


def _progress_bar(total: int):
    from tqdm import tqdm

    return tqdm(total=total, unit="file", file=sys.stderr, disable=None)


def main(argv: Optional[Sequence[str]] = None) -> int:
    parser = argparse.ArgumentParser(prog="python3 -m pixmora.batch",
                                     description="Convert EPS files on a Dask cluster.")
    parser.add_argument("inputs", nargs="+", metavar="IN", help="EPS files, or folders of them")
    parser.add_argument("-o", "--output", required=True, metavar="DIR")
    parser.add_argument("--to", default="png", choices=sorted(FORMATS))
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="a running Dask scheduler (default: a LocalCluster on this machine)")
    parser.add_argument("--workers", type=int, metavar="N", help="LocalCluster worker processes")
    parser.add_argument("--skip-existing", action="store_true", help="keep outputs already there")
    parser.add_argument("--use-preview", action="store_true")
    parser.add_argument("--dpi", type=float)
    parser.add_argument("--no-render", action="store_true",
                        help="render no PostScript: pages that need it fail (untrusted files)")
    parser.add_argument("--time-limit", type=float, metavar="SECONDS",
                        help="bound each file's reading, the renderer's included (default 30)")
    parser.add_argument("--chunk", type=int, default=DEFAULT_CHUNK, metavar="N",
                        help="the most files one task converts (default %(default)s; fewer "
                             "when that keeps every worker thread busy)")
    parser.add_argument("--json", action="store_true",
                        help="print a JSON summary on standard output")
    args = parser.parse_args(argv)
    if args.workers is not None and args.workers < 1:
        parser.error("--workers must be at least 1")
    if args.chunk < 1:
        parser.error("--chunk must be at least 1")
    if args.time_limit is not None and not 0 < args.time_limit <= 86400:
        parser.error("--time-limit must be more than 0 and at most 86400 seconds")
    try:
        report = convert(args.inputs, args.output, args.to, scheduler=args.scheduler,
                         workers=args.workers, skip_existing=args.skip_existing,
                         use_preview=args.use_preview, dpi=args.dpi, no_render=args.no_render,
                         time_limit=args.time_limit, chunk=args.chunk,
                         progress=not args.json)
    except WorkersLackPackage as error:
        print(f"pixmora.batch: {error}", file=sys.stderr)
        return EXIT_ERROR
    if args.json:
        print(json.dumps(summary(report), indent=2))
    for failure in report.failures:
        print(f"pixmora.batch: {failure.source}: {failure.message}", file=sys.stderr)
    print(f"pixmora.batch: {report.count('converted')} converted, {report.count('skipped')} skipped, "
          f"{len(report.failures)} failed", file=sys.stderr)
    return report.exit_status


if __name__ == "__main__":
    sys.exit(main())
