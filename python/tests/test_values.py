"""Results are values a Python program can pass around: they pickle (a process pool returns them),
copy, and turn into dicts and the rows of a table; the package says its version and its type hints."""

import concurrent.futures
import copy
import json
import pathlib
import pickle
import re

import networkx as nx
import pytest

import tarnwick
from conftest import EXAMPLES, ROOT, ZOO

DODECAHEDRON = EXAMPLES / "dodecahedron.txt"
GEANT = ZOO / "Geant2011.graphml"


def results_of_every_kind():
    heavy = ROOT / "bench" / "honesty" / "heavy.txt"
    with pytest.warns(tarnwick.ReliabilityWarning):
        warned = tarnwick.estimate(heavy, reduce=False, samples=2000, seed=4)
    return {
        "turnip": tarnwick.estimate(DODECAHEDRON, samples=500, seed=1),
        "split-turnip": tarnwick.estimate(DODECAHEDRON, algorithm="split-turnip", budget=20, samples=20, seed=2),
        "generalized-splitting": tarnwick.estimate(DODECAHEDRON, algorithm=3, samples=20, seed=3),
        "exact": tarnwick.exact(DODECAHEDRON),
        "no samples": tarnwick.estimate(DODECAHEDRON, samples=0, seed=1),
        "warned": warned,
    }


def test_every_result_pickles_and_copies_to_an_equal_one():
    for kind, r in results_of_every_kind().items():
        for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
            back = pickle.loads(pickle.dumps(r, protocol))
            assert back == r and back.to_dict() == r.to_dict(), (kind, protocol)
            assert (back.interrupted, back.warnings) == (r.interrupted, r.warnings)
        assert copy.copy(r) == r and copy.deepcopy(r) == r, kind
    assert results_of_every_kind()["warned"].warnings[0].startswith("the interval may be too narrow: ")


def test_an_interrupted_result_keeps_its_mark_through_pickling():
    record = tarnwick.estimate(DODECAHEDRON, samples=200, seed=1).to_dict()
    record["interrupted"] = True
    r = tarnwick.Result(record)
    back = pickle.loads(pickle.dumps(r))
    assert back.interrupted and back == r and back != tarnwick.Result(r.to_dict())


def estimate_at(q):
    return tarnwick.estimate(GEANT, ["PT", "FI"], q=q, samples=300, seed=7)


def estimate_between(pair):
    return tarnwick.exact(GEANT, list(pair), q=1e-2)


def test_a_process_pool_over_q_values_and_terminal_pairs():
    qs = [1e-1, 1e-2, 1e-3]
    pairs = [("PT", "FI"), ("UK", "GR")]
    with concurrent.futures.ProcessPoolExecutor(max_workers=2) as pool:
        by_q = list(pool.map(estimate_at, qs))
        by_pair = list(pool.map(estimate_between, pairs))
    # Each the same numbers as the run in this process (the seed fixes them; the time does not).
    for r, q in zip(by_q, qs):
        here = estimate_at(q)
        assert (r.estimate, r.standard_error, r.samples) == (here.estimate, here.standard_error, here.samples)
    assert [r.estimate for r in by_pair] == [estimate_between(pair).estimate for pair in pairs]


def test_rows_for_a_table():
    runs = [tarnwick.estimate(DODECAHEDRON, samples=200, seed=s) for s in (1, 2)] + [tarnwick.exact(DODECAHEDRON)]
    table = tarnwick.rows(runs)
    # What pandas.DataFrame(table) takes: a list of dicts with the same keys in the same order.
    assert isinstance(table, list) and len(table) == 3
    assert all(list(row) == list(tarnwick.FIELDS) for row in table)
    assert [row["seed"] for row in table] == [1, 2, None]
    assert [row["algorithm"] for row in table] == ["turnip", "turnip", "exact"]
    assert tarnwick.rows(runs[0]) == [runs[0].to_dict()]
    json.dumps(table)


def test_version_of_the_package_and_of_the_cmake_project():
    assert re.fullmatch(r"[0-9]+\.[0-9]+\.[0-9]+", tarnwick.__version__)
    cmake = (ROOT / "CMakeLists.txt").read_text()
    assert re.search(r"project\(Tarnwick VERSION ([0-9.]+)", cmake).group(1) == tarnwick.__version__


def test_type_hints_are_declared():
    package = pathlib.Path(tarnwick.__file__).parent
    assert (package / "py.typed").exists()
    for call in (tarnwick.estimate, tarnwick.exact, tarnwick.read):
        hints = call.__annotations__
        assert hints["return"] is not None and "terminals" in hints and "q" in hints, call.__name__
    assert tarnwick.estimate.__annotations__["return"] is tarnwick.Result


def test_a_graph_of_the_network_pickles_into_the_same_numbers():
    g = nx.dodecahedral_graph()
    nx.set_edge_attributes(g, 0.1, "q")
    back = pickle.loads(pickle.dumps(g))
    assert tarnwick.exact(back, [0, 10]).estimate == tarnwick.exact(g, [0, 10]).estimate
