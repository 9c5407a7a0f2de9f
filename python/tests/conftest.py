"""Paths shared by the tests, and the built command line for the comparisons with it."""

import json
import os
import pathlib
import shlex
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
FORMATS = ROOT / "tests" / "data" / "formats"
ZOO = ROOT / "tests" / "data" / "topology-zoo"
EXAMPLES = ROOT / "examples"

# Fields that measure the run's time, not its numbers.
TIMINGS = ("cpu_seconds", "elapsed_seconds", "work_normalised_relative_variance", "pilot_cpu_seconds")


def binary():
    path = os.environ.get("TARNWICK_BINARY") or str(ROOT / "build" / "tarnwick")
    if not os.access(path, os.X_OK):
        pytest.skip("the built command line is needed (TARNWICK_BINARY)")
    return path


def run_cli(arguments):
    """(status, standard output) of the built command line."""
    done = subprocess.run([binary()] + shlex.split(arguments), capture_output=True, text=True, timeout=120)
    return done.returncode, done.stdout


def cli_records(arguments):
    status, out = run_cli(arguments + " --output json")
    assert status == 0, out
    return [json.loads(line) for line in out.splitlines()]


def without_timings(record):
    return {k: v for k, v in record.items() if k not in TIMINGS}
