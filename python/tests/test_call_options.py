"""Settings of one call: dpi, time_limit and no_render hold for that call only, so calls from
several threads at once each get their own."""

import threading

import pytest

import pixmora
from conftest import requires_gs

# A vector page: 100 x 50 points, described from its comments without an interpreter.
PAGE = (b"%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 50\n"
        b"newpath 0 0 moveto 100 50 lineto 4 setlinewidth stroke\nshowpage\n")


def _in_threads(calls):
    """Runs each call in a thread of its own, all started together, 30 times; their answers."""
    start = threading.Barrier(len(calls))
    answers = [[] for _ in calls]
    errors = []

    def work(i):
        try:
            start.wait()
            for _ in range(30):
                answers[i].append(calls[i]())
        except Exception as error:  # pragma: no cover - reported below
            errors.append(error)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(len(calls))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert errors == []
    return answers


def test_threads_describe_the_same_page_each_at_its_own_dpi():
    sizes = _in_threads([
        lambda: pixmora.info(PAGE, dpi=72),
        lambda: pixmora.info(PAGE, dpi=144),
        lambda: pixmora.info(PAGE),
    ])
    for answers, expected in zip(sizes, [(100, 50, 72.0), (200, 100, 144.0), (100, 50, 72.0)]):
        assert {(d["width"], d["height"], d["render_dpi"]) for d in answers} == {expected}


@requires_gs
def test_threads_load_the_same_page_each_at_its_own_dpi():
    shapes = _in_threads([
        lambda: pixmora.load(PAGE, dpi=72).shape,
        lambda: pixmora.load(PAGE, dpi=144).shape,
    ])
    assert set(shapes[0]) == {(50, 100, 3)}
    assert set(shapes[1]) == {(100, 200, 3)}


def test_no_render_refuses_only_its_own_call(tmp_path, monkeypatch):
    # A stand-in renderer that fails at once: the other call reaches it, the refused one not.
    fake = tmp_path / "fake-gs"
    fake.write_text("#!/bin/sh\nexit 1\n")
    fake.chmod(0o700)
    monkeypatch.setenv("PIXMORA_GHOSTSCRIPT", str(fake))
    monkeypatch.delenv("PIXMORA_NO_RENDER", raising=False)
    with pytest.raises(pixmora.Error) as refused:
        pixmora.load(PAGE, no_render=True)
    assert refused.value.name == "RESULT_RENDERER_DISABLED"
    with pytest.raises(pixmora.Error) as rendered:
        pixmora.load(PAGE)
    assert rendered.value.name == "RESULT_RENDERER"
    # Describing needs no renderer either way.
    assert pixmora.info(PAGE, no_render=True)["width"] == 100


@pytest.mark.parametrize("value", [0, -1, float("nan"), 86401])
def test_time_limit_out_of_range_is_refused(value):
    with pytest.raises(ValueError, match="time_limit"):
        pixmora.info(PAGE, time_limit=value)


def test_time_limit_is_taken():
    assert pixmora.info(PAGE, time_limit=2.5)["width"] == 100
