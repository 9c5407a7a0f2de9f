"""Turning what the caller hands over -- a file, a networkx graph, a pair of numpy arrays -- into the
compiled module's Network, under the rules of the command line's reading options, and the library's
messages into Python's words."""

import math
import numbers
import os
import re
from typing import Any, List, Optional, Sequence, Tuple

import numpy as np

from . import _tarnwick


class TarnwickWarning(UserWarning):
    """What the command line prints as a warning on standard error, given to Python's warnings module."""


class NetworkWarning(TarnwickWarning):
    """A warning about the network as read: a directed graph taken as undirected, probabilities that
    double precision cannot keep, what igraph said about a file."""


class ReliabilityWarning(TarnwickWarning):
    """The tally's checks failed: the interval of an estimate may be too narrow (a heavy tail, a variance
    that has not settled, or 1 - U resolved by too few samples); sample more, or use the other algorithm."""


# The command line's options, as the library's messages name them, and the keywords that are their
# Python names; an option with a number after it becomes keyword=number.
_KEYWORDS = {
    "p": "p", "q": "q", "p-attribute": "p_attribute", "q-attribute": "q_attribute",
    "failure-probabilities": "failure_probabilities", "terminals": "terminals", "input-format": "input_format",
    "exact-limit": "exact_limit", "B": "budget", "N": "samples", "timelim": "time_limit",
    "target-relerr": "target_relerr", "threads": "threads", "seed": "seed", "rep": "replication",
    "no-reduce": "reduce=False", "all-terminal": 'terminals="all"', "cut-weight-margin": "cut_weight_margin",
    "no-cut-variate": "cut_variate=False", "fail": "fail", "work": "work", "dominant-cuts": "k",
}
_ALGORITHM_KEYWORDS = {"1": 'algorithm="turnip"', "2": 'algorithm="split-turnip"'}
_OPTION = re.compile(r"--([A-Za-z][A-Za-z-]*)(?: (-?(?:[0-9.]+(?:e-?[0-9]+)?|nan|inf)))?")


def python_words(message: str) -> str:
    """A message of the library or the command line with its options named by the keywords of the
    Python calls: "--q-attribute and --q both given" is "q_attribute and q both given", "--p 1.5 is
    above 1" is "p=1.5 is above 1"."""
    def keyword(match: "re.Match[str]") -> str:
        option, value = match.group(1), match.group(2)
        if option == "algorithm" and value in _ALGORITHM_KEYWORDS:
            return _ALGORITHM_KEYWORDS[value]
        if option not in _KEYWORDS:
            return match.group(0)
        name = _KEYWORDS[option]
        return name + "=" + value if value is not None else name
    return _OPTION.sub(keyword, message)


def _option_conflicts(q, p, q_attribute, p_attribute):
    """For graphs, whose attributes are read here: the file reader's refusals of contradictory probability
    options, in its order and words."""
    if p is not None and q is not None:
        raise ValueError("Error in input options: p and q both given; expected at most one of them")
    if p_attribute is not None and q_attribute is not None:
        raise ValueError("Error in input options: p_attribute and q_attribute both given; "
                         "expected at most one of them")
    if (p_attribute is not None or q_attribute is not None) and (p is not None or q is not None):
        raise ValueError("Error in input options: %s and %s both given; expected either an edge attribute or "
                         "one value for every edge" % ("p_attribute" if p_attribute is not None else "q_attribute",
                                                       "p" if p is not None else "q"))


def probability(name: str, value: Any) -> Optional[float]:
    """One probability for every edge as a float for the library, or None. True is no probability (it
    would be read as 1), nor is text; an array of values belongs to curve(), or to the edges."""
    if value is None:
        return None
    if isinstance(value, (bool, np.bool_)):
        raise TypeError("%s must be a probability, a number in [0, 1], got the bool %r" % (name, value))
    if isinstance(value, numbers.Real):
        return float(value)
    if isinstance(value, np.ndarray) and value.ndim == 0 and np.issubdtype(value.dtype, np.number) and \
            not np.issubdtype(value.dtype, np.bool_) and not np.issubdtype(value.dtype, np.complexfloating):
        return float(value)
    if isinstance(value, (np.ndarray, list, tuple)):
        raise TypeError("%s must be one probability for every edge, got %d values; curve() takes several "
                        "values of q, and a value per edge is an edge attribute (q_attribute=) or the array "
                        "of the pair (edges, q)" % (name, np.size(value)))
    raise TypeError("%s must be a probability, a number in [0, 1], got %r" % (name, value))


def path_text(path: Any) -> str:
    """The path as the library takes it; a NUL would end the C string early and name another file."""
    text = os.fsdecode(path)
    if "\0" in text:
        raise ValueError("the path %r holds a NUL character; expected the path of a network file" % (text,))
    return text


def _is_own_format(path, input_format):
    """Whether the command line would read the file in Tarnwick's own format."""
    return _tarnwick.input_format_of(path, input_format) == "tarnwick"


def split_names(terminals: str) -> List[str]:
    """The names of a comma-separated list, as the command line's --terminals takes it (the library's
    parser): '"Washington, DC",Chicago' is two names, blanks around names are dropped."""
    return list(_tarnwick.split_name_list(terminals))


def _read_file(path, terminals, q, p, q_attribute, p_attribute, input_format, failure_probabilities,
               terminals_required=True):
    """(network, whether it has terminals, whether the file is in the own format)."""
    path = path_text(path)
    own = _is_own_format(path, input_format)
    all_terminal = isinstance(terminals, str) and terminals == "all"
    if terminals is None or all_terminal:
        names = []
    elif isinstance(terminals, str):
        names = split_names(terminals)
    else:
        names = [str(t) for t in terminals]
    # A GraphML, GML or edge-list file read for its graph alone: its terminals are not asked for, and
    # every node stands in for them so that the reader's demand for terminals is met.
    alone = not terminals_required and not names and not all_terminal and not own
    network = _tarnwick.read_network(path, input_format, probability("p", p), probability("q", q), p_attribute or "",
                                     q_attribute or "", bool(failure_probabilities), names, all_terminal or alone)
    return network, not alone, own


def edge_items(name: str, edges: Any) -> Optional[List[str]]:
    """fail= or work= as the library takes them: None or an empty list for none; an edge number from 1
    (an int) or a file's own edge id (a str), or a sequence of them."""
    if edges is None:
        return None
    if isinstance(edges, (str, numbers.Integral)) and not isinstance(edges, bool):
        edges = [edges]
    if isinstance(edges, np.ndarray):
        edges = edges.tolist()
    try:
        items = list(edges)
    except TypeError:
        raise TypeError("%s must be edge numbers (from 1) or the file's edge ids, got %r" % (name, edges)) from None
    texts = []
    for item in items:
        if isinstance(item, (bool, np.bool_)) or not isinstance(item, (str, numbers.Integral)):
            raise TypeError("%s must be edge numbers (from 1) or the file's edge ids, got %r" % (name, item))
        texts.append(str(item) if isinstance(item, str) else str(int(item)))
    return texts or None


def conditioned(network: Any, fail: Any, work: Any) -> Any:
    """The network with the edges of fail down and those of work up (the command line's --fail, --work)."""
    failed, working = edge_items("fail", fail), edge_items("work", work)
    if failed is None and working is None:
        return network
    return _tarnwick.condition(network, failed, working)


def _is_graph(obj):
    return hasattr(obj, "is_multigraph") and hasattr(obj, "edges") and hasattr(obj, "nodes")


def _graph_source(graph):
    name = graph.graph.get("name") if hasattr(graph, "graph") else None
    return 'networkx graph "%s"' % name if name else "networkx graph"


def _values_of(triples, attribute, failure, source, names, index):
    """The edges' values of the attribute as floats, NaN where an edge has none (the library names it).
    Numbers written as text are numbers, as in a file; a bool is not a probability, though numpy would
    take True for 1."""
    raw = [t[-1] for t in triples]
    if not any(isinstance(value, (bool, np.bool_)) for value in raw):
        try:
            return np.array(raw, dtype=np.float64)
        except (TypeError, ValueError):
            pass
    for e, value in enumerate(raw):
        try:
            if isinstance(value, (bool, np.bool_)):
                raise TypeError
            float(value)
        except (TypeError, ValueError):
            u, v = triples[e][0], triples[e][1]
            raise ValueError('Error in network %s: edge %d ("%s" - "%s"): "%s" %r is not a number; expected %s' % (
                source, e + 1, names[index[u]], names[index[v]], attribute, value,
                "a failure probability q with 0 <= q <= 1" if failure else "a probability p with 0 <= p <= 1"))
    raise AssertionError("unreachable")


def _edges_in_order(graph, attribute):
    """The edges as (u, v[, value]) in the order that makes the numbers: that of networkx's own iteration,
    except for a multigraph whose edge keys are the numbers 0..m-1 (read() numbers them by their order in
    the file), which is taken in the order of its keys, so that estimate(read(path)) samples the edges in
    the file's order and gives estimate(path)'s numbers."""
    # list() of the view itself would first count the edges by a whole pass of their own (its length).
    if graph.is_multigraph():
        view = graph.edges(keys=True, data=attribute, default=math.nan) if attribute else graph.edges(keys=True)
        edges = list(iter(view))
        keys = [edge[2] for edge in edges]
        if all(type(k) is int for k in keys) and sorted(keys) == list(range(len(keys))):
            edges.sort(key=lambda edge: edge[2])
        return [edge[:2] + edge[3:] for edge in edges]
    view = graph.edges(data=attribute, default=math.nan) if attribute else graph.edges()
    return list(iter(view))


def _terminal_index(t, index, nodes, labels, label, source):
    """The index of the node a terminal names: with label=, the one node whose label it is (as the file
    readers take labels first), else the node whose key it is; a string also names the one node whose
    key is written as that string ("3" for the key 3)."""
    if labels is not None:
        matches = [i for i, name in enumerate(labels) if name is not None and name == t]
        if len(matches) == 1:
            return matches[0]
        if len(matches) > 1:
            raise ValueError("Error in input options: terminal %r matches the %r of %d nodes (keys %s); expected a "
                             "name that picks one node: the key of the node meant" % (
                                 t, label, len(matches), ", ".join(repr(nodes[i]) for i in matches[:5])))
    try:
        return index[t]
    except (KeyError, TypeError):
        pass
    if isinstance(t, str):
        written = [i for i, node in enumerate(nodes) if str(node) == t]
        if len(written) == 1:
            return written[0]
    if labels is not None:
        raise ValueError("Error in input options: terminal %r is neither the %r of a node nor a node of the %s; "
                         "expected a node's label or key" % (t, label, source))
    raise ValueError('Error in input options: terminal %r is not a node of the %s; '
                     'expected a node key of the graph' % (t, source))


def _from_graph(graph, terminals, q, p, q_attribute, p_attribute, label):
    source = _graph_source(graph)
    nodes = list(graph.nodes)
    index = {node: i for i, node in enumerate(nodes)}
    labels = None
    if label is not None:
        if not isinstance(label, str):
            raise TypeError("label must be the name of a node attribute, got %r" % (label,))
        labels = [graph.nodes[node].get(label) for node in nodes]
    # Messages name a node by its label where label= gives one, else by its key.
    names = [str(node) if labels is None or labels[i] is None else str(labels[i]) for i, node in enumerate(nodes)]
    overridden = q is not None or p is not None
    failure = p_attribute is None
    attribute = p_attribute if p_attribute is not None else (q_attribute if q_attribute is not None else "q")
    edges = _edges_in_order(graph, None if overridden else attribute)
    values = None if overridden else _values_of(edges, attribute, failure, source, names, index)
    m = len(edges)
    ends = np.fromiter((index[node] for edge in edges for node in edge[:2]), dtype=np.int64, count=2 * m)
    ends = ends.reshape(m, 2)

    if terminals is None:
        terminals = graph.graph.get("terminals")
    all_terminal = isinstance(terminals, str) and terminals == "all"
    ids = []
    if terminals is not None and not all_terminal:
        if isinstance(terminals, str):
            terminals = split_names(terminals)
        for t in terminals:
            ids.append(_terminal_index(t, index, nodes, labels, label, source))
    return _tarnwick.network_from_arrays(len(nodes), names, ends, values, failure, attribute, ids, all_terminal,
                                         probability("p", p), probability("q", q), source, graph.is_directed())


def _from_arrays(arrays, terminals, q, p):
    if len(arrays) != 2:
        raise TypeError("array input is a pair (edges, q): an (m, 2) integer array and an (m,) float array")
    edges, values = arrays
    edges = np.asarray(edges)
    if edges.ndim != 2 or edges.shape[1] != 2 or not (edges.size == 0 or np.issubdtype(edges.dtype, np.integer)):
        raise ValueError("edges must be an (m, 2) array of node indices")
    n = int(edges.max()) + 1 if edges.size else 0
    overridden = q is not None or p is not None
    if overridden or values is None:
        values = None
    else:
        raw = np.asarray(values)
        if raw.dtype == np.bool_ or not (np.issubdtype(raw.dtype, np.integer) or np.issubdtype(raw.dtype, np.floating)):
            raise ValueError("the failure probabilities must be an (m,) array of numbers, one per edge; got an "
                             "array of %s" % raw.dtype)
        values = raw.astype(np.float64)
    all_terminal = isinstance(terminals, str) and terminals == "all"
    ids = []
    if terminals is not None and not all_terminal:
        if isinstance(terminals, str):
            raise TypeError('terminals: a list of node indices, or "all"')
        ids = [int(t) for t in terminals]
    return _tarnwick.network_from_arrays(max(n, 0), None, edges, values, True, "q", ids, all_terminal,
                                         probability("p", p), probability("q", q), "edge arrays", False)


def network_of(graph: Any, terminals: Any, q: Any = None, p: Any = None, q_attribute: Optional[str] = None,
               p_attribute: Optional[str] = None, input_format: Optional[str] = None,
               failure_probabilities: bool = False, label: Optional[str] = None) -> Any:
    """The compiled Network of any accepted input."""
    if label is not None and not _is_graph(graph):
        raise ValueError("label applies to networkx graphs only (files name their nodes by their own labels)")
    if isinstance(graph, (str, bytes, os.PathLike)):
        # The file reader refuses contradictory options itself.
        return _read_file(graph, terminals, q, p, q_attribute, p_attribute, input_format, failure_probabilities)[0]
    _option_conflicts(q, p, q_attribute, p_attribute)
    if input_format is not None or failure_probabilities:
        raise ValueError("input_format and failure_probabilities apply to files only")
    if _is_graph(graph):
        return _from_graph(graph, terminals, q, p, q_attribute, p_attribute, label)
    if isinstance(graph, (tuple, list)):
        if q_attribute is not None or p_attribute is not None:
            raise ValueError("q_attribute and p_attribute apply to graphs and files only")
        return _from_arrays(graph, terminals, q, p)
    raise TypeError("graph must be a networkx graph, a path to a network file, or a pair of numpy arrays "
                    "(edges, q); got %s" % type(graph).__name__)

