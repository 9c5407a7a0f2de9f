"""The results of a curve, the reliability polynomial and the edges' importance: values that pickle, copy
and turn into the rows of a table, one row per q, per count or per edge, with the fields of the command
line's records (--q-range, --polynomial, --importance with --output json) in their order."""

import math
from typing import Any, Dict, List, Optional, Sequence, Tuple, Union

import numpy as np

from . import _tarnwick

# The fields of the command line's records, in their order, from the library's one list of them: of one
# point of a curve (--q-range), one count of the polynomial (--polynomial), one edge's importance
# (--importance), one dominant cut (--dominant-cuts; a conditioned run's rows add failed_edges and
# working_edges).
CURVE_FIELDS: Tuple[str, ...] = tuple(_tarnwick.CURVE_FIELDS)
POLYNOMIAL_FIELDS: Tuple[str, ...] = tuple(_tarnwick.POLYNOMIAL_FIELDS)
IMPORTANCE_FIELDS: Tuple[str, ...] = tuple(_tarnwick.IMPORTANCE_FIELDS)
DOMINANT_CUT_FIELDS: Tuple[str, ...] = tuple(_tarnwick.DOMINANT_CUT_FIELDS)


class _Record:
    """A read-only result kept as the record the compiled module returned; it pickles and copies as
    that record, and compares by it."""

    __slots__ = ("_record",)

    def __init__(self, record: Dict[str, Any]) -> None:
        record = dict(record)
        record["warnings"] = tuple(record.get("warnings", ()))
        object.__setattr__(self, "_record", record)

    def __getattr__(self, name: str) -> Any:
        try:
            return self._record[name]
        except KeyError:
            raise AttributeError("%s has no attribute %r" % (type(self).__name__, name)) from None

    def __setattr__(self, name: str, value: Any) -> None:
        raise AttributeError("a %s is read-only" % type(self).__name__)

    def __reduce__(self):
        return (type(self), (self._record,))

    def __eq__(self, other: object) -> bool:
        if type(other) is not type(self):
            return NotImplemented
        return self._record == other._record  # type: ignore[attr-defined]

    __hash__ = None  # type: ignore[assignment]

    def to_dict(self) -> Dict[str, Any]:
        """Everything the result holds, as plain Python values (json.dumps takes it)."""
        return {k: (list(v) if isinstance(v, tuple) else v) for k, v in self._record.items()}


class _Rows(_Record):
    """A result whose record is a list of rows, as the command line's record of the same question (a
    row per q, per listed edge, per cut: see the class)."""

    __slots__ = ()

    def __len__(self) -> int:
        return len(self._record["rows"])

    def rows(self) -> List[Dict[str, Any]]:
        """One dict per row, with the fields of the command line's record of the same question."""
        return [dict(row) for row in self._record["rows"]]


def _column(rows: Sequence[Dict[str, Any]], name: str) -> np.ndarray:
    return np.array([math.nan if row[name] is None else row[name] for row in rows], dtype=np.float64)


class Curve(_Rows):
    """U(q) at every q asked, exact or estimated from one set of Turnip birth orders.

    Arrays, one value per q in the order given: ``q``, ``estimate``, ``standard_error``,
    ``relative_error_percent``, ``ci95_low``, ``ci95_high`` (NaN where a value does not exist, as for
    an estimate of 0). Besides them: ``algorithm`` ("exact" or "turnip"), ``exact``, ``seed``,
    ``replication``, ``samples`` (the birth orders drawn), ``threads``, ``reference_q`` (the q at which
    the edges fail as the network gives them), ``frontier_width`` (exact), ``cpu_seconds``,
    ``elapsed_seconds``, ``interrupted``, ``warnings`` and ``statistical_checks_passed`` (one per q,
    None when exact). ``rows()`` gives one dict per q with the command line's fields.
    """

    __slots__ = ()

    @property
    def q(self) -> np.ndarray:
        return _column(self._record["rows"], "q")

    @property
    def estimate(self) -> np.ndarray:
        return _column(self._record["rows"], "estimate")

    @property
    def standard_error(self) -> np.ndarray:
        return _column(self._record["rows"], "standard_error")

    @property
    def relative_error_percent(self) -> np.ndarray:
        return _column(self._record["rows"], "relative_error_percent")

    @property
    def ci95_low(self) -> np.ndarray:
        return _column(self._record["rows"], "ci95_low")

    @property
    def ci95_high(self) -> np.ndarray:
        return _column(self._record["rows"], "ci95_high")

    @property
    def statistical_checks_passed(self) -> List[Optional[bool]]:
        return list(self._record["statistical_checks_passed"])

    def __repr__(self) -> str:
        return "Curve(algorithm=%r, points=%d, samples=%r, seed=%r, cpu_seconds=%.3g%s)" % (
            self.algorithm, len(self), self.samples, self.seed, self.cpu_seconds,
            ", interrupted=True" if self.interrupted else "")


class Polynomial(_Record):
    """The reliability polynomial U(q) = sum over i of N_i q^i (1 - q)^(m - i) of a network whose edges
    all fail with one probability q.

    ``failure_sets``: N_0 .. N_m as Python ints, exactly (N_i is the number of sets of i of the m edges
    whose failure alone leaves the terminals apart); ``edges``: m; ``frontier_width``,
    ``cpu_seconds``, ``elapsed_seconds``. Calling it with q (a number or an array) evaluates U(q).
    """

    __slots__ = ()

    @property
    def failure_sets(self) -> List[int]:
        return [row["failure_sets"] for row in self._record["rows"]]

    @property
    def edges(self) -> int:
        return len(self._record["rows"]) - 1

    def __call__(self, q: Union[float, Sequence[float], np.ndarray]) -> Union[float, np.ndarray]:
        """U(q), from the counts: every term is positive and formed from its logarithm, so the value has a
        relative error of a few roundings whatever q in [0, 1] and however large the counts."""
        if np.ndim(q) > 0:
            return np.array([self(float(x)) for x in np.asarray(q, dtype=np.float64).ravel()]).reshape(np.shape(q))
        q = float(q)
        if not 0.0 <= q <= 1.0:
            raise ValueError("q must lie in [0, 1], got %r" % q)
        counts, m = self.failure_sets, self.edges
        if q == 0.0 or q == 1.0:
            return float(counts[0 if q == 0.0 else m])
        logs = [math.log(n) + i * math.log(q) + (m - i) * math.log1p(-q) for i, n in enumerate(counts) if n > 0]
        if not logs:
            return 0.0
        top = max(logs)
        return math.exp(top) * math.fsum(math.exp(x - top) for x in logs)

    unreliability = __call__

    def rows(self) -> List[Dict[str, Any]]:
        """One dict per i = 0..m with the fields of the command line's --polynomial record (the count as
        a Python int, not as text)."""
        return [dict(row) for row in self._record["rows"]]

    def __repr__(self) -> str:
        return "Polynomial(edges=%d, failure_sets=[%s])" % (
            self.edges, ", ".join(str(n) for n in self.failure_sets[:6]) +
            (", ..." if self.edges >= 6 else ""))


class Importance(_Rows):
    """The importance of the network's edges, those of largest Birnbaum importance first.

    ``edges``: one dict per listed edge with ``rank``, ``edge`` ("u-v" by the nodes' names),
    ``edge_index`` (its position among the network's edges, from 1), ``from``, ``from_name``, ``to``, ``to_name`` (its endpoints), ``file_id`` (the file's own edge id or None), ``q``, ``birnbaum_importance``
    (dU/dq_e = U(e failed) - U(e working)), ``criticality_share`` (q_e I_e / U) and their standard
    errors (0 when exact). Besides: ``unreliability`` and ``unreliability_standard_error``,
    ``algorithm``, ``exact``, ``seed``, ``samples``, ``threads``, ``frontier_width``,
    ``statistical_checks_passed`` (of the screening run), ``cpu_seconds``, ``interrupted``, ``warnings``.
    ``rows()`` gives the command line's --importance records.
    """

    __slots__ = ()

    @property
    def edges(self) -> List[Dict[str, Any]]:
        return self.rows()

    def __repr__(self) -> str:
        return "Importance(algorithm=%r, unreliability=%.6g, edges=%d%s)" % (
            self.algorithm, self.unreliability if self.unreliability is not None else math.nan, len(self),
            ", interrupted=True" if self.interrupted else "")


class DominantCuts(_Rows):
    """The most likely minimal cuts that separate the terminals, the likeliest first.

    ``cuts`` (and ``rows()``): one dict per cut with the fields of the command line's --dominant-cuts
    record: ``rank``, ``probability`` (prod q_e: every edge of the cut fails), ``share_of_unreliability``
    and ``cumulative_share`` (None where U is not known), ``size``, ``edges`` (their numbers from 1),
    ``from``, ``from_names``, ``to``, ``to_names`` (the endpoints, ids from 1 and names), ``file_ids``
    (the file's own edge ids, None where the file has none), ``unreliability`` and ``cpu_seconds``.
    Besides: ``unreliability`` (exact, or None beyond exact_limit), ``probability_sum`` (the sum of the
    cuts' probabilities), ``cpu_seconds``, ``warnings``.
    """

    __slots__ = ()

    @property
    def cuts(self) -> List[Dict[str, Any]]:
        return self.rows()

    def __repr__(self) -> str:
        return "DominantCuts(cuts=%d, probability_sum=%.6g, unreliability=%s)" % (
            len(self), self.probability_sum,
            "None" if self.unreliability is None else "%.6g" % self.unreliability)
