"""Results: the command line's numbers for the same seed, its record's fields in its order, estimates
within a few standard errors of the exact value, and numbers that do not depend on the threads."""

import json
import subprocess
import warnings

import networkx as nx
import pytest

import tarnwick
from conftest import EXAMPLES, FORMATS, ROOT, ZOO, binary, cli_records, run_cli, without_timings

DODECAHEDRON = EXAMPLES / "dodecahedron.txt"
GEANT = ZOO / "Geant2011.graphml"

# The same run through the command line and through Python; the r-th record of --rep is replication r.
SAME_RUNS = [
    ("--problem %s --algorithm 1 --N 20000 --seed 3 --threads 2 --rep 2" % DODECAHEDRON,
     lambda r: tarnwick.estimate(DODECAHEDRON, samples=20000, seed=3, threads=2, replication=r)),
    ("--problem %s --q 1e-3 --terminals PT,FI --algorithm 2 --B 50 --N 100 --seed 5" % GEANT,
     lambda r: tarnwick.estimate(GEANT, ["PT", "FI"], q=1e-3, algorithm="split-turnip", budget=50, samples=100,
                                 seed=5)),
    ("--problem %s --q 1e-3 --terminals PT,FI --algorithm 1 --N 3000 --seed 8 --no-reduce" % GEANT,
     lambda r: tarnwick.estimate(tarnwick.read(GEANT, ["PT", "FI"], q=1e-3), samples=3000, seed=8, reduce=False)),
    ("--problem %s --algorithm 1 --target-relerr 3 --seed 7" % (FORMATS / "bridge.txt"),
     lambda r: tarnwick.estimate(FORMATS / "bridge.txt", target_relerr=3, seed=7)),
    ("--problem %s --algorithm 2 --B 20 --target-relerr 2 --N 500 --seed 11" % DODECAHEDRON,
     lambda r: tarnwick.estimate(DODECAHEDRON, algorithm=2, budget=20, target_relerr=2, samples=500, seed=11)),
    # Generalized splitting: its levels and passage fractions, the same for any threads; its defaults are
    # the budget and rho that the command line's help recommends.
    ("--problem %s --q 1e-3 --algorithm 3 --B 60 --rho 0.2 --N 40 --seed 4 --threads 2 --rep 2" % DODECAHEDRON,
     lambda r: tarnwick.estimate(DODECAHEDRON, q=1e-3, algorithm="generalized-splitting", budget=60, rho=0.2,
                                 samples=40, seed=4, threads=2, replication=r)),
    ("--problem %s --terminals PT,FI --q 0.05 --algorithm 3 --B 100 --rho 0.1 --N 30 --seed 9" % GEANT,
     lambda r: tarnwick.estimate(GEANT, ["PT", "FI"], q=0.05, algorithm=3, samples=30, seed=9)),
    # Conditioned: both groups of fields, the condition's first.
    ("--problem %s --algorithm 3 --B 50 --rho 0.2 --N 20 --seed 2 --fail 3" % DODECAHEDRON,
     lambda r: tarnwick.estimate(DODECAHEDRON, algorithm=3, budget=50, rho=0.2, samples=20, seed=2, fail=3)),
    ("--problem %s --exact" % DODECAHEDRON, lambda r: tarnwick.exact(DODECAHEDRON)),
    ("--problem %s --p-attribute reliability --terminals A,F --exact --no-reduce" % (FORMATS / "dodecahedron.gml"),
     lambda r: tarnwick.exact(FORMATS / "dodecahedron.gml", "A,F", p_attribute="reliability", reduce=False)),
    # No samples: the estimate does not exist, null in JSON and None here.
    ("--problem %s --algorithm 1 --N 0 --seed 1" % DODECAHEDRON,
     lambda r: tarnwick.estimate(DODECAHEDRON, samples=0, seed=1)),
    # Terminals always joined: an exact 0 without sampling error.
    ("--problem %s --all-terminal --p 1 --algorithm 1 --N 100" % DODECAHEDRON,
     lambda r: tarnwick.estimate(DODECAHEDRON, "all", p=1, samples=100)),
]


@pytest.mark.parametrize("arguments,python", SAME_RUNS, ids=[a.split("--", 2)[2] for a, _ in SAME_RUNS])
def test_same_numbers_and_fields_as_the_command_line(arguments, python):
    for replication, record in enumerate(cli_records(arguments), start=1):
        result = python(replication)
        assert list(result.to_dict()) == list(record)
        assert without_timings(result.to_dict()) == without_timings(record)
        assert result.interval == (record["ci95_low"], record["ci95_high"])
        assert not result.interrupted


def test_result_fields_are_the_json_record():
    r = tarnwick.estimate(DODECAHEDRON, samples=2000, seed=1)
    assert tuple(r.to_dict()) == tarnwick.FIELDS
    assert [getattr(r, name) for name in tarnwick.FIELDS] == list(r.to_dict().values())
    json.dumps(r.to_dict())  # a dict that JSON takes as it is
    text = repr(r)
    assert text.startswith("Result(algorithm='turnip', estimate=") and "seed=1" in text
    with pytest.raises(AttributeError):
        r.estimate = 0.0


EXACT_CASES = [
    ("turnip", dict(samples=50000)),
    ("split-turnip", dict(samples=400, budget=50)),
    ("generalized-splitting", dict(samples=300, budget=100, rho=0.1)),
]


@pytest.mark.parametrize("algorithm,size", EXACT_CASES)
@pytest.mark.parametrize("q", [0.1, 1e-4])
def test_estimate_within_four_standard_errors_of_exact(algorithm, size, q):
    g = nx.dodecahedral_graph()
    exact = tarnwick.exact(g, [0, 10], q=q).estimate
    r = tarnwick.estimate(g, [0, 10], q=q, algorithm=algorithm, seed=12, **size)
    assert r.standard_error > 0
    assert abs(r.estimate - exact) <= 4 * r.standard_error
    assert r.ci95_low <= r.estimate <= r.ci95_high


# Generalized splitting on the networks where its moves differ: several terminals, every node a terminal,
# and parallel edges; the sampler's own rho and sweeps.
SPLITTING_CASES = [
    ("K-terminal grid", nx.grid_2d_graph(5, 5), [(0, 0), (0, 4), (4, 0), (4, 4)], 0.1, dict(rho=0.1)),
    ("all-terminal dodecahedron", nx.dodecahedral_graph(), "all", 0.02, dict(rho=0.2, sweeps=2)),
    ("multigraph", nx.MultiGraph([(0, 1), (0, 1), (1, 2), (0, 2), (2, 3), (1, 3), (1, 3)]), [0, 3], 0.05,
     dict(budget=40, rho=0.3)),
]


@pytest.mark.parametrize("name,graph,terminals,q,options", SPLITTING_CASES, ids=[c[0] for c in SPLITTING_CASES])
def test_generalized_splitting_within_four_standard_errors_of_exact(name, graph, terminals, q, options):
    exact = tarnwick.exact(graph, terminals, q=q).estimate
    r = tarnwick.estimate(graph, terminals, q=q, algorithm="generalized-splitting", samples=300, seed=3, **options)
    assert abs(r.estimate - exact) <= 4 * r.standard_error
    assert r.rarity == options["rho"] and r.budget == options.get("budget", 100)
    # The pilot's levels rise to 1, and the product of its passage fractions is its own estimate.
    assert r.levels == sorted(r.levels) and r.levels[-1] == 1.0
    assert len(r.passage_fractions) == len(r.levels) and 0 < r.pilot_cpu_seconds <= r.cpu_seconds
    assert r.ci95_low < r.estimate < r.ci95_high


def test_splitting_fields_only_in_generalized_splittings_results():
    gs = tarnwick.estimate(DODECAHEDRON, algorithm="generalized-splitting", samples=20, seed=1)
    assert tuple(gs.to_dict()) == tarnwick.FIELDS + tarnwick.SPLITTING_FIELDS
    assert tarnwick.SPLITTING_FIELDS == ("rarity", "levels", "passage_fractions", "pilot_cpu_seconds")
    json.dumps(gs.to_dict())
    turnip = tarnwick.estimate(DODECAHEDRON, samples=20, seed=1)
    assert tuple(turnip.to_dict()) == tarnwick.FIELDS and turnip.levels is None
    # A row table of both kinds: pandas fills the other rows' missing columns.
    assert [len(row) for row in tarnwick.rows([gs, turnip])] == [len(tarnwick.FIELDS) + 4, len(tarnwick.FIELDS)]


@pytest.mark.parametrize("algorithm", ["turnip", "split-turnip", "generalized-splitting"])
def test_threads_give_the_same_numbers(algorithm):
    runs = [tarnwick.estimate(DODECAHEDRON, algorithm=algorithm, samples=3000 if algorithm == "turnip" else 200,
                              budget=30, seed=21, threads=t) for t in (1, 2, 3, 0)]
    first = without_timings(runs[0].to_dict())
    for r in runs[1:]:
        d = without_timings(r.to_dict())
        assert d.pop("threads") > 0
        assert d == {k: v for k, v in first.items() if k != "threads"}
    assert runs[3].threads == tarnwick.available_threads()


def test_progress_reports_while_sampling():
    seen = []
    # Plain samples: the variate's set-up reports no progress, and the sampling's reports are tested.
    r = tarnwick.estimate(DODECAHEDRON, time_limit=1.0, seed=2, progress=seen.append, cut_variate=False)
    assert len(seen) >= 2, "a run of a CPU second reports progress about every quarter second"
    assert all(0 < p["samples"] <= r.samples and p["fraction_done"] is None for p in seen)
    assert [p["samples"] for p in seen] == sorted(p["samples"] for p in seen)


def test_progress_shows_the_pilot_before_the_estimates():
    seen = []
    r = tarnwick.estimate(nx.grid_2d_graph(30, 30), [(0, 0), (29, 29)], q=0.1, algorithm="generalized-splitting",
                          samples=4, seed=2, progress=seen.append)
    # The first report comes as the pilot starts; the pilot's reports come before any estimate's.
    pilot = [p["pilot_level"] for p in seen if p["pilot_level"] is not None]
    assert pilot and pilot[0] == 0 and pilot == sorted(pilot) and set(pilot) <= {0.0, *r.levels}
    assert all(p["samples"] == 0 and p["estimate"] is None for p in seen[:len(pilot)])
    assert all(p["pilot_level"] is None for p in seen[len(pilot):])


def test_an_exception_from_progress_stops_the_run():
    def fail(_):
        raise RuntimeError("enough")

    with pytest.raises(RuntimeError, match="enough"):
        tarnwick.estimate(DODECAHEDRON, target_relerr=1e-9, seed=2, progress=fail)


def test_a_failed_check_of_the_reliability_warns_as_the_command_line_does():
    """Near U = 1 the answer is R = 1 - U, and its own checks fail here (the dodecahedron at q = 0.99 has
    R = 5e-13, met by a handful of the 1000 samples): the command line says so first, then of U."""
    cli = subprocess.run([binary(), "--problem", str(DODECAHEDRON), "--q", "0.99", "--algorithm", "1", "--N", "1000",
                          "--seed", "1", "--no-progress"], capture_output=True, text=True, timeout=120)
    told = [line[len("Warning: "):] for line in cli.stderr.splitlines() if line.startswith("Warning: ")]
    assert told[0].startswith("the interval of the reliability may be too narrow: variance of the variance")
    with pytest.warns(tarnwick.ReliabilityWarning) as caught:
        r = tarnwick.estimate(DODECAHEDRON, q=0.99, samples=1000, seed=1)
    assert r.reliability < 1e-11
    assert list(r.warnings) == told
    assert [str(w.message) for w in caught] == told


def test_a_failed_check_warns_as_the_command_line_does():
    heavy = ROOT / "bench" / "honesty" / "heavy.txt"
    status, out = run_cli("--problem %s --no-reduce --algorithm 1 --N 2000 --seed 4 --output json" % heavy)
    assert status == 0
    with pytest.warns(tarnwick.ReliabilityWarning) as caught:
        r = tarnwick.estimate(heavy, reduce=False, samples=2000, seed=4)
    assert r.statistical_checks_passed is False
    assert [str(w.message) for w in caught] == list(r.warnings)
    assert len(r.warnings) == 1 and r.warnings[0].startswith("the interval may be too narrow: variance of the variance")
    assert caught[0].filename == __file__  # the caller's line, not the package's
    # Where the checks pass, and for an exact value, nothing is said.
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        passed = tarnwick.estimate(FORMATS / "bridge.txt", samples=2000, seed=4)
        assert passed.statistical_checks_passed is True and passed.warnings == ()
        assert tarnwick.exact(FORMATS / "bridge.txt").warnings == ()
