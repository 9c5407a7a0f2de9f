"""The Result of an estimate or an exact computation, and rows of results for a table."""

from typing import Any, Dict, Iterable, List, Optional, Tuple

from . import _tarnwick

# The fields of the command line's JSON record (``tarnwick --output json``), in its order, from the
# library's one list of them: the attributes of a Result and the keys of Result.to_dict().
FIELDS: Tuple[str, ...] = tuple(_tarnwick.RESULT_FIELDS)
# The fields a conditioned run's record adds after them (fail=, work=; --fail, --work): the numbers of the
# edges held down or up. None in a Result of a run that was not conditioned, and then not in to_dict().
CONDITION_FIELDS: Tuple[str, ...] = ("failed_edges", "working_edges")

# The fields a short repr shows, where they have a value.
_SHOWN = ("algorithm", "estimate", "relative_error_percent", "samples", "budget", "seed", "threads",
          "cpu_seconds", "exact", "frontier_width", "target_met")


class Result:
    """One estimate (or exact value) of a network's unreliability.

    The attributes are the fields of the command line's JSON record, under the same names and in the same
    order (see ``FIELDS``): ``estimate``, ``standard_error``, ``relative_error_percent``, ``ci95_low``,
    ``ci95_high``, ``samples``, ``cpu_seconds``, ... A value that does not exist is None where the JSON
    record has null: no seed, no budget for the Turnip, the relative error of an estimate of 0, anything
    computed from no samples.

    Besides them: ``interval``, the 95 % confidence interval ``(ci95_low, ci95_high)`` (clipped to [0, 1]);
    ``interrupted``, True when Ctrl-C stopped the run and the result holds what was sampled until then
    (``on_interrupt="return"``); and ``warnings``, the warnings of the run (the network's and, when the
    tally's checks failed, why the interval may be too narrow), which the call also gave to Python's
    ``warnings`` module.

    A Result is a value: it compares by its fields, pickles (a process pool can return it) and copies.
    """

    __slots__ = FIELDS + CONDITION_FIELDS + ("interrupted", "warnings")

    def __init__(self, record: Dict[str, Any]) -> None:
        record = dict(record)
        interrupted = record.pop("interrupted", False)
        warnings = tuple(record.pop("warnings", ()))
        if tuple(record) not in (FIELDS, FIELDS + CONDITION_FIELDS):
            raise ValueError("a Result needs exactly the fields %s, in that order, and after them %s or none" %
                             (FIELDS, CONDITION_FIELDS))
        for name in FIELDS + CONDITION_FIELDS:
            object.__setattr__(self, name, record.get(name))
        object.__setattr__(self, "interrupted", bool(interrupted))
        object.__setattr__(self, "warnings", warnings)

    def __setattr__(self, name: str, value: Any) -> None:
        raise AttributeError("a Result is read-only")

    # Pickling and copying rebuild a Result from its record, since the read-only __setattr__ refuses the
    # default way of setting the slots one by one.
    def __reduce__(self):
        record = self.to_dict()
        record["interrupted"] = self.interrupted
        record["warnings"] = self.warnings
        return (Result, (record,))

    @property
    def interval(self) -> Tuple[Optional[float], Optional[float]]:
        """The 95 % confidence interval (ci95_low, ci95_high): estimate +- 1.96 standard errors, clipped to [0, 1]."""
        return (self.ci95_low, self.ci95_high)

    def to_dict(self) -> Dict[str, Any]:
        """The fields as a dict, keys and order as in the command line's JSON record (None for null)."""
        conditioned = any(getattr(self, name) is not None for name in CONDITION_FIELDS)
        return {name: getattr(self, name) for name in FIELDS + (CONDITION_FIELDS if conditioned else ())}

    def rows(self) -> List[Dict[str, Any]]:
        """The result as rows of a table: one dict, ``to_dict()``."""
        return [self.to_dict()]

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, Result):
            return NotImplemented
        return (self.to_dict() == other.to_dict() and self.interrupted == other.interrupted and
                self.warnings == other.warnings)

    __hash__ = None

    def __repr__(self):
        shown = []
        for name in _SHOWN:
            value = getattr(self, name)
            if value is None or (name == "exact" and not value):
                continue
            if name == "estimate":
                shown.append("estimate=%.6g" % value)
                shown.append("interval=(%.4g, %.4g)" % self.interval
                             if self.ci95_low is not None else "interval=None")
            elif name in ("relative_error_percent", "cpu_seconds"):
                shown.append("%s=%.3g" % (name, value))
            else:
                shown.append("%s=%r" % (name, value))
        if self.interrupted:
            shown.append("interrupted=True")
        return "Result(%s)" % ", ".join(shown)


def rows(results: Iterable[Any]) -> List[Dict[str, Any]]:
    """The rows of any number of results, in their order: what ``pandas.DataFrame(rows(results))`` takes,
    a column per field. Each result gives its ``rows()``: one for a Result, one per point for a curve."""
    table: List[Dict[str, Any]] = []
    for result in ([results] if hasattr(results, "rows") else results):
        table.extend(result.rows())
    return table
