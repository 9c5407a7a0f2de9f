"""Every form of input gives the network it describes: networkx graphs with any node keys, parallel
edges of multigraphs, numpy arrays, and files of every format, read directly or through read()."""

import math

import networkx as nx
import numpy as np
import pytest

import tarnwick
from conftest import FORMATS, ZOO, without_timings

BRIDGE_U = 0.02152  # q = 0.1 on the five edges of the bridge, terminals at its two ends


def bridge(keys):
    s, a, b, t = keys
    g = nx.Graph()
    g.add_edges_from([(s, a), (s, b), (a, b), (a, t), (b, t)], q=0.1)
    return g, [s, t]


@pytest.mark.parametrize("keys", [("s", "a", "b", "t"), ((0, 0), (0, 1), (1, 0), (1, 1)), (10, -3, 2.5, True),
                                  (frozenset({1}), "a", ("x", 1), 7)])
def test_node_keys_of_any_hashable_type(keys):
    g, terminals = bridge(keys)
    assert tarnwick.exact(g, terminals).estimate == pytest.approx(BRIDGE_U, rel=1e-12)
    r = tarnwick.estimate(g, terminals, samples=20000, seed=4)
    assert abs(r.estimate - BRIDGE_U) <= 4 * r.standard_error
    # The numbers depend on the network alone, not on what the nodes are called.
    ints, int_terminals = bridge((0, 1, 2, 3))
    assert without_timings(r.to_dict()) == without_timings(
        tarnwick.estimate(ints, int_terminals, samples=20000, seed=4).to_dict())


def test_tuple_keyed_grid_estimate_agrees_with_exact():
    g = nx.grid_2d_graph(4, 4)
    exact = tarnwick.exact(g, [(0, 0), (3, 3)], q=0.05)
    assert exact.exact and exact.frontier_width is not None
    for algorithm in ("turnip", "split-turnip"):
        r = tarnwick.estimate(g, [(0, 0), (3, 3)], q=0.05, algorithm=algorithm, samples=4000, budget=20, seed=2)
        assert abs(r.estimate - exact.estimate) <= 4 * r.standard_error, algorithm


def test_multigraph_parallel_edges_each_count():
    # s = t joined by parallel edges of q 0.1 and 0.2 and by the path s - a - t of q 0.3 per edge:
    # U = 0.1 * 0.2 * (1 - 0.7^2).
    g = nx.MultiGraph()
    g.add_edge("s", "t", q=0.1)
    g.add_edge("s", "t", q=0.2)
    g.add_edge("s", "a", q=0.3)
    g.add_edge("a", "t", q=0.3)
    u = 0.1 * 0.2 * (1 - 0.7 ** 2)
    for reduce in (True, False):
        e = tarnwick.exact(g, ["s", "t"], reduce=reduce)
        assert e.estimate == pytest.approx(u, rel=1e-12)
        assert e.edges_read == 4
    r = tarnwick.estimate(g, ["s", "t"], reduce=False, samples=20000, seed=1)
    assert r.edges_prepared == 4
    assert abs(r.estimate - u) <= 4 * r.standard_error
    # A simple graph keeps one of the two: another network.
    assert tarnwick.exact(nx.Graph(g), ["s", "t"]).edges_read == 3


def test_edge_attributes_and_one_value_for_all():
    g = nx.Graph()
    g.add_edge(1, 2, q=0.5, w=0.25, avail=0.75)
    assert tarnwick.exact(g, [1, 2]).estimate == 0.5
    assert tarnwick.exact(g, [1, 2], q_attribute="w").estimate == 0.25
    assert tarnwick.exact(g, [1, 2], p_attribute="avail").estimate == 0.25
    assert tarnwick.exact(g, [1, 2], q=1e-17).estimate == 1e-17
    assert tarnwick.exact(g, [1, 2], p=0.875).estimate == 0.125
    # Directed graphs are taken as undirected, as the file readers take them: an arc is an edge.
    d = nx.DiGraph()
    d.add_edge(1, 2, q=0.5)
    assert tarnwick.exact(d, [2, 1]).estimate == 0.5
    d.add_edge(2, 1, q=0.5)
    assert tarnwick.exact(d, [2, 1]).estimate == 0.25


def test_terminals_all_and_from_the_graph():
    g = nx.path_graph(3)
    nx.set_edge_attributes(g, 0.5, "q")
    assert tarnwick.exact(g, "all").estimate == pytest.approx(0.75)
    assert tarnwick.exact(g, [0, 1]).estimate == pytest.approx(0.5)
    g.graph["terminals"] = [0, 2]
    assert tarnwick.exact(g).estimate == pytest.approx(0.75)


def dodecahedron_arrays():
    g = nx.dodecahedral_graph()
    edges = np.array(list(g.edges()), dtype=np.int64)
    q = np.linspace(0.01, 0.2, len(edges))
    return g, edges, q


def test_numpy_arrays_are_the_same_network_as_the_graph():
    g, edges, q = dodecahedron_arrays()
    for (u, v), x in zip(edges.tolist(), q):
        g.edges[u, v]["q"] = x
    assert list(g.nodes) == list(range(20))
    from_graph = tarnwick.estimate(g, [0, 10], samples=5000, seed=9, threads=2)
    from_arrays = tarnwick.estimate((edges, q), [0, 10], samples=5000, seed=9, threads=2)
    assert without_timings(from_arrays.to_dict()) == without_timings(from_graph.to_dict())
    assert tarnwick.exact((edges, q), [0, 10]).estimate == tarnwick.exact(g, [0, 10]).estimate
    assert tarnwick.exact((edges, None), "all", q=0.5).nodes_read == 20


def test_numpy_input_takes_other_integer_and_float_types():
    _, edges, q = dodecahedron_arrays()
    reference = tarnwick.exact((edges, q), [0, 10]).estimate
    assert tarnwick.exact((edges.astype(np.int32), q.tolist()), np.array([0, 10])).estimate == reference
    assert tarnwick.exact((edges.tolist(), q.astype(np.float64)), [0, 10]).estimate == reference


FORMAT_CASES = [
    ("bridge.txt", None, {}),
    ("bridge.edges", ["s", "t"], {}),
    ("bridge.gml", ["s", "t"], {"p_attribute": "p"}),
    ("bridge.graphml", ["s", "t"], {"p_attribute": "p"}),
    ("dodecahedron.txt", None, {}),
    ("dodecahedron.edges", ["v1", "v6"], {}),
    ("dodecahedron.gml", ["A", "F"], {"p_attribute": "reliability"}),
    ("dodecahedron.graphml", ["v1", "v6"], {"p_attribute": "reliability"}),
]


@pytest.mark.parametrize("name,terminals,options", FORMAT_CASES)
def test_every_format_reads_the_same_network(name, terminals, options):
    own = FORMATS / (name.split(".")[0] + ".txt")
    expected = tarnwick.exact(own).estimate
    path = FORMATS / name
    assert tarnwick.exact(path, terminals, **options).estimate == pytest.approx(expected, rel=1e-13)
    g = tarnwick.read(path, terminals, **options)
    assert isinstance(g, nx.MultiGraph)
    assert all(0 < q < 1 for _, _, q in g.edges(data="q"))
    assert g.graph["terminals"] == (terminals if terminals else [1, 6 if "dodeca" in name else 4])
    assert tarnwick.exact(g).estimate == pytest.approx(expected, rel=1e-13)


def test_read_without_terminals_and_with_failure_probabilities_given():
    g = tarnwick.read(FORMATS / "bridge.graphml", p_attribute="p")
    assert sorted(g.nodes) == ["a", "b", "s", "t"] and "terminals" not in g.graph
    g = tarnwick.read(ZOO / "Geant2011.graphml", q=1e-17)
    # q is kept as given: 1 - 1e-17 would be 1, an edge that never fails.
    assert {q for _, _, q in g.edges(data="q")} == {1e-17}
    assert tarnwick.exact(g, ["PT", "FI"]).estimate > 0.0


@pytest.mark.parametrize("path", sorted(ZOO.glob("*.g*ml")), ids=lambda p: p.name)
def test_topology_zoo_files_read_as_the_command_line_reads_them(path):
    g = tarnwick.read(path, q=1e-3)
    r = tarnwick.estimate(path, "all", q=1e-3, samples=10, seed=1)
    assert (g.number_of_nodes(), g.number_of_edges()) == (r.nodes_read, r.edges_read)
    # The graph of read() is the file's network: the same numbers for a seed.
    assert without_timings(tarnwick.estimate(g, "all", samples=10, seed=1).to_dict()) == without_timings(r.to_dict())
    assert not math.isnan(r.estimate)
