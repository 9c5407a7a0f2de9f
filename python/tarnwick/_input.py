"""Turning what the caller hands over -- a file, a networkx graph, a pair of numpy arrays -- into the
compiled module's Network, under the rules of the command line's reading options."""

import math
import os

import numpy as np

from . import _tarnwick


def _option_conflicts(q, p, q_attribute, p_attribute):
    """For graphs, whose attributes are read here: the file reader's refusals of contradictory probability
    options, in its order and words."""
    if p is not None and q is not None:
        raise ValueError("Error in input options: --p and --q both given; expected at most one of them")
    if p_attribute is not None and q_attribute is not None:
        raise ValueError("Error in input options: --p-attribute and --q-attribute both given; "
                         "expected at most one of them")
    if (p_attribute is not None or q_attribute is not None) and (p is not None or q is not None):
        raise ValueError("Error in input options: %s and %s both given; expected either an edge attribute or "
                         "one value for every edge" % ("--p-attribute" if p_attribute is not None else "--q-attribute",
                                                       "--p" if p is not None else "--q"))


def _probability(value):
    """A float for the library, or None; bools and text are no probabilities."""
    if value is None:
        return None
    if isinstance(value, (bool, str, bytes)):
        raise TypeError("a probability must be a number, got %r" % (value,))
    return float(value)


def _is_own_format(path, input_format):
    """Whether the command line would read the file in Tarnwick's own format."""
    return _tarnwick.input_format_of(path, input_format) == "tarnwick"


def _read_file(path, terminals, q, p, q_attribute, p_attribute, input_format, failure_probabilities,
               terminals_required=True):
    """(network, whether it has terminals, whether the file is in the own format)."""
    path = os.fsdecode(path)
    own = _is_own_format(path, input_format)
    all_terminal = isinstance(terminals, str) and terminals == "all"
    if terminals is None or all_terminal:
        names = []
    elif isinstance(terminals, str):
        # The command line's form: "a,b,c".
        names = terminals.split(",")
    else:
        names = [str(t) for t in terminals]
    # A GraphML, GML or edge-list file read for its graph alone: its terminals are not asked for, and
    # every node stands in for them so that the reader's demand for terminals is met.
    alone = not terminals_required and not names and not all_terminal and not own
    network = _tarnwick.read_network(path, input_format, _probability(p), _probability(q), p_attribute or "",
                                     q_attribute or "", bool(failure_probabilities), names, all_terminal or alone)
    return network, not alone, own


def _is_graph(obj):
    return hasattr(obj, "is_multigraph") and hasattr(obj, "edges") and hasattr(obj, "nodes")


def _graph_source(graph):
    name = graph.graph.get("name") if hasattr(graph, "graph") else None
    return 'networkx graph "%s"' % name if name else "networkx graph"


def _values_of(triples, attribute, failure, source, names, index):
    """The edges' values of the attribute as floats, NaN where an edge has none (the library names it)."""
    raw = [t[2] for t in triples]
    try:
        return np.array(raw, dtype=np.float64)
    except (TypeError, ValueError):
        pass
    for e, value in enumerate(raw):
        try:
            float(value)
        except (TypeError, ValueError):
            u, v = triples[e][0], triples[e][1]
            raise ValueError('Error in network %s: edge %d ("%s" - "%s"): "%s" %r is not a number; expected %s' % (
                source, e + 1, names[index[u]], names[index[v]], attribute, value,
                "a failure probability q with 0 <= q <= 1" if failure else "a probability p with 0 <= p <= 1"))
    raise AssertionError("unreachable")


def _from_graph(graph, terminals, q, p, q_attribute, p_attribute):
    source = _graph_source(graph)
    nodes = list(graph.nodes)
    index = {node: i for i, node in enumerate(nodes)}
    names = [str(node) for node in nodes]
    overridden = q is not None or p is not None
    failure = p_attribute is None
    attribute = p_attribute if p_attribute is not None else (q_attribute if q_attribute is not None else "q")
    # list() of the view itself would first count the edges by a whole pass of their own (its length).
    if overridden:
        pairs = list(iter(graph.edges()))
        values = None
    else:
        pairs = list(iter(graph.edges(data=attribute, default=math.nan)))
        values = _values_of(pairs, attribute, failure, source, names, index)
    m = len(pairs)
    ends = np.fromiter((index[node] for edge in pairs for node in edge[:2]), dtype=np.int64, count=2 * m)
    ends = ends.reshape(m, 2)

    if terminals is None:
        terminals = graph.graph.get("terminals")
    all_terminal = isinstance(terminals, str) and terminals == "all"
    ids = []
    if terminals is not None and not all_terminal:
        if isinstance(terminals, str):
            raise TypeError('terminals: a list of node keys, or "all"')
        for t in terminals:
            try:
                ids.append(index[t])
            except (KeyError, TypeError):
                raise ValueError('Error in input options: terminal %r is not a node of the %s; '
                                 'expected a node key of the graph' % (t, source)) from None
    return _tarnwick.network_from_arrays(len(nodes), names, ends, values, failure, attribute, ids, all_terminal,
                                         _probability(p), _probability(q), source)


def _from_arrays(arrays, terminals, q, p):
    if len(arrays) != 2:
        raise TypeError("array input is a pair (edges, q): an (m, 2) integer array and an (m,) float array")
    edges, values = arrays
    edges = np.asarray(edges)
    if edges.ndim != 2 or edges.shape[1] != 2 or not (edges.size == 0 or np.issubdtype(edges.dtype, np.integer)):
        raise ValueError("edges must be an (m, 2) array of node indices")
    n = int(edges.max()) + 1 if edges.size else 0
    overridden = q is not None or p is not None
    values = None if overridden or values is None else np.asarray(values, dtype=np.float64)
    all_terminal = isinstance(terminals, str) and terminals == "all"
    ids = []
    if terminals is not None and not all_terminal:
        if isinstance(terminals, str):
            raise TypeError('terminals: a list of node indices, or "all"')
        ids = [int(t) for t in terminals]
    return _tarnwick.network_from_arrays(max(n, 0), None, edges, values, True, "q", ids, all_terminal,
                                         _probability(p), _probability(q), "edge arrays")


def network_of(graph, terminals, q=None, p=None, q_attribute=None, p_attribute=None, input_format=None,
               failure_probabilities=False):
    """The compiled Network of any accepted input."""
    if isinstance(graph, (str, bytes, os.PathLike)):
        # The file reader refuses contradictory options itself.
        return _read_file(graph, terminals, q, p, q_attribute, p_attribute, input_format, failure_probabilities)[0]
    _option_conflicts(q, p, q_attribute, p_attribute)
    if input_format is not None or failure_probabilities:
        raise ValueError("input_format and failure_probabilities apply to files only")
    if _is_graph(graph):
        return _from_graph(graph, terminals, q, p, q_attribute, p_attribute)
    if isinstance(graph, (tuple, list)):
        if q_attribute is not None or p_attribute is not None:
            raise ValueError("q_attribute and p_attribute apply to graphs and files only")
        return _from_arrays(graph, terminals, q, p)
    raise TypeError("graph must be a networkx graph, a path to a network file, or a pair of numpy arrays "
                    "(edges, q); got %s" % type(graph).__name__)
