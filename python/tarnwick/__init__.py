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

import functools
import os
import numbers
import warnings as _warnings
from typing import Any, Callable, Dict, Iterable, List, Optional, Sequence, TypeVar, Union

import numpy as np

from . import _tarnwick
from ._input import (NetworkWarning, ReliabilityWarning, TarnwickWarning, _is_graph, _read_file, conditioned, network_of,
                     python_words, split_names)
from ._measures import (CURVE_FIELDS, DOMINANT_CUT_FIELDS, IMPORTANCE_FIELDS, POLYNOMIAL_FIELDS, Curve, DominantCuts,
                        Importance, Polynomial)
from ._result import FIELDS, Result, rows

__version__: str = _tarnwick.__version__

__all__ = ["estimate", "exact", "curve", "polynomial", "importance", "dominant_cuts", "read", "Result", "Curve",
           "Polynomial", "Importance", "DominantCuts", "FIELDS", "CURVE_FIELDS", "POLYNOMIAL_FIELDS",
           "IMPORTANCE_FIELDS", "DOMINANT_CUT_FIELDS", "rows",
           "available_threads", "split_names", "TarnwickWarning", "NetworkWarning", "ReliabilityWarning",
           "__version__"]

DEFAULT_SAMPLES: int = _tarnwick.DEFAULT_SAMPLES
DEFAULT_BUDGET: int = _tarnwick.DEFAULT_BUDGET
DEFAULT_EXACT_LIMIT: int = _tarnwick.DEFAULT_EXACT_LIMIT

_ALGORITHMS = {"turnip": "turnip", "split-turnip": "split-turnip", "lt": "turnip", "st": "split-turnip",
               1: "turnip", 2: "split-turnip"}

# What every call takes as its network and its terminals (see the package's help).
Network = Any
Terminals = Union[None, str, Sequence[Any]]
Probability = Union[None, float, int]

_Call = TypeVar("_Call", bound=Callable[..., Any])


def _in_python_words(call: _Call) -> _Call:
    """The library's refusals name the command line's options; a Python caller is told the keywords."""
    @functools.wraps(call)
    def wrapper(*args, **kwargs):
        try:
            return call(*args, **kwargs)
        except (ValueError, MemoryError) as error:
            text = str(error)
            words = python_words(text)
            if words == text or type(error) not in (ValueError, MemoryError):
                raise
            raise type(error)(words) from None
    return wrapper  # type: ignore[return-value]


def _warn(messages: Iterable[str], category: type) -> List[str]:
    """Gives the messages to Python's warnings, as the command line prints them on standard error, from
    the caller's line (stack: _warn, the call, its wrapper, the caller)."""
    shown = [python_words(message) for message in messages]
    for message in shown:
        _warnings.warn(message, category, stacklevel=4)
    return shown


def available_threads() -> int:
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


@_in_python_words
def estimate(graph: Network, terminals: Terminals = None, *, q: Probability = None, p: Probability = None,
             q_attribute: Optional[str] = None, p_attribute: Optional[str] = None, algorithm: Union[str, int] = "turnip",
             samples: Optional[int] = None, budget: Optional[int] = None, time_limit: Optional[float] = None,
             target_relerr: Optional[float] = None, seed: Optional[int] = None, threads: int = 1, reduce: bool = True,
             replication: int = 1, input_format: Optional[str] = None, failure_probabilities: bool = False,
             label: Optional[str] = None, on_interrupt: str = "raise",
             progress: Optional[Callable[[Dict[str, Any]], None]] = None, cut_variate: Optional[bool] = None,
             cut_weight_margin: Optional[float] = None, fail: Any = None, work: Any = None) -> Result:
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
    label: for a networkx graph, the node attribute that names the nodes (networkx.read_graphml keeps a
        GraphML file's labels in "label"): terminals are matched against it first, as the file readers
        match labels, and then against the node keys; messages name nodes by it.
    on_interrupt: "raise" (KeyboardInterrupt on Ctrl-C) or "return" (the Result of what was sampled,
        with interrupted=True).
    progress: a function called about four times a second while sampling, with a dict of samples,
        estimate, relative_error_percent, elapsed_seconds and fraction_done (None when unknown).
    cut_variate: True or None samples the Turnip with its small-cut control variate (--cut-variate, the
        default), False without it (--no-cut-variate).
    cut_weight_margin: the variate's family holds the minimal cuts that fail at least e^-margin times as
        often as the most likely one (--cut-weight-margin; default automatic: up to ln 1e6 as far as a
        set-up within the run's own cost allows).
    fail, work: condition on edges being down (fail) or up (work), as --fail and --work do: an edge number
        from 1 (an int: its position in the network's edge order, which is the file's for files and for
        read() graphs, whose edge keys are the number - 1), a file's own edge id (a str, GraphML/GML), or
        a list of them. The answer is that of the network with those edges removed or contracted; the
        record's failed_edges and working_edges give their numbers.
    """
    if isinstance(algorithm, bool) or algorithm not in _ALGORITHMS:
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
    network = network_of(graph, terminals, q, p, q_attribute, p_attribute, input_format, failure_probabilities,
                         label)
    read_warnings = _warn(network.warnings, NetworkWarning)
    network = conditioned(network, fail, work)
    record = _tarnwick.estimate(network, _ALGORITHMS[algorithm], samples, budget,
                                _seconds("time_limit", time_limit), _seconds("target_relerr", target_relerr), seed,
                                replication, threads, bool(reduce), on_interrupt == "return", progress,
                                None if cut_variate is None else bool(cut_variate),
                                _seconds("cut_weight_margin", cut_weight_margin))
    record["warnings"] = read_warnings + _warn(record["warnings"], ReliabilityWarning)
    return Result(record)


@_in_python_words
def exact(graph: Network, terminals: Terminals = None, *, q: Probability = None, p: Probability = None,
          q_attribute: Optional[str] = None, p_attribute: Optional[str] = None, exact_limit: Optional[int] = None,
          reduce: bool = True, input_format: Optional[str] = None, failure_probabilities: bool = False,
          label: Optional[str] = None, fail: Any = None, work: Any = None) -> Result:
    """The exact unreliability of a network (--exact); returns a Result with algorithm "exact".

    The network and the reading options are those of estimate(). exact_limit bounds the live states of
    the computation (--exact-limit, default 10000000: at most about 1.3-2.6 GB); a network that needs more
    raises MemoryError before memory runs out. Ctrl-C raises KeyboardInterrupt within a fraction of a
    second. fail and work condition on edges being down or up, as for estimate().
    """
    limit = _whole("exact_limit", exact_limit, -(2 ** 63), 2 ** 63 - 1)
    network = network_of(graph, terminals, q, p, q_attribute, p_attribute, input_format, failure_probabilities,
                         label)
    read_warnings = _warn(network.warnings, NetworkWarning)
    network = conditioned(network, fail, work)
    record = _tarnwick.exact(network, DEFAULT_EXACT_LIMIT if limit is None else limit, bool(reduce))
    record["warnings"] = read_warnings
    return Result(record)


@_in_python_words
def read(path: Union[str, bytes, "os.PathLike[str]"], terminals: Terminals = None, *, q: Probability = None,
         p: Probability = None, q_attribute: Optional[str] = None, p_attribute: Optional[str] = None,
         input_format: Optional[str] = None, failure_probabilities: bool = False) -> Any:
    """Reads a network file into a networkx MultiGraph, every edge's failure probability in its "q"
    attribute (exactly as given where the file or the options give q, else 1 - p).

    The options are those of estimate(). Nodes are keyed by their ids 1..n for Tarnwick's own format and by
    their names otherwise (GraphML and GML: the label where unique, else the id; edge lists: the names),
    falling back to 1..n when names repeat. The edge keys are the edges' positions in the file, 0..m-1,
    so that estimate() and exact() take the edges in the file's order and give the numbers of the file
    itself for a seed. The terminals -- the file's own, or those given -- are kept in
    ``G.graph["terminals"]``, where estimate() and exact() find them; a GraphML, GML or edge-list file read
    without terminals leaves them out. Warnings about the file (the command line prints them on standard
    error) go to Python's warnings (NetworkWarning) and are kept in ``G.graph["warnings"]``.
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
    graph.add_edges_from((keys[u], keys[v], e, {"q": float(x)})
                         for e, ((u, v), x) in enumerate(zip(ends.tolist(), qs.tolist())))
    if with_terminals:
        graph.graph["terminals"] = [keys[t] for t in network.terminals]
    graph.graph["warnings"] = _warn(network.warnings, NetworkWarning)
    return graph



def _curve_points(q: Any) -> List[float]:
    """The curve's q values as floats: any sequence or numpy array of numbers in [0, 1] (one number is a
    curve of one point)."""
    if q is None:
        raise TypeError("q: the values of q of the curve, a sequence or numpy array of numbers in [0, 1]")
    if isinstance(q, (str, bytes)):
        raise TypeError("q must be a sequence or numpy array of numbers in [0, 1], got %r" % (q,))
    values = np.asarray(q)
    if values.dtype == np.bool_ or not (np.issubdtype(values.dtype, np.integer) or
                                        np.issubdtype(values.dtype, np.floating)):
        raise TypeError("q must be a sequence or numpy array of numbers in [0, 1], got an array of %s" % values.dtype)
    if values.ndim > 1:
        raise ValueError("q must be one-dimensional, one value per point of the curve; got shape %s"
                         % (values.shape,))
    points = [float(x) for x in values.ravel()]
    if not points:
        raise ValueError("q holds no value; expected at least one q for the curve")
    for k, x in enumerate(points):
        if not 0.0 <= x <= 1.0:
            raise ValueError("q[%d] = %r is not a probability; expected every q of the curve in [0, 1]" % (k, x))
    return points


# The failure probability every edge is given for a curve or the polynomial of a network that carries
# none: any value in (0, 1) gives every edge the curve's q, and the polynomial does not use it.
_PLACEHOLDER_Q = 0.5
_NO_PROBABILITIES = ("no edge probabilities given", "edge line has no probability", 'has no value of "q"')


def _shape_network(graph, terminals, edge_q, q_attribute, p_attribute, input_format, failure_probabilities, label):
    """The network of a curve: with the probabilities it carries (their ratios of -ln q shape the curve),
    or edge_q for every edge, or, where it carries none, one placeholder for every edge."""
    if edge_q is not None or q_attribute is not None or p_attribute is not None:
        return network_of(graph, terminals, edge_q, None, q_attribute, p_attribute, input_format,
                          failure_probabilities, label)
    if _is_graph(graph) and not any(q is not None for _, _, q in graph.edges(data="q")):
        return network_of(graph, terminals, _PLACEHOLDER_Q, None, None, None, input_format, failure_probabilities,
                          label)
    try:
        return network_of(graph, terminals, None, None, None, None, input_format, failure_probabilities, label)
    except ValueError as error:
        if not any(reason in str(error) for reason in _NO_PROBABILITIES):
            raise
    return network_of(graph, terminals, _PLACEHOLDER_Q, None, None, None, input_format, failure_probabilities, label)


def _common_sampling(samples, seed, threads, replication, exact_limit, on_interrupt, progress):
    if on_interrupt not in ("raise", "return"):
        raise ValueError('on_interrupt must be "raise" or "return", got %r' % (on_interrupt,))
    if progress is not None and not callable(progress):
        raise TypeError("progress must be a function of one dict")
    samples = _whole("samples", samples, 0, 2 ** 63 - 1)
    seed = _whole("seed", seed, 0, 2 ** 64 - 1)
    threads = _whole("threads", threads, 0, 2 ** 31 - 1)
    replication = _whole("replication", replication, 1, 2 ** 62)
    limit = _whole("exact_limit", exact_limit, 1, 2 ** 63 - 1)
    return samples, seed, threads, replication, DEFAULT_EXACT_LIMIT if limit is None else limit


@_in_python_words
def curve(graph: Network, terminals: Terminals = None, *, q: Any, exact: bool = False,
          samples: Optional[int] = None, seed: Optional[int] = None, threads: int = 1, replication: int = 1,
          exact_limit: Optional[int] = None, edge_q: Probability = None, q_attribute: Optional[str] = None,
          p_attribute: Optional[str] = None, input_format: Optional[str] = None, failure_probabilities: bool = False,
          label: Optional[str] = None, on_interrupt: str = "raise",
          progress: Optional[Callable[[Dict[str, Any]], None]] = None, fail: Any = None, work: Any = None) -> Curve:
    """The unreliability at every q of a sequence or numpy array (in any order, repeats allowed), from one
    computation (--q-range): exactly in one pass of the frontier program (exact=True), or estimated from
    one set of Turnip birth orders used for every q; returns a Curve.

    Each edge fails with q^(a_e), a_e = ln q_e / ln q_ref, its own q_e as the network gives it and q_ref
    the largest q_e below 1 (the curve's reference_q): every edge follows q where all have one q, and
    q = q_ref is the network as given. A network that carries no probabilities (a GraphML file without
    q_attribute=, a graph without "q" attributes) has every edge follow q. edge_q gives every edge one q
    as --q does on the command line: it does not change what is estimated, but it does change which
    random numbers are drawn, so edge_q=X with seed=S gives the numbers of --q X --q-range ... --seed S.
    The network is taken as given, without reductions (a reduced edge does not follow q^a).

    samples: the birth orders drawn (--N, default 1000); seed, replication, threads, on_interrupt,
    progress, exact_limit and the reading options as for estimate() and exact(). A point whose checks
    fail gives a ReliabilityWarning. fail and work condition on edges being down or up, as for estimate()
    (the rows then carry failed_edges and working_edges).
    """
    points = _curve_points(q)
    samples, seed, threads, replication, limit = _common_sampling(samples, seed, threads, replication, exact_limit,
                                                                  on_interrupt, progress)
    network = _shape_network(graph, terminals, edge_q, q_attribute, p_attribute, input_format,
                             failure_probabilities, label)
    read_warnings = _warn(network.warnings, NetworkWarning)
    network = conditioned(network, fail, work)
    record = _tarnwick.curve(network, points, bool(exact), samples, seed, replication, threads, limit,
                             on_interrupt == "return", progress)
    record["warnings"] = read_warnings + _warn(record["warnings"], ReliabilityWarning)
    return Curve(record)


@_in_python_words
def polynomial(graph: Network, terminals: Terminals = None, *, exact_limit: Optional[int] = None,
               input_format: Optional[str] = None, label: Optional[str] = None) -> Polynomial:
    """The reliability polynomial (--polynomial): the number N_i of sets of i of the m edges whose
    failure alone leaves the terminals apart, i = 0..m, exactly as Python ints, so that
    U(q) = sum N_i q^i (1 - q)^(m - i) for one q shared by every edge; returns a Polynomial, which
    evaluates U at any q when called. The network's probabilities are not used (it needs none).
    exact_limit bounds the computation's states as for exact(); Ctrl-C raises KeyboardInterrupt.
    """
    limit = _whole("exact_limit", exact_limit, 1, 2 ** 63 - 1)
    network = network_of(graph, terminals, _PLACEHOLDER_Q, None, None, None, input_format, False, label)
    read_warnings = _warn(network.warnings, NetworkWarning)
    record = _tarnwick.polynomial(network, DEFAULT_EXACT_LIMIT if limit is None else limit)
    record["warnings"] = read_warnings
    return Polynomial(record)


@_in_python_words
def importance(graph: Network, terminals: Terminals = None, *, exact: bool = False, top: Optional[int] = None,
               q: Probability = None, p: Probability = None, q_attribute: Optional[str] = None,
               p_attribute: Optional[str] = None, samples: Optional[int] = None, seed: Optional[int] = None,
               threads: int = 1, replication: int = 1, exact_limit: Optional[int] = None,
               input_format: Optional[str] = None, failure_probabilities: bool = False, label: Optional[str] = None,
               on_interrupt: str = "raise", progress: Optional[Callable[[Dict[str, Any]], None]] = None,
               fail: Any = None, work: Any = None) -> Importance:
    """The importance of the edges (--importance): Birnbaum's I_e = dU/dq_e = U(e failed) - U(e working)
    and the criticality share q_e I_e / U, the edges of largest I_e first; returns an Importance.

    exact=True: every edge (or the top largest) from the frontier program. Otherwise estimated for the
    top edges (default 10) by Turnip runs of samples each (default 1000), each with its standard error.
    The network is taken as given, without reductions, so that every edge is the network's own. The
    other options as for estimate() and exact().
    """
    samples, seed, threads, replication, limit = _common_sampling(samples, seed, threads, replication, exact_limit,
                                                                  on_interrupt, progress)
    top = _whole("top", top, 1, 2 ** 62)
    network = network_of(graph, terminals, q, p, q_attribute, p_attribute, input_format, failure_probabilities, label)
    read_warnings = _warn(network.warnings, NetworkWarning)
    network = conditioned(network, fail, work)
    record = _tarnwick.importance(network, bool(exact), top, samples, seed, replication, threads, limit,
                                  on_interrupt == "return", progress)
    record["warnings"] = read_warnings + _warn(record["warnings"], ReliabilityWarning)
    return Importance(record)


@_in_python_words
def dominant_cuts(graph: Network, terminals: Terminals = None, *, k: int = 10, q: Probability = None,
                  p: Probability = None, q_attribute: Optional[str] = None, p_attribute: Optional[str] = None,
                  exact_limit: Optional[int] = None, input_format: Optional[str] = None,
                  failure_probabilities: bool = False, label: Optional[str] = None, fail: Any = None,
                  work: Any = None) -> DominantCuts:
    """The k most likely minimal cuts that separate the terminals (--dominant-cuts K): sets of edges whose
    failure alone separates them, none of which can be spared, the likeliest first, each with its
    probability prod q_e and its share of the exact unreliability (None where the network is too wide for
    exact_limit); returns a DominantCuts. For a reliable network U is close to the sum of the first few:
    they name the links to harden first. The cuts come from node sets of up to 16 nodes grown around the
    terminals, so a cut with two large sides is missed. The network as given, without reductions, so that
    every edge is the network's own; the options as for exact(), fail and work as for estimate().
    """
    count = _whole("k", k, -(2 ** 62), 2 ** 62)
    limit = _whole("exact_limit", exact_limit, -(2 ** 63), 2 ** 63 - 1)
    network = network_of(graph, terminals, q, p, q_attribute, p_attribute, input_format, failure_probabilities, label)
    read_warnings = _warn(network.warnings, NetworkWarning)
    network = conditioned(network, fail, work)
    record = _tarnwick.dominant_cuts(network, 10 if count is None else count,
                                     DEFAULT_EXACT_LIMIT if limit is None else limit)
    record["warnings"] = read_warnings
    return DominantCuts(record)
