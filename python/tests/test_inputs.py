"""Every form of input gives the network it describes: networkx graphs with any node keys, parallel
edges of multigraphs, numpy arrays, and files of every format, read directly or through read()."""

import math
import pickle
import warnings

import networkx as nx
import numpy as np
import pytest

import tarnwick
from conftest import EXAMPLES, FORMATS, ZOO, run_cli, without_timings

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


@pytest.mark.filterwarnings("ignore::tarnwick.ReliabilityWarning")  # ten samples are too few to judge
@pytest.mark.parametrize("path", sorted(ZOO.glob("*.g*ml")), ids=lambda p: p.name)
def test_topology_zoo_files_read_as_the_command_line_reads_them(path):
    g = tarnwick.read(path, q=1e-3)
    r = tarnwick.estimate(path, "all", q=1e-3, samples=10, seed=1)
    assert (g.number_of_nodes(), g.number_of_edges()) == (r.nodes_read, r.edges_read)
    # The graph of read() is the file's network: the same numbers for a seed.
    assert without_timings(tarnwick.estimate(g, "all", samples=10, seed=1).to_dict()) == without_timings(r.to_dict())
    assert not math.isnan(r.estimate)


def directed_file(tmp_path, arcs):
    """A directed GraphML file of the arcs, for the command line's reading of it."""
    nodes = sorted({n for arc in arcs for n in arc})
    path = tmp_path / "directed.graphml"
    path.write_text('<?xml version="1.0"?>\n<graphml xmlns="http://graphml.graphdrawing.org/xmlns">\n'
                    '<graph edgedefault="directed">\n' + "".join('<node id="%s"/>\n' % n for n in nodes) +
                    "".join('<edge source="%s" target="%s"/>\n' % arc for arc in arcs) + "</graph>\n</graphml>\n")
    return path


# Arcs of a directed graph, q = 0.1 on each, terminals a and c; None where the command line refuses them.
DIRECTED = [
    ([("a", "b"), ("b", "c")], 1 - 0.9 ** 2),
    ([("a", "b"), ("b", "c"), ("a", "c")], 0.1 * (1 - 0.9 ** 2)),
    ([("a", "b"), ("b", "a"), ("b", "c")], None),
    ([("a", "b"), ("b", "c"), ("c", "b")], None),
]


@pytest.mark.parametrize("arcs,u", DIRECTED)
def test_directed_graphs_are_read_as_the_command_line_reads_a_directed_file(tmp_path, arcs, u):
    d = nx.DiGraph()
    d.add_edges_from(arcs, q=0.1)
    path = directed_file(tmp_path, arcs)
    status, out = run_cli("--problem %s --terminals a,c --q 0.1 --exact" % path)
    if u is None:
        assert status == 1
        with pytest.raises(ValueError) as refused:
            tarnwick.exact(d, ["a", "c"])
        # The same reason in the same words; the graph is named where the command line names the file.
        reason = out.strip().splitlines()[-1].split(": ", 1)[1].split("; expected")[0]
        assert str(refused.value) == "Error in network networkx graph: %s; expected an undirected graph with one " \
                                     "edge per link" % reason
        return
    assert status == 0
    with pytest.warns(tarnwick.NetworkWarning, match="the graph is directed; its %d arcs are read as undirected "
                                                       "edges" % len(arcs)):
        r = tarnwick.exact(d, ["a", "c"])
    assert r.estimate == pytest.approx(u, rel=1e-12)
    assert r.warnings == ("Warning for network networkx graph: the graph is directed; its %d arcs are read as "
                          "undirected edges" % len(arcs),)
    with pytest.warns(tarnwick.NetworkWarning, match="Warning for problem file .*: the graph is directed"):
        assert tarnwick.exact(path, "a,c", q=0.1).estimate == r.estimate
    # An undirected copy is another network (one link per pair) and needs no warning.
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert tarnwick.exact(d.to_undirected(), ["a", "c"]).estimate == r.estimate


GEANT_LIST = ZOO / "Geant2011.graphml"


def test_terminal_lists_are_parsed_as_the_command_line_parses_them(tmp_path):
    g = nx.Graph()
    g.add_edge("Washington, DC", "Chicago", q=0.1)
    g.add_edge("Chicago", "New York", q=0.1)
    assert tarnwick.split_names('"Washington, DC",Chicago') == ["Washington, DC", "Chicago"]
    assert tarnwick.split_names(" New York , Chicago ") == ["New York", "Chicago"]
    assert tarnwick.exact(g, '"Washington, DC",Chicago').estimate == pytest.approx(0.1)
    assert tarnwick.exact(g, '"Washington, DC", New York').estimate == pytest.approx(0.19)
    with pytest.raises(ValueError, match="has a quote that does not end"):
        tarnwick.exact(g, '"Washington, DC,Chicago')
    # Files: the same list, and the same parse as the command line's --terminals.
    path = tmp_path / "cities.graphml"
    path.write_text('<?xml version="1.0"?>\n<graphml xmlns="http://graphml.graphdrawing.org/xmlns">\n'
                    '<key id="l" for="node" attr.name="label" attr.type="string"/>\n<graph edgedefault="undirected">\n'
                    '<node id="w"><data key="l">Washington, DC</data></node>\n'
                    '<node id="c"><data key="l">Chicago</data></node>\n'
                    '<node id="n"><data key="l">New York</data></node>\n'
                    '<edge source="w" target="c"/>\n<edge source="c" target="n"/>\n</graph>\n</graphml>\n')
    for terminals, u in [('"Washington, DC",Chicago', 0.1), ('"Washington, DC" , New York', 0.19)]:
        assert tarnwick.exact(path, terminals, q=0.1).estimate == pytest.approx(u)
        status, out = run_cli("--problem %s --terminals '%s' --q 0.1 --exact --output json" % (path, terminals))
        assert status == 0 and '"estimate":%r' % tarnwick.exact(path, terminals, q=0.1).estimate in out.replace(" ", "")


def test_graphs_of_networkx_read_graphml_name_their_nodes_by_label():
    g = nx.read_graphml(GEANT_LIST)
    assert "PT" not in g  # networkx keys the nodes by the file's ids, "0".."n-1"
    with pytest.raises(ValueError, match="terminal 'PT' is not a node of the networkx graph"):
        tarnwick.exact(g, ["PT", "FI"], q=1e-3)
    from_file = tarnwick.exact(GEANT_LIST, ["PT", "FI"], q=1e-3)
    assert tarnwick.exact(g, ["PT", "FI"], q=1e-3, label="label").estimate == pytest.approx(from_file.estimate,
                                                                                           rel=1e-12)
    assert tarnwick.exact(g, "PT, FI", q=1e-3, label="label").estimate == pytest.approx(from_file.estimate,
                                                                                       rel=1e-12)
    r = tarnwick.estimate(g, ["PT", "FI"], q=1e-3, label="label", samples=20000, seed=3)
    assert abs(r.estimate - from_file.estimate) <= 4 * r.standard_error
    # Keys still name the nodes that no label names; a label shared by two nodes picks none.
    pt = next(k for k, v in g.nodes(data="label") if v == "PT")
    assert tarnwick.exact(g, [pt, "FI"], q=1e-3, label="label").estimate == pytest.approx(from_file.estimate,
                                                                                         rel=1e-12)
    g.nodes[pt]["label"] = "FI"
    with pytest.raises(ValueError, match="terminal 'FI' matches the 'label' of 2 nodes"):
        tarnwick.exact(g, ["GR", "FI"], q=1e-3, label="label")
    with pytest.raises(ValueError, match="label applies to networkx graphs only"):
        tarnwick.exact(GEANT_LIST, ["PT", "FI"], q=1e-3, label="label")


# Edges in an order that networkx does not keep: it lists the edges of node 1 first, (1, 2) and (1, 3).
ORDERED_FILES = [
    ("bridge.txt", "T 1 4\ne 2 3 0.91\ne 1 2 0.92\ne 3 4 0.93\ne 1 3 0.94\ne 2 4 0.95\n"),
    ("bridge.edges", "b c 0.91\na b 0.92\nc d 0.93\na c 0.94\nb d 0.95\n"),
]


@pytest.mark.parametrize("name,text", ORDERED_FILES)
def test_read_graph_gives_the_numbers_of_the_file_for_a_seed(tmp_path, name, text):
    path = tmp_path / name
    path.write_text(text)
    terminals = None if name.endswith(".txt") else "a,d"
    g = tarnwick.read(path, terminals)
    assert [k for _, _, k in g.edges(keys=True)] != [0, 1, 2, 3, 4]
    for algorithm in ("turnip", "split-turnip"):
        direct = tarnwick.estimate(path, terminals, algorithm=algorithm, samples=300, budget=20, seed=5)
        through = tarnwick.estimate(g, algorithm=algorithm, samples=300, budget=20, seed=5)
        assert without_timings(through.to_dict()) == without_timings(direct.to_dict()), algorithm
    # Pickled, the graph keeps its edge keys and so its numbers.
    again = tarnwick.estimate(pickle.loads(pickle.dumps(g)), samples=300, seed=5)
    assert without_timings(again.to_dict()) == without_timings(tarnwick.estimate(path, terminals, samples=300,
                                                                                 seed=5).to_dict())


def test_read_keeps_the_files_warnings(tmp_path):
    path = tmp_path / "near_one.txt"
    path.write_text("T 1 2\ne 1 2 0.9999999999999999\ne 1 2 0.5\n")
    with pytest.warns(tarnwick.NetworkWarning) as caught:
        g = tarnwick.read(path)
    status, out = run_cli("--problem %s --exact" % path)
    assert g.graph["warnings"] and [str(w.message) for w in caught] == g.graph["warnings"]
    assert all(w.startswith("Warning for problem file %s: " % path) for w in g.graph["warnings"])
    with pytest.warns(tarnwick.NetworkWarning):
        assert tarnwick.exact(path).warnings == tuple(g.graph["warnings"])


Q_VALUES = [
    (np.float64(0.1), None), (np.array(0.1), None), (np.float32(0.5), None), (1, None),
    (True, (TypeError, "q must be a probability, a number in [0, 1], got the bool True")),
    (np.bool_(True), (TypeError, "got the bool True")),
    (np.array([1e-3, 1e-2]), (TypeError, "q must be one probability for every edge, got 2 values; curve()")),
    ([1e-3], (TypeError, "q must be one probability for every edge, got 1 values")),
    ("0.1", (TypeError, "q must be a probability, a number in [0, 1], got '0.1'")),
    (1.5, (ValueError, "Error in input options: q=1.5 is above 1; expected a probability between 0 and 1")),
]


@pytest.mark.parametrize("value,refusal", Q_VALUES, ids=[repr(v) for v, _ in Q_VALUES])
def test_one_probability_for_every_edge(value, refusal):
    g = nx.Graph()
    g.add_edge(0, 1)
    for network, terminals in [(g, [0, 1]), (FORMATS / "bridge.txt", None)]:
        for name in ("q", "p"):
            if refusal is None:
                got = tarnwick.exact(network, terminals, **{name: value}).estimate
                expected = float(value) if name == "q" else 1 - float(value)
                if network is g:
                    assert got == pytest.approx(expected)
                continue
            with pytest.raises(refusal[0]) as refused:
                tarnwick.exact(network, terminals, **{name: value})
            message = refusal[1].replace("q", name, 1) if name == "p" and refusal[1].startswith("q ") else refusal[1]
            if name == "p" and "q=1.5" in message:
                message = message.replace("q=1.5", "p=1.5")
            assert message in str(refused.value)


def test_edge_values_that_are_no_probabilities():
    g = nx.Graph()
    g.add_edge("u", "v", q=True)
    with pytest.raises(ValueError, match='"q" True is not a number'):
        tarnwick.exact(g, ["u", "v"])
    edges = np.array([[0, 1]])
    with pytest.raises(ValueError, match="must be an \\(m,\\) array of numbers, one per edge; got an array of bool"):
        tarnwick.exact((edges, np.array([True])), [0, 1])
    with pytest.raises(ValueError, match="got an array of <U3"):
        tarnwick.exact((edges, np.array(["0.1"])), [0, 1])
    with pytest.raises(ValueError, match="the probabilities must be an \\(m,\\) array, one per edge"):
        tarnwick.exact((edges, np.array([0.1, 0.2])), [0, 1])


def test_a_path_holding_a_nul_is_refused(tmp_path):
    (tmp_path / "a").write_text("T 1 2\ne 1 2 0.5\n")
    for call in (tarnwick.read, tarnwick.exact):
        with pytest.raises(ValueError, match="holds a NUL character"):
            call(str(tmp_path / "a") + "\0.graphml")
        with pytest.raises(ValueError, match="holds a NUL character"):
            call(bytes(tmp_path / "a") + b"\0x")
