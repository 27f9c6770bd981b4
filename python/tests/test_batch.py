"""Batch conversion on Dask: a LocalCluster of two workers, failures, exit statuses, a worker
killed mid-batch, and a second run that skips finished outputs."""

import os
import signal
import subprocess
import sys
import threading

import numpy
import pytest
from PIL import Image

pytest.importorskip("dask.distributed")
from dask.distributed import Client, LocalCluster  # noqa: E402

import pixmora  # noqa: E402
from pixmora import batch  # noqa: E402
from conftest import pattern  # noqa: E402

FILES = 200


@pytest.fixture(scope="module")
def inputs(tmp_path_factory):
    folder = tmp_path_factory.mktemp("inputs")
    for i in range(FILES):
        pixmora.save(pattern(24 + i % 7, 32, seed=i), folder / f"p{i:03d}.eps")
    return folder


@pytest.fixture(scope="module")
def client():
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                      dashboard_address=None) as cluster, Client(cluster) as c:
        yield c


def picture(i):
    return pattern(24 + i % 7, 32, seed=i)


def assert_outputs_whole(out):
    names = sorted(os.listdir(out))
    assert [n for n in names if n.startswith(".")] == []  # no partial file
    assert len(names) == FILES
    for i in (0, 57, FILES - 1):
        numpy.testing.assert_array_equal(numpy.asarray(Image.open(out / f"p{i:03d}.png")), picture(i))


def test_two_workers_convert_every_file_and_report_the_failures(inputs, client, tmp_path):
    (tmp_path / "junk.eps").write_bytes(b"not an EPS file")
    (tmp_path / "huge.eps").write_bytes(
        pixmora.save(pattern(4, 4)).replace(b"/width 4 def", b"/width 2000000000 def"))
    out = tmp_path / "out"
    streamed = []
    sources = [str(inputs), str(tmp_path / "junk.eps"), str(tmp_path / "missing.eps")]
    report = batch.convert(sources, str(out), "png", client=client, chunk=30,
                           on_result=streamed.append)
    assert report.count("converted") == FILES
    assert len(streamed) > 2 and sum(map(len, streamed)) == FILES + 2  # streamed per task
    assert {os.path.basename(f.source): f.status for f in report.failures} == {
        "junk.eps": "not-recognised", "missing.eps": "failed"}
    assert report.exit_status == batch.EXIT_ERROR
    assert batch.convert([str(tmp_path / "junk.eps")], str(tmp_path / "o2"), client=client).exit_status \
        == batch.EXIT_NOT_RECOGNISED
    huge = batch.convert([str(tmp_path / "huge.eps")], str(tmp_path / "o3"), client=client)
    assert huge.exit_status == batch.EXIT_ERROR and "RESULT_NO_MEMORY" in huge.failures[0].message
    for f in ("junk.png", "missing.png"):
        assert not (out / f).exists()
    assert len(os.listdir(out)) == FILES


def test_a_worker_killed_mid_batch_loses_nothing_and_a_rerun_skips_finished_files(
        inputs, client, tmp_path):
    out = tmp_path / "out"
    killed = threading.Event()
    pids = []

    def kill_one_worker(outcomes):
        if not killed.is_set():
            killed.set()
            victim = sorted(client.scheduler_info()["workers"])[0]
            pids.append(client.run(os.getpid, workers=[victim])[victim])
            os.kill(pids[0], signal.SIGKILL)

    report = batch.convert([str(inputs)], str(out), "png", client=client, chunk=5,
                           on_result=kill_one_worker)
    assert killed.is_set() and pids[0] not in client.run(os.getpid).values()
    assert report.count("converted") == FILES and report.failures == []
    assert_outputs_whole(out)

    stamp = os.stat(out / "p000.png").st_mtime_ns
    again = batch.convert([str(inputs)], str(out), "png", client=client, skip_existing=True)
    assert again.count("skipped") == FILES and again.exit_status == batch.EXIT_SUCCESS
    assert os.stat(out / "p000.png").st_mtime_ns == stamp


def test_the_command_starts_its_own_local_cluster(inputs, tmp_path):
    out = tmp_path / "cmd"
    few = [str(inputs / f"p{i:03d}.eps") for i in range(6)]
    run = subprocess.run([sys.executable, "-m", "pixmora.batch", *few, "-o", str(out), "--to", "eps",
                          "--workers", "2"], capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    assert "6 converted" in run.stderr
    numpy.testing.assert_array_equal(pixmora.load(out / "p003.eps"), picture(3))
    bad = subprocess.run([sys.executable, "-m", "pixmora.batch", str(inputs), "-o", str(out),
                          "--to", "gif"], capture_output=True, text=True, timeout=60)
    assert bad.returncode == 2 and "--to" in bad.stderr


def test_chunks_hold_up_to_the_largest_and_feed_every_worker():
    assert batch.chunk_size(100000, 4) == batch.DEFAULT_CHUNK
    assert batch.chunk_size(1000, 4) == 63
    assert batch.chunk_size(3, 8) == 1


def test_json_summary_lists_each_failure_and_names_no_temporary_file(inputs, tmp_path):
    out = tmp_path / "json"
    out.mkdir()
    (out / "p001.png").mkdir()  # an output that is a directory cannot be replaced
    garbage = tmp_path / "garbage.eps"
    garbage.write_bytes(b"\x11" * 64)
    run = subprocess.run([sys.executable, "-m", "pixmora.batch", str(inputs / "p000.eps"),
                          str(inputs / "p001.eps"), str(garbage), "-o", str(out), "--workers", "1",
                          "--json"], capture_output=True, text=True, timeout=120)
    assert run.returncode == 2, run.stderr
    import json

    summary = json.loads(run.stdout)
    assert (summary["converted"], summary["failed"], summary["not_recognised"]) == (1, 1, 1)
    assert summary["exit_status"] == 2
    failed = next(f for f in summary["failures"] if f["status"] == "failed")
    assert failed["source"].endswith("p001.eps")
    assert ".part" not in failed["message"] and failed["message"].endswith("p001.png'")


def test_workers_without_the_package_are_told_in_one_line(inputs, tmp_path):
    # A cluster started where pixmora cannot be imported (the tests reach it through PYTHONPATH).
    bare = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    probe = subprocess.run([sys.executable, "-c", "import pixmora"], env=bare, cwd=str(tmp_path),
                           capture_output=True)
    if probe.returncode == 0:
        pytest.skip("pixmora is installed for this interpreter")
    cluster = subprocess.Popen(
        [sys.executable, "-c",
         "import sys, dask.distributed as d\n"
         "c = d.LocalCluster(n_workers=1, threads_per_worker=1, processes=True,"
         " dashboard_address=None)\n"
         "print(c.scheduler_address, flush=True)\n"
         "sys.stdin.read()\n"],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, env=bare, cwd=str(tmp_path))
    try:
        address = cluster.stdout.readline().strip()
        run = subprocess.run([sys.executable, "-m", "pixmora.batch", str(inputs / "p000.eps"),
                              "-o", str(tmp_path / "out"), "--scheduler", address],
                             capture_output=True, text=True, timeout=120)
    finally:
        cluster.stdin.close()
        cluster.wait(timeout=60)
    assert run.returncode == 2, run.stderr
    lines = [line for line in run.stderr.splitlines() if line.strip()]
    assert lines[-1] == ("pixmora.batch: the cluster's workers cannot import pixmora: "
                         "install it where they run"), run.stderr
    assert "Traceback" not in run.stderr


def test_chunks_feed_every_thread():
    # 250 files on 8 threads: at least 32 tasks, not the 1 a chunk of 250 would make.
    assert batch.chunk_size(250, 8) == 8


VECTOR_EPS = (b"%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 20 10\n"
              b"newpath 0 0 moveto 20 10 lineto stroke\nshowpage\n")


def test_no_render_and_time_limit_go_with_each_load(inputs, client, tmp_path):
    vector = tmp_path / "vector.eps"
    vector.write_bytes(VECTOR_EPS)
    raster = str(inputs / "p000.eps")
    report = batch.convert([str(vector), raster], str(tmp_path / "out"), "png", client=client,
                           no_render=True, time_limit=5)
    outcome = {os.path.basename(o.source): o for o in report.outcomes}
    assert outcome["vector.eps"].status == "failed"
    assert "RENDERER_DISABLED" in outcome["vector.eps"].message
    assert outcome["p000.eps"].status == "converted"  # read natively, no renderer
    assert report.exit_status == batch.EXIT_ERROR
    # The workers' own defaults were left alone: the next batch, without the flags, is not
    # refused the renderer on the same workers.
    again = batch.convert([str(vector)], str(tmp_path / "again"), "png", client=client)
    assert "RENDERER_DISABLED" not in (again.outcomes[0].message or "")


def test_the_new_flags_are_checked_before_any_work(tmp_path):
    assert batch.render_options(False, None) == {}
    assert batch.render_options(True, 2.5) == {"no_render": True, "time_limit": 2.5}
    for bad in ("0", "-1", "86401"):
        run = subprocess.run([sys.executable, "-m", "pixmora.batch", "x.eps", "-o", str(tmp_path),
                              "--time-limit", bad], capture_output=True, text=True, timeout=60)
        assert run.returncode == 2 and "--time-limit" in run.stderr, bad


def test_colour_pictures_stay_colour_in_eps(client, tmp_path):
    rgb = numpy.arange(5 * 4 * 3, dtype=numpy.uint8).reshape(5, 4, 3) * 4
    source = tmp_path / "in"
    source.mkdir()
    pixmora.save(rgb, source / "rgb.eps", color=True)
    report = batch.convert([str(source)], str(tmp_path / "out"), "eps", client=client)
    assert report.count("converted") == 1, report.failures
    numpy.testing.assert_array_equal(pixmora.load(tmp_path / "out" / "rgb.eps"), rgb)
