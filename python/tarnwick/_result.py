"""The Result of an estimate or an exact computation."""

# The fields of the command line's JSON record (``tarnwick --output json``), in its order: the attributes
# of a Result and the keys of Result.to_dict().
FIELDS = (
    "algorithm",
    "replication",
    "seed",
    "estimate",
    "standard_error",
    "relative_error_percent",
    "ci95_low",
    "ci95_high",
    "samples",
    "budget",
    "threads",
    "processes",
    "time_limit",
    "cpu_seconds",
    "elapsed_seconds",
    "work_normalised_relative_variance",
    "nodes_read",
    "edges_read",
    "terminals_read",
    "nodes_prepared",
    "edges_prepared",
    "terminals_prepared",
    "exact",
    "frontier_width",
    "target_relative_error_percent",
    "target_met",
    "variance_of_variance",
    "pareto_slope",
    "relative_error_decay_slope",
    "unsampled_ratio",
    "statistical_checks_passed",
    "cut_variate",
    "cut_family_size",
    "cut_union_probability",
    "cut_sampled_share",
)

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

    Besides them: ``interval``, the 95 % confidence interval ``(ci95_low, ci95_high)`` (clipped to [0, 1]),
    and ``interrupted``, True when Ctrl-C stopped the run and the result holds what was sampled until then
    (``on_interrupt="return"``).
    """

    __slots__ = FIELDS + ("interrupted",)

    def __init__(self, record):
        record = dict(record)
        interrupted = record.pop("interrupted", False)
        if tuple(record) != FIELDS:
            raise ValueError("a Result needs exactly the fields %s, in that order" % (FIELDS,))
        for name in FIELDS:
            object.__setattr__(self, name, record[name])
        object.__setattr__(self, "interrupted", bool(interrupted))

    def __setattr__(self, name, value):
        raise AttributeError("a Result is read-only")

    @property
    def interval(self):
        """The 95 % confidence interval (ci95_low, ci95_high): estimate +- 1.96 standard errors, clipped to [0, 1]."""
        return (self.ci95_low, self.ci95_high)

    def to_dict(self):
        """The fields as a dict, keys and order as in the command line's JSON record (None for null)."""
        return {name: getattr(self, name) for name in FIELDS}

    def __eq__(self, other):
        if not isinstance(other, Result):
            return NotImplemented
        return self.to_dict() == other.to_dict() and self.interrupted == other.interrupted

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
