"""Curves, the reliability polynomial and the edges' importance: against separate exact values (the
frontier evaluator at each q, with an edge failed or working), estimates within a few standard errors,
the command line's numbers for a seed, refusals of bad q, values that pickle, and Ctrl-C."""

import copy
import json
import math
import os
import pickle
import signal
import threading
import time

import networkx as nx
import numpy as np
import pytest

import tarnwick
from conftest import EXAMPLES, FORMATS, ZOO, run_cli

DODECAHEDRON = EXAMPLES / "dodecahedron.txt"
GEANT = ZOO / "Geant2011.graphml"


def mixed_bridge():
    """The bridge with a different q on each edge: the curve scales every -ln q_e by one factor."""
    g = nx.Graph()
    for (u, v), q in zip([("s", "a"), ("s", "b"), ("a", "b"), ("a", "t"), ("b", "t")], [0.1, 0.01, 0.2, 0.05, 0.3]):
        g.add_edge(u, v, q=q)
    return g


def at_curve_point(g, q):
    """The graph whose edges fail as the curve's point q says: q_e^(ln q / ln q_ref), q_ref the largest q_e."""
    reference = max(x for _, _, x in g.edges(data="q"))
    h = g.copy()
    for u, v, x in g.edges(data="q"):
        h.edges[u, v]["q"] = q ** (math.log(x) / math.log(reference))
    return h


CURVE_NETWORKS = [
    ("dodecahedron", nx.dodecahedral_graph(), [0, 10], [0.3, 1e-1, 1e-3, 1e-6, 1e-3]),
    ("grid 5x5", nx.grid_2d_graph(5, 5), [(0, 0), (4, 4)], np.logspace(-4, -0.5, 6)),
    ("mixed bridge", mixed_bridge(), ["s", "t"], (0.3, 0.09, 0.01, 1e-5)),
]


@pytest.mark.parametrize("name,g,terminals,qs", CURVE_NETWORKS, ids=[c[0] for c in CURVE_NETWORKS])
def test_curve_is_the_exact_value_at_every_q(name, g, terminals, qs):
    uniform = name != "mixed bridge"
    exact = tarnwick.curve(g, terminals, q=qs, exact=True)
    assert exact.exact and exact.algorithm == "exact" and len(exact) == len(qs)
    assert list(exact.q) == [float(x) for x in qs]  # the order given, repeats kept
    for q, u in zip(qs, exact.estimate):
        network = g if uniform else at_curve_point(g, q)
        single = tarnwick.exact(network, terminals, q=q if uniform else None).estimate
        assert u == pytest.approx(single, rel=1e-9), q
    if not uniform:
        assert exact.reference_q == 0.3
        assert exact.estimate[0] == pytest.approx(tarnwick.exact(g, terminals).estimate, rel=1e-12)
    estimated = tarnwick.curve(g, terminals, q=qs, samples=20000, seed=3)
    assert not estimated.exact and estimated.samples == 20000
    z = (estimated.estimate - exact.estimate) / estimated.standard_error
    assert np.all(np.abs(z) <= 4), z


def test_curve_takes_any_sequence_of_q():
    g = nx.dodecahedral_graph()
    reference = tarnwick.curve(g, [0, 10], q=[1e-3, 1e-2], exact=True).estimate
    for qs in ([1e-3, 1e-2], (1e-3, 1e-2), np.array([1e-3, 1e-2]), np.array([1e-3, 1e-2], dtype=np.float32),
               np.array([[1e-3], [1e-2]]).ravel()):
        got = tarnwick.curve(g, [0, 10], q=qs, exact=True).estimate
        assert got == pytest.approx(reference, rel=1e-6 if getattr(qs, "dtype", None) == np.float32 else 0), qs
    assert list(tarnwick.curve(g, [0, 10], q=np.float64(0.5), exact=True).q) == [0.5]
    # A network without probabilities has every edge follow q.
    plain = tarnwick.curve(GEANT, ["PT", "FI"], q=[1e-2], exact=True)
    assert plain.estimate[0] == pytest.approx(tarnwick.exact(GEANT, ["PT", "FI"], q=1e-2).estimate, rel=1e-12)


BAD_Q = [
    ([0.1, 1.5], ValueError, "q[1] = 1.5 is not a probability; expected every q of the curve in [0, 1]"),
    ([math.nan], ValueError, "q[0] = nan is not a probability"),
    ([], ValueError, "q holds no value; expected at least one q for the curve"),
    (np.ones((2, 2)) * 0.1, ValueError, "q must be one-dimensional"),
    ([True, False], TypeError, "got an array of bool"),
    (["0.1"], TypeError, "got an array of <U3"),
    ("0.1", TypeError, "q must be a sequence or numpy array of numbers in [0, 1], got '0.1'"),
    (None, TypeError, "q: the values of q of the curve"),
]


@pytest.mark.parametrize("qs,exception,message", BAD_Q, ids=[m[:40] for _, _, m in BAD_Q])
def test_curve_refuses_q_that_are_no_probabilities(qs, exception, message):
    with pytest.raises(exception) as refused:
        tarnwick.curve(DODECAHEDRON, q=qs, exact=True)
    assert message in str(refused.value)


def cli_q_range(low, high, count):
    """The values of --q-range LOW:HIGH:COUNT, as the command line spaces them."""
    a, b = math.log(low), math.log(high)
    return [low] + [math.exp(a + (b - a) * t / (count - 1)) for t in range(1, count - 1)] + [high]


@pytest.mark.parametrize("mode", ["--exact", "--algorithm 1 --N 2000 --seed 1"])
def test_curve_gives_the_numbers_of_q_range(mode):
    status, out = run_cli("--problem %s --q 1e-3 --terminals PT,FI %s --q-range 1e-5:0.3:20 --output json"
                          % (GEANT, mode))
    assert status == 0
    records = [json.loads(line) for line in out.splitlines()]
    exact = mode == "--exact"
    c = tarnwick.curve(GEANT, ["PT", "FI"], q=cli_q_range(1e-5, 0.3, 20), exact=exact, edge_q=1e-3,
                       samples=None if exact else 2000, seed=None if exact else 1)
    rows = c.rows()
    assert [list(row) for row in rows] == [list(record) for record in records]
    # The numbers themselves digit for digit; the relative error, a quotient of two of them, to its last bits.
    for row, record in zip(rows, records):
        assert row["relative_error_percent"] == pytest.approx(record["relative_error_percent"], rel=1e-14)
        same = [k for k in record if k not in ("cpu_seconds", "relative_error_percent")]
        assert {k: row[k] for k in same} == {k: record[k] for k in same}


def test_an_estimated_curve_warns_of_a_row_whose_checks_fail():
    """A row's failed check is a ReliabilityWarning naming its q, in the words of the command line's
    warning for that row; the rows that pass say nothing, and statistical_checks_passed says which is which."""
    with pytest.warns(tarnwick.ReliabilityWarning) as caught:
        c = tarnwick.curve(EXAMPLES / "bridge.txt", q=[0.5, 0.99], samples=2000, seed=1)
    assert [str(w.message) for w in caught] == [
        "the interval may be too narrow at q = 0.99: 1 - U = 0.00021 not resolved by 2000 samples "
        "(orders of probability up to 0.0015 may be unsampled)"]
    assert list(c.statistical_checks_passed) == [True, False]


def test_curve_numbers_do_not_depend_on_threads():
    runs = [tarnwick.curve(DODECAHEDRON, q=[1e-1, 1e-3], samples=3000, seed=5, threads=t) for t in (1, 2)]
    assert list(runs[0].estimate) == list(runs[1].estimate)
    assert list(runs[0].standard_error) == list(runs[1].standard_error)


def test_polynomial_counts_are_exact_python_ints():
    bridge = tarnwick.polynomial(FORMATS / "bridge.txt")
    # Two cuts of two edges; every set of four or five failed edges separates s from t; of the ten sets of
    # three, all but the two that leave a working path s-a-t or s-b-t.
    assert bridge.failure_sets == [0, 0, 2, 8, 5, 1] and bridge.edges == 5
    assert bridge(0.1) == pytest.approx(0.02152, rel=1e-13)
    grid = nx.grid_2d_graph(7, 7)
    p = tarnwick.polynomial(grid, [(0, 0), (6, 6)])
    assert p.edges == 84 and all(type(n) is int for n in p.failure_sets)
    assert max(p.failure_sets) > 2 ** 53  # beyond what a double holds exactly
    assert p.failure_sets[-3:] == [math.comb(84, 2), 84, 1]
    for q in (0.5, 0.1, 1e-3):
        assert p(q) == pytest.approx(tarnwick.exact(grid, [(0, 0), (6, 6)], q=q).estimate, rel=1e-11), q
    assert list(p(np.array([0.0, 1.0]))) == [0.0, 1.0]
    # The command line's counts, as its decimal text.
    status, out = run_cli("--problem %s --polynomial --output csv" % (FORMATS / "bridge.txt"))
    assert status == 0
    assert [int(line.split(",")[1]) for line in out.splitlines()[1:]] == bridge.failure_sets
    assert tarnwick.rows(bridge)[2] == {"i": 2, "failure_sets": 2, "edges": 5}


def exact_birnbaum(g, terminals, edge):
    """U(e failed) - U(e working), each by the exact evaluator."""
    u, v = edge
    failed, working = g.copy(), g.copy()
    failed.edges[u, v]["q"] = 1.0
    working.edges[u, v]["q"] = 0.0
    return tarnwick.exact(failed, terminals).estimate - tarnwick.exact(working, terminals).estimate


def test_the_polynomials_refusal_at_the_limit_names_the_larger_limit():
    """Its counts have no estimate: the refusal does not send the caller to the estimators, as U's does."""
    with pytest.raises(MemoryError, match=r"give a larger limit \(the polynomial's counts have no estimate\)"):
        tarnwick.polynomial(DODECAHEDRON, exact_limit=100)
    with pytest.raises(MemoryError, match="estimate it with algorithm="):
        tarnwick.exact(DODECAHEDRON, exact_limit=100)


def test_importance_exact_and_estimated():
    g = mixed_bridge()
    edges = list(g.edges())
    truth = {e: exact_birnbaum(g, ["s", "t"], e) for e in edges}
    u = tarnwick.exact(g, ["s", "t"]).estimate
    exact = tarnwick.importance(g, ["s", "t"], exact=True)
    assert exact.unreliability == pytest.approx(u, rel=1e-12) and len(exact) == len(edges)
    values = [row["birnbaum_importance"] for row in exact.rows()]
    assert values == sorted(values, reverse=True)  # largest first
    for row in exact.rows():
        edge = edges[row["edge_index"] - 1]
        assert row["edge"] == "%s-%s" % edge
        assert row["birnbaum_importance"] == pytest.approx(truth[edge], rel=1e-9, abs=1e-15)
        assert row["criticality_share"] == pytest.approx(g.edges[edge]["q"] * truth[edge] / u, rel=1e-9)
    top = tarnwick.importance(g, ["s", "t"], top=2, samples=20000, seed=4)
    assert len(top) == 2 and [r["rank"] for r in top.rows()] == [1, 2]
    assert abs(top.unreliability - u) <= 4 * top.unreliability_standard_error
    for row in top.rows():
        expected = truth[edges[row["edge_index"] - 1]]
        assert abs(row["birnbaum_importance"] - expected) <= 4 * row["birnbaum_standard_error"] + 1e-12, row


def test_estimated_importance_lists_the_largest():
    g = mixed_bridge()
    truth = sorted((exact_birnbaum(g, ["s", "t"], e) for e in g.edges()), reverse=True)
    top = tarnwick.importance(g, ["s", "t"], top=2, samples=20000, seed=4)
    for row, expected in zip(top.rows(), truth[:2]):
        assert abs(row["birnbaum_importance"] - expected) <= 4 * row["birnbaum_standard_error"] + 1e-12, row


def test_measures_pickle_copy_and_give_rows():
    results = [tarnwick.curve(DODECAHEDRON, q=[1e-1, 1e-2], samples=500, seed=1),
               tarnwick.curve(DODECAHEDRON, q=[1e-1, 1e-2], exact=True),
               tarnwick.polynomial(FORMATS / "bridge.txt"),
               tarnwick.importance(FORMATS / "bridge.txt", exact=True),
               tarnwick.importance(FORMATS / "bridge.txt", samples=500, seed=2, top=3)]
    for r in results:
        back = pickle.loads(pickle.dumps(r))
        assert back == r and copy.deepcopy(r) == r and back.rows() == r.rows()
        with pytest.raises(AttributeError):
            r.samples = 1
    fields = [tarnwick.CURVE_FIELDS] * 2 + [tarnwick.POLYNOMIAL_FIELDS] + [tarnwick.IMPORTANCE_FIELDS] * 2
    for r, names in zip(results, fields):
        assert all(tuple(row) == names for row in r.rows())
    table = tarnwick.rows(results[:2])
    assert len(table) == 4 and [row["algorithm"] for row in table] == ["turnip", "turnip", "exact", "exact"]


def interrupted_within_a_second(call):
    """Sends SIGINT 0.3 s into the call; returns the seconds from the signal to KeyboardInterrupt."""
    sent = []

    def interrupt():
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Timer(0.3, interrupt)
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        call()
    ended = time.monotonic()
    timer.join()
    return ended - sent[0]


# Each would run for many seconds (ten to fifty); the limits bound the memory should the interrupt come late.

LONG_RUNS = [
    pytest.param("exact curve", lambda: tarnwick.curve(nx.grid_2d_graph(12, 12), [(0, 0), (11, 11)], q=[1e-3] * 20,
                                                       exact=True), id="exact curve"),
    pytest.param("estimated curve", lambda: tarnwick.curve(DODECAHEDRON, q=[1e-3] * 20, samples=400_000, seed=1,
                                                           threads=2), id="estimated curve"),
    pytest.param("polynomial", lambda: tarnwick.polynomial(nx.grid_2d_graph(9, 9), [(0, 0), (8, 8)],
                                                           exact_limit=2_000_000), id="polynomial"),
    pytest.param("exact importance", lambda: tarnwick.importance(nx.grid_2d_graph(12, 12), [(0, 0), (11, 11)],
                                                                 q=1e-3, exact=True), id="exact importance"),
    pytest.param("estimated importance", lambda: tarnwick.importance(DODECAHEDRON, samples=100_000, seed=1),
                 id="estimated importance"),
]


@pytest.mark.parametrize("name,call", LONG_RUNS)
def test_ctrl_c_stops_within_a_second(name, call):
    # Not a speed test: a stop that is not polled would take the whole run, tens of seconds or more.
    assert interrupted_within_a_second(call) < 1.0
    assert tarnwick.curve(DODECAHEDRON, q=[0.1], exact=True).estimate[0] > 0
