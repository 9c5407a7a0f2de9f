"""Ctrl-C (SIGINT) stops a running computation and leaves the interpreter working: it raises
KeyboardInterrupt, or returns what was sampled when asked to. The runs below would never end by
themselves (a relative error target of 1e-9 % with no cap), so returning at all shows the stop."""

import os
import signal
import threading

import networkx as nx
import pytest

import tarnwick
from conftest import EXAMPLES

DODECAHEDRON = EXAMPLES / "dodecahedron.txt"


def interrupt_after(seconds):
    timer = threading.Timer(seconds, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    return timer


@pytest.mark.parametrize("algorithm,threads", [("turnip", 1), ("turnip", 2), ("split-turnip", 1)])
def test_ctrl_c_raises_keyboard_interrupt(algorithm, threads):
    timer = interrupt_after(0.3)
    with pytest.raises(KeyboardInterrupt):
        tarnwick.estimate(DODECAHEDRON, algorithm=algorithm, budget=100, target_relerr=1e-9, seed=1, threads=threads)
    timer.join()
    # The interpreter and the module are as before.
    assert tarnwick.estimate(DODECAHEDRON, samples=100, seed=1).samples == 100


def test_ctrl_c_returns_the_partial_result_when_asked():
    # Late enough that sampling has begun after the cut variate's set-up, even on a loaded machine.
    timer = interrupt_after(1.0)
    r = tarnwick.estimate(DODECAHEDRON, target_relerr=1e-9, seed=1, on_interrupt="return")
    timer.join()
    assert r.interrupted and r.samples > 0 and r.target_met is False
    assert r.ci95_low <= r.estimate <= r.ci95_high


def test_ctrl_c_stops_the_exact_evaluation():
    timer = interrupt_after(0.3)
    with pytest.raises(KeyboardInterrupt):
        # A 40 x 40 grid takes about a minute to reach two million states (and some 450 MB): the limit
        # bounds the memory should the interrupt come late, and is far from reached when it comes.
        tarnwick.exact(nx.grid_2d_graph(40, 40), [(0, 0), (39, 39)], q=1e-3, exact_limit=2_000_000)
    timer.join()
