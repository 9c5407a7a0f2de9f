"""Bad input raises the Python exception a caller expects, with the command line's own message where the
command line has the same refusal; nothing crashes or ends the interpreter."""

import math

import networkx as nx
import numpy as np
import pytest

import tarnwick
from conftest import EXAMPLES, FORMATS, ZOO, run_cli
from tarnwick._input import python_words

DODECAHEDRON = EXAMPLES / "dodecahedron.txt"
GEANT = ZOO / "Geant2011.graphml"


@pytest.fixture(scope="module")
def malformed(tmp_path_factory):
    path = tmp_path_factory.mktemp("files") / "net.txt"
    path.write_text("T 1 2\ne 1 2 0.9\ne 2 3 abc\n")
    return path


# (exception, the Python call, the command line that refuses the same thing); "{bad}" is a malformed file.
SAME_REFUSALS = [
    (FileNotFoundError, lambda bad: tarnwick.estimate("/nonexistent/net.txt", samples=10),
     "--problem /nonexistent/net.txt --algorithm 1 --N 10"),
    (ValueError, lambda bad: tarnwick.estimate(bad, samples=10), "--problem {bad} --algorithm 1 --N 10"),
    (ValueError, lambda bad: tarnwick.read(bad), "--problem {bad} --convert-to tarnwick"),
    (ValueError, lambda bad: tarnwick.exact(GEANT, ["PT", "FI"], q=1e-3, p=0.5),
     "--problem %s --terminals PT,FI --q 1e-3 --p 0.5 --exact" % GEANT),
    (ValueError, lambda bad: tarnwick.exact(GEANT, ["PT", "XX"], q=1e-3),
     "--problem %s --terminals PT,XX --q 1e-3 --exact" % GEANT),
    (ValueError, lambda bad: tarnwick.exact(GEANT, q=1e-3), "--problem %s --q 1e-3 --exact" % GEANT),
    (ValueError, lambda bad: tarnwick.exact(GEANT, ["PT", "FI"]), "--problem %s --terminals PT,FI --exact" % GEANT),
    (ValueError, lambda bad: tarnwick.exact(GEANT, ["PT", "FI"], q=1.5),
     "--problem %s --terminals PT,FI --q 1.5 --exact" % GEANT),
    (ValueError, lambda bad: tarnwick.exact(DODECAHEDRON, input_format="xml"),
     "--problem %s --input-format xml --exact" % DODECAHEDRON),
    (ValueError, lambda bad: tarnwick.exact(DODECAHEDRON, p_attribute="p"),
     "--problem %s --p-attribute p --exact" % DODECAHEDRON),
    (ValueError, lambda bad: tarnwick.estimate(DODECAHEDRON, algorithm="split-turnip", budget=0, samples=10),
     "--problem %s --algorithm 2 --B 0 --N 10" % DODECAHEDRON),
    (ValueError, lambda bad: tarnwick.estimate(DODECAHEDRON, algorithm="generalized-splitting", budget=1, samples=10),
     "--problem %s --algorithm 3 --B 1 --rho 0.1 --N 10" % DODECAHEDRON),
    (ValueError, lambda bad: tarnwick.estimate(DODECAHEDRON, algorithm=3, rho=1.5, samples=10),
     "--problem %s --algorithm 3 --B 100 --rho 1.5 --N 10" % DODECAHEDRON),
    (ValueError, lambda bad: tarnwick.estimate(DODECAHEDRON, time_limit=math.nan),
     "--problem %s --algorithm 1 --timelim nan" % DODECAHEDRON),
    (ValueError, lambda bad: tarnwick.estimate(DODECAHEDRON, target_relerr=-0.5),
     "--problem %s --algorithm 1 --target-relerr -0.5" % DODECAHEDRON),
    (ValueError, lambda bad: tarnwick.estimate(DODECAHEDRON, samples=10, threads=-1),
     "--problem %s --algorithm 1 --N 10 --threads -1" % DODECAHEDRON),
    (ValueError, lambda bad: tarnwick.exact(DODECAHEDRON, exact_limit=0),
     "--problem %s --exact --exact-limit 0" % DODECAHEDRON),
    (MemoryError, lambda bad: tarnwick.exact(DODECAHEDRON, exact_limit=5),
     "--problem %s --exact --exact-limit 5" % DODECAHEDRON),
    (MemoryError, lambda bad: tarnwick.estimate(GEANT, ["PT", "FI"], q=1e-3, algorithm="split-turnip",
                                                budget=2_000_000_000, samples=1),
     "--problem %s --terminals PT,FI --q 1e-3 --algorithm 2 --B 2000000000 --N 1" % GEANT),
]


@pytest.mark.parametrize("exception,call,arguments", SAME_REFUSALS,
                         ids=[a.split(" ", 2)[2] for _, _, a in SAME_REFUSALS])
def test_refusals_carry_the_command_line_message_in_python_words(malformed, exception, call, arguments):
    status, out = run_cli(arguments.format(bad=malformed))
    assert status == 1
    with pytest.raises(exception) as raised:
        call(malformed)
    assert str(raised.value) == python_words(out.rstrip("\n").splitlines()[-1])
    assert "--" not in str(raised.value)


# The command line's options become the calls' keywords wherever a message names them.
WORDS = [
    ("Error in input options: --p-attribute and --q-attribute both given; expected at most one of them",
     "Error in input options: p_attribute and q_attribute both given; expected at most one of them"),
    ("Error in input options: --p 1.5 is above 1; expected a probability between 0 and 1",
     "Error in input options: p=1.5 is above 1; expected a probability between 0 and 1"),
    ("Error in input options: --q -1e-05 is below 0; expected", "Error in input options: q=-1e-05 is below 0; expected"),
    ("expected --terminals with node names, or --all-terminal", 'expected terminals with node names, or terminals="all"'),
    ("states (--exact-limit) for this network; estimate it with --algorithm 1 or --algorithm 2",
     'states (exact_limit) for this network; estimate it with algorithm="turnip" or algorithm="split-turnip"'),
    ("give q instead (--failure-probabilities)", "give q instead (failure_probabilities)"),
    ("--p 0.99999999999999999 lies within 1e-15 of 1", "p=0.99999999999999999 lies within 1e-15 of 1"),
    ("a name with -- in it, --unknown-option", "a name with -- in it, --unknown-option"),
]


@pytest.mark.parametrize("cli,python", WORDS)
def test_python_words(cli, python):
    assert python_words(cli) == python


# Probability options that contradict each other, for every form of network: refused, not one chosen.
def conflict_networks():
    g = nx.Graph()
    g.add_edge("u", "v", q=0.1, p=0.9)
    return [(g, ["u", "v"]), (FORMATS / "bridge.graphml", ["s", "t"]),
            ((np.array([[0, 1]]), np.array([0.1])), [0, 1])]


CONFLICTS = [
    (dict(p_attribute="p", q_attribute="q"), "p_attribute and q_attribute both given"),
    (dict(p=0.9, q=0.1), "p and q both given"),
    (dict(q_attribute="q", q=0.1), "q_attribute and q both given"),
    (dict(p_attribute="p", q=0.1), "p_attribute and q both given"),
]


@pytest.mark.parametrize("options,reason", CONFLICTS, ids=[r for _, r in CONFLICTS])
def test_contradictory_probability_options_are_refused(options, reason):
    for network, terminals in conflict_networks():
        for call in (tarnwick.exact, tarnwick.estimate):
            with pytest.raises(ValueError, match="Error in input options: %s; expected" % reason):
                call(network, terminals, **options)


def one_edge(**data):
    g = nx.Graph()
    g.add_edge("u", "v", **data)
    return g


# Refusals of Python's own input, which the command line cannot be given.
OWN_REFUSALS = [
    (ValueError, lambda: tarnwick.exact(one_edge(q=1.5), ["u", "v"]),
     'Error in network networkx graph: edge 1 ("u" - "v"): "q" 1.5 is above 1; '
     "expected a failure probability q with 0 <= q <= 1"),
    (ValueError, lambda: tarnwick.exact(one_edge(avail=-1), ["u", "v"], p_attribute="avail"),
     'Error in network networkx graph: edge 1 ("u" - "v"): "avail" -1 is below 0; '
     "expected a probability p with 0 <= p <= 1"),
    (ValueError, lambda: tarnwick.exact(one_edge(w=0.1), ["u", "v"]),
     'Error in network networkx graph: edge 1 ("u" - "v") has no value of "q"; '
     "expected a value for every edge, or one p or q for every edge"),
    (ValueError, lambda: tarnwick.exact(one_edge(q="abc"), ["u", "v"]),
     "Error in network networkx graph: edge 1 (\"u\" - \"v\"): \"q\" 'abc' is not a number; "
     "expected a failure probability q with 0 <= q <= 1"),
    (ValueError, lambda: tarnwick.exact(one_edge(q=0.1), ["u", "w"]),
     "Error in input options: terminal 'w' is not a node of the networkx graph; expected a node key of the graph"),
    (ValueError, lambda: tarnwick.exact(one_edge(q=0.1)),
     "Error in input options: no terminals given for networkx graph; expected terminal nodes, or every node a terminal"),
    (ValueError, lambda: tarnwick.exact(one_edge(q=0.1), ["u", "v"], q=0.1, q_attribute="q"),
     "Error in input options: q_attribute and q both given; expected either an edge attribute or one value for "
     "every edge"),
    (TypeError, lambda: tarnwick.exact(one_edge(q=0.1), ["u", "v"], q=True),
     "q must be a probability, a number in [0, 1], got the bool True"),
    (ValueError, lambda: tarnwick.estimate(DODECAHEDRON, algorithm=True), "Unknown algorithm"),
    (ValueError, lambda: tarnwick.exact(nx.Graph(name="empty"), "all", q=0.1),
     'Error in network networkx graph "empty": no edge; expected at least one edge'),
    (ValueError, lambda: tarnwick.exact((np.array([[0, 1], [1, -2]]), np.array([0.1, 0.1])), [0, 1]),
     "Error in network edge arrays: edge 2 endpoint -2 is not a node; expected a node index in 0..1"),
    (ValueError, lambda: tarnwick.exact((np.array([[0, 1]]), np.array([0.1])), [0, 5]),
     "Error in network edge arrays: terminal 5 is not a node; expected a node index in 0..1"),
    (ValueError, lambda: tarnwick.exact((np.array([0, 1]), np.array([0.1])), [0, 1]),
     "edges must be an (m, 2) array of node indices"),
    (ValueError, lambda: tarnwick.estimate(DODECAHEDRON, algorithm="crude"), "Unknown algorithm"),
    (ValueError, lambda: tarnwick.estimate(DODECAHEDRON, algorithm="generalized-splitting", sweeps=0),
     "Gibbs sweeps must be at least 1, got 0"),
    (ValueError, lambda: tarnwick.estimate(DODECAHEDRON, rho=0.1),
     "rho and sweeps shape the levels and moves of generalized splitting; they have no effect here"),
    (ValueError, lambda: tarnwick.estimate(DODECAHEDRON, seed=-1), "seed must be a whole number in 0..18446744073709551615, got -1"),
    (TypeError, lambda: tarnwick.estimate(DODECAHEDRON, samples=1.5), "samples must be a whole number, got 1.5"),
    (TypeError, lambda: tarnwick.estimate({"a": "b"}, ["a", "b"]),
     "graph must be a networkx graph, a path to a network file, or a pair of numpy arrays (edges, q); got dict"),
]


@pytest.mark.parametrize("exception,call,message", OWN_REFUSALS, ids=[m[:60] for _, _, m in OWN_REFUSALS])
def test_refusals_of_python_input(exception, call, message):
    with pytest.raises(exception) as raised:
        call()
    assert str(raised.value) == message


def test_interpreter_goes_on_after_a_refusal():
    with pytest.raises(ValueError):
        tarnwick.estimate(FORMATS / "bridge.txt", samples=10, threads=-1)
    assert tarnwick.exact(FORMATS / "bridge.txt").estimate == pytest.approx(0.02152)
