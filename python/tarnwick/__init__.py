"""Network unreliability in Python: the probability that the terminals of a network are not all
connected when every edge fails independently with its own probability q.

    >>> import tarnwick, networkx as nx
    >>> r = tarnwick.estimate(nx.dodecahedral_graph(), [0, 10], q=1e-3, samples=100000, seed=1)
    >>> r.estimate, r.relative_error_percent, r.interval

Three calls, each taking a network in any of three forms:

- ``estimate(graph, terminals, ...)``: Lomonosov's Turnip or Split-Turnip, rare-event Monte Carlo
  estimators with small relative error however small the unreliability;
- ``exact(graph, terminals, ...)``: the exact unreliability by a frontier dynamic program;
- ``read(path, ...)``: a network file as a networkx MultiGraph with the failure probability of every edge
  in its "q" attribute.

``graph`` is a networkx Graph or MultiGraph (node keys of any hashable type, directed graphs taken as
undirected), a path to a file in any format the command line reads (Tarnwick's own, GraphML, GML, edge
lists), or a pair of numpy arrays ``(edges, q)``: edges an (m, 2) integer array of node indices 0..n-1,
q an (m,) float array. ``terminals`` is a list of node keys (indices for arrays, names for files), the
string "all" for all-terminal unreliability, or None: the file's own terminals, or the graph's
``graph.graph["terminals"]`` (which ``read`` sets).

The keyword arguments are the command line's options under Python names, with the same meaning, and the
same seed gives the same numbers as the command line, digit for digit. Errors are exceptions carrying the
command line's messages: FileNotFoundError for a file that cannot be opened, ValueError for a bad file,
bad options or bad values, MemoryError for a computation that cannot fit. Ctrl-C stops a running
computation within a fraction of a second and raises KeyboardInterrupt (``on_interrupt="return"``
returns what was sampled instead).
"""

import numbers

from . import _tarnwick
from ._input import _read_file, network_of
from ._result import FIELDS, Result

__all__ = ["estimate", "exact", "read", "Result", "FIELDS", "available_threads"]

DEFAULT_SAMPLES = _tarnwick.DEFAULT_SAMPLES
DEFAULT_BUDGET = _tarnwick.DEFAULT_BUDGET
DEFAULT_EXACT_LIMIT = _tarnwick.DEFAULT_EXACT_LIMIT

_ALGORITHMS = {"turnip": "turnip", "split-turnip": "split-turnip", "lt": "turnip", "st": "split-turnip",
               1: "turnip", 2: "split-turnip"}


def available_threads():
    """The threads this process may use (what ``threads=0`` samples with)."""
    return _tarnwick.available_threads()


def _whole(name, value, low, high=None):
    """An int in [low, high] (or None); the command line refuses anything else with its option table."""
    if value is None:
        return None
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError("%s must be a whole number, got %r" % (name, value))
    value = int(value)
    if value < low or (high is not None and value > high):
        raise ValueError("%s must be a whole number in %d..%s, got %d" % (name, low, high if high is not None
                                                                           else "", value))
    return value


def _seconds(name, value):
    if value is None:
        return None
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError("%s must be a number, got %r" % (name, value))
    return float(value)


def estimate(graph, terminals=None, *, q=None, p=None, q_attribute=None, p_attribute=None,
             algorithm="turnip", samples=None, budget=None, time_limit=None, target_relerr=None, seed=None,
             threads=1, reduce=True, replication=1, input_format=None, failure_probabilities=False,
             on_interrupt="raise", progress=None, cut_variate=None, cut_weight_margin=None):
    """Estimates the unreliability of a network; returns a Result.

    graph, terminals: see the package's help; terminals=None takes the file's (or graph's) own.
    q, p: one failure (q) or working (p) probability for every edge, in place of the graph's or file's
        (--q, --p).
    q_attribute, p_attribute: the edge attribute that holds q, or p (--q-attribute, --p-attribute). For a
        networkx graph, without either, every edge's "q" attribute. For files as on the command line.
    algorithm: "turnip" (Lomonosov's Turnip, --algorithm 1) or "split-turnip" (--algorithm 2).
    samples: the sample size (--N): samples of the Turnip, estimates of Split-Turnip; 1000 when neither a
        time limit nor a target is given.
    budget: Split-Turnip's population size B (--B), default 10.
    time_limit: seconds to sample for (--timelim): CPU seconds with one thread, elapsed seconds with
        more; samples is then ignored.
    target_relerr: sample until the relative error is at most this many percent (--target-relerr);
        samples or time_limit, when given, is the cap.
    seed: an unsigned 64-bit integer (--seed): the same seed gives the same numbers, for any threads.
    threads: threads to sample with (--threads); 0: every core this process may use.
    reduce: False samples the network as read, without the exact reductions (--no-reduce).
    replication: which replication of the seed's streams to run, from 1 (the r-th line of --rep).
    input_format: "graphml", "gml", "edgelist" or "tarnwick" for files (--input-format); default by the
        file's extension.
    failure_probabilities: the probability field of own-format files and edge lists is q
        (--failure-probabilities).
    on_interrupt: "raise" (KeyboardInterrupt on Ctrl-C) or "return" (the Result of what was sampled,
        with interrupted=True).
    progress: a function called about four times a second while sampling, with a dict of samples,
        estimate, relative_error_percent, elapsed_seconds and fraction_done (None when unknown).
    cut_variate: False samples the Turnip without its small-cut control variate (--no-cut-variate); None:
        the default (on).
    cut_weight_margin: the variate's family holds the minimal cuts that fail at least e^-margin times as
        often as the most likely one (--cut-weight-margin; default ln 1e6).
    """
    if algorithm not in _ALGORITHMS:
        raise ValueError("Unknown algorithm")
    if on_interrupt not in ("raise", "return"):
        raise ValueError('on_interrupt must be "raise" or "return", got %r' % (on_interrupt,))
    if progress is not None and not callable(progress):
        raise TypeError("progress must be a function of one dict")
    samples = _whole("samples", samples, -(2 ** 63), 2 ** 63 - 1)
    budget = _whole("budget", budget, -(2 ** 31), 2 ** 31 - 1)
    seed = _whole("seed", seed, 0, 2 ** 64 - 1)
    threads = _whole("threads", threads, -(2 ** 31), 2 ** 31 - 1)
    replication = _whole("replication", replication, 1, 2 ** 62)
    network = network_of(graph, terminals, q, p, q_attribute, p_attribute, input_format, failure_probabilities)
    record = _tarnwick.estimate(network, _ALGORITHMS[algorithm], samples, budget,
                                _seconds("time_limit", time_limit), _seconds("target_relerr", target_relerr), seed,
                                replication, threads, bool(reduce), on_interrupt == "return", progress,
                                None if cut_variate is None else bool(cut_variate), _seconds("cut_weight_margin", cut_weight_margin))
    return Result(record)


def exact(graph, terminals=None, *, q=None, p=None, q_attribute=None, p_attribute=None,
          exact_limit=None, reduce=True, input_format=None, failure_probabilities=False):
    """The exact unreliability of a network (--exact); returns a Result with algorithm "exact".

    The network and the reading options are those of estimate(). exact_limit bounds the live states of
    the computation (--exact-limit, default 10000000: at most about 1.3-2.6 GB); a network that needs more
    raises MemoryError before memory runs out. Ctrl-C raises KeyboardInterrupt within a fraction of a
    second.
    """
    limit = _whole("exact_limit", exact_limit, -(2 ** 63), 2 ** 63 - 1)
    network = network_of(graph, terminals, q, p, q_attribute, p_attribute, input_format, failure_probabilities)
    return Result(_tarnwick.exact(network, DEFAULT_EXACT_LIMIT if limit is None else limit, bool(reduce)))


def read(path, terminals=None, *, q=None, p=None, q_attribute=None, p_attribute=None, input_format=None,
         failure_probabilities=False):
    """Reads a network file into a networkx MultiGraph, every edge's failure probability in its "q"
    attribute (exactly as given where the file or the options give q, else 1 - p).

    The options are those of estimate(). Nodes are keyed by their ids 1..n for Tarnwick's own format and by
    their names otherwise (GraphML and GML: the label where unique, else the id; edge lists: the names),
    falling back to 1..n when names repeat. The terminals -- the file's own, or those given -- are kept in
    ``G.graph["terminals"]``, where estimate() and exact() find them; a GraphML, GML or edge-list file read
    without terminals leaves them out. Warnings about the file (the command line prints them on standard
    error) are in ``G.graph["warnings"]``.
    """
    import networkx as nx

    network, with_terminals, own = _read_file(path, terminals, q, p, q_attribute, p_attribute, input_format,
                                              failure_probabilities, terminals_required=False)
    names = network.node_names
    n = len(names)
    if own or len(set(names)) != n:
        keys = list(range(1, n + 1))
    else:
        keys = names
    graph = nx.MultiGraph(name=str(path))
    graph.add_nodes_from(keys)
    ends = network.edges
    qs = network.q
    graph.add_edges_from((keys[u], keys[v], {"q": float(x)}) for (u, v), x in zip(ends.tolist(), qs.tolist()))
    if with_terminals:
        graph.graph["terminals"] = [keys[t] for t in network.terminals]
    graph.graph["warnings"] = list(network.warnings)
    return graph

