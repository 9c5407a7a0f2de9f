"""Conditioning on links down or up (fail=, work=) and the dominant cuts, against values computed here by
enumerating every state of the edges, and against the command line's records for the same options."""

import itertools
import json
import pickle

import networkx as nx
import pytest

import tarnwick
from conftest import EXAMPLES, ZOO, TIMINGS, run_cli

GEANT = ZOO / "Geant2011.graphml"

# The bridge s-a, s-b, a-b, a-t, b-t with its own q on each edge; its edges are numbered 1..5 in this order.
BRIDGE_EDGES = [("s", "a"), ("s", "b"), ("a", "b"), ("a", "t"), ("b", "t")]
BRIDGE_Q = [0.1, 0.02, 0.2, 0.05, 0.3]


def bridge():
    g = nx.MultiGraph()
    for key, ((u, v), q) in enumerate(zip(BRIDGE_EDGES, BRIDGE_Q)):
        g.add_edge(u, v, key, q=q)
    return g


def enumerated(edges, qs, terminals):
    """U by summing the probability of every state of the edges in which the terminals are apart."""
    total = 0.0
    for works in itertools.product((False, True), repeat=len(edges)):
        probability = 1.0
        g = nx.Graph()
        g.add_nodes_from(terminals)
        for (u, v), q, up in zip(edges, qs, works):
            probability *= (1.0 - q) if up else q
            if up:
                g.add_edge(u, v)
        if not all(nx.has_path(g, terminals[0], t) for t in terminals[1:]):
            total += probability
    return total


def held(fail=(), work=()):
    """The bridge's U given that the edges numbered fail are down and those numbered work are up."""
    qs = [1.0 if e + 1 in fail else 0.0 if e + 1 in work else q for e, q in enumerate(BRIDGE_Q)]
    return enumerated(BRIDGE_EDGES, qs, ["s", "t"])


CONDITIONS = [({"fail": 3}, (3,), ()), ({"work": [3]}, (), (3,)), ({"fail": [1, 5], "work": 4}, (1, 5), (4,)),
              ({"fail": (2,), "work": [1, 3]}, (2,), (1, 3))]


@pytest.mark.parametrize("keywords,fail,work", CONDITIONS, ids=[str(c[0]) for c in CONDITIONS])
def test_every_call_answers_for_the_edges_held_down_or_up(keywords, fail, work):
    truth = held(fail, work)
    exact = tarnwick.exact(bridge(), ["s", "t"], **keywords)
    assert exact.estimate == pytest.approx(truth, rel=1e-12)
    assert exact.failed_edges == (" ".join(map(str, fail)) or None)
    assert exact.working_edges == (" ".join(map(str, work)) or None)
    assert list(exact.to_dict())[-2:] == ["failed_edges", "working_edges"]
    assert pickle.loads(pickle.dumps(exact)) == exact

    sampled = tarnwick.estimate(bridge(), ["s", "t"], samples=20000, seed=3, **keywords)
    if sampled.standard_error == 0.0:
        assert sampled.estimate == pytest.approx(truth, rel=1e-12)
    else:
        assert abs(sampled.estimate - truth) <= 4 * sampled.standard_error, (sampled.estimate, truth)
    assert sampled.failed_edges == exact.failed_edges

    # A curve's point at its reference q (the largest q_e of the edges not held) is the network itself.
    reference = max(q for e, q in enumerate(BRIDGE_Q) if e + 1 not in fail + work)
    curve = tarnwick.curve(bridge(), ["s", "t"], q=[reference], exact=True, **keywords)
    assert curve.estimate[0] == pytest.approx(truth, rel=1e-12)
    assert curve.rows()[0]["failed_edges"] == exact.failed_edges

    importance = tarnwick.importance(bridge(), ["s", "t"], exact=True, **keywords)
    assert importance.unreliability == pytest.approx(truth, rel=1e-12)


def test_no_conditioning_leaves_the_record_as_it_was():
    plain = tarnwick.exact(bridge(), ["s", "t"])
    untimed = lambda r: {k: v for k, v in r.to_dict().items() if k not in TIMINGS}  # noqa: E731
    assert untimed(plain) == untimed(tarnwick.exact(bridge(), ["s", "t"], fail=[], work=None))
    assert plain.failed_edges is None and list(plain.to_dict()) == list(tarnwick.FIELDS)
    assert plain.estimate == pytest.approx(enumerated(BRIDGE_EDGES, BRIDGE_Q, ["s", "t"]), rel=1e-12)


def cli_json(arguments):
    status, out = run_cli(arguments + " --output json")
    assert status == 0, out
    return [{k: v for k, v in json.loads(line).items() if k not in TIMINGS} for line in out.splitlines()]


def test_file_edge_ids_and_numbers_give_the_command_lines_records():
    for fail, option in (("e60", "--fail e60"), ([1, "e5"], "--fail 1,e5")):
        r = tarnwick.exact(GEANT, ["PT", "FI"], q=1e-3, fail=fail, work=["e4"])
        expected = cli_json("--problem %s --terminals PT,FI --q 1e-3 --exact %s --work e4" % (GEANT, option))
        got = {k: v for k, v in r.to_dict().items() if k not in TIMINGS}
        assert [got] == expected
    sampled = tarnwick.estimate(GEANT, ["PT", "FI"], q=1e-2, samples=2000, seed=5, fail="e60")
    expected = cli_json("--problem %s --terminals PT,FI --q 1e-2 --algorithm 1 --N 2000 --seed 5 --fail e60" % GEANT)
    assert [{k: v for k, v in sampled.to_dict().items() if k not in TIMINGS}] == expected


@pytest.mark.parametrize("keywords,exception,message", [
    ({"fail": 6}, ValueError, 'Error in input options: fail "6" names no edge "6"; expected edge numbers 1..5'),
    ({"fail": "x"}, ValueError, 'fail "x" names no edge "x"'),
    ({"fail": 2, "work": [1, 2]}, ValueError, "edge 2 is in both fail and work"),
    ({"work": [True]}, TypeError, "work must be edge numbers (from 1) or the file's edge ids, got True"),
    ({"fail": 2.0}, TypeError, "fail must be edge numbers"),
])
def test_edges_that_name_no_edge_are_refused(keywords, exception, message):
    for call in (tarnwick.exact, tarnwick.dominant_cuts):
        with pytest.raises(exception) as error:
            call(bridge(), ["s", "t"], **keywords)
        assert message in str(error.value)


def test_dominant_cuts_of_the_bridge_are_its_four_minimal_cuts():
    cuts = tarnwick.dominant_cuts(bridge(), ["s", "t"])
    q = dict(zip(range(1, 6), BRIDGE_Q))
    # The minimal s-t cuts of the bridge and their probabilities, the likeliest first.
    expected = sorted([((1, 2), q[1] * q[2]), ((4, 5), q[4] * q[5]), ((1, 3, 5), q[1] * q[3] * q[5]),
                       ((2, 3, 4), q[2] * q[3] * q[4])], key=lambda c: -c[1])
    assert [tuple(c["edges"]) for c in cuts.cuts] == [edges for edges, _ in expected]
    truth = enumerated(BRIDGE_EDGES, BRIDGE_Q, ["s", "t"])
    assert cuts.unreliability == pytest.approx(truth, rel=1e-12)
    for row, (_, probability) in zip(cuts.rows(), expected):
        assert row["probability"] == pytest.approx(probability, rel=1e-14)
        assert row["share_of_unreliability"] == pytest.approx(probability / truth, rel=1e-12)
        assert [BRIDGE_EDGES[e - 1] for e in row["edges"]] == list(zip(row["from_names"], row["to_names"]))
        assert row["file_ids"] is None
    assert cuts.probability_sum == pytest.approx(sum(p for _, p in expected), rel=1e-14)
    # U is at most the sum of the probabilities of all minimal cuts.
    assert truth <= cuts.probability_sum
    first = tarnwick.dominant_cuts(bridge(), ["s", "t"], k=2)
    assert len(first) == 2 and [c["edges"] for c in first.cuts] == [c["edges"] for c in cuts.cuts[:2]]
    with pytest.raises(ValueError, match=r"The number of cuts \(k\) must be a positive integer, got 0"):
        tarnwick.dominant_cuts(bridge(), ["s", "t"], k=0)


def test_dominant_cuts_give_the_command_lines_records():
    for extra, keywords in (("", {}), (" --fail e4", {"fail": "e4"})):
        cuts = tarnwick.dominant_cuts(GEANT, ["PT", "FI"], q=1e-3, k=5, **keywords)
        expected = cli_json("--problem %s --terminals PT,FI --q 1e-3 --dominant-cuts 5%s" % (GEANT, extra))
        assert [{k: v for k, v in row.items() if k not in TIMINGS} for row in cuts.rows()] == expected
        assert list(cuts.rows()[0])[:len(tarnwick.DOMINANT_CUT_FIELDS)] == list(tarnwick.DOMINANT_CUT_FIELDS)
    held_down = tarnwick.dominant_cuts(GEANT, ["PT", "FI"], q=1e-3, k=1, fail="e4").rows()[0]
    assert held_down["failed_edges"] == "8" and held_down["working_edges"] is None
