"""Builds the Python package tarnwick: the pure-Python files of python/tarnwick and the compiled module
_tarnwick, which the project's own CMake builds (the same target as a CMake build's python/ folder) for
the Python that runs this script.

    pip install --no-build-isolation .

works offline: the build needs setuptools, CMake, a C++17 compiler, pybind11 and the libraries of
scripts/setup.sh, all from Debian's packages.
"""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent
# The one version of the project, from its CMake project() line.
VERSION = re.search(r"project\(Tarnwick VERSION ([0-9.]+)", (ROOT / "CMakeLists.txt").read_text()).group(1)


class CMakeExtension(Extension):
    def __init__(self, name, target):
        super().__init__(name, sources=[])
        self.target = target


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        subprocess.check_call([
            "cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
            "-DPython3_EXECUTABLE=" + sys.executable, "-DTARNWICK_PYTHON=ON", "-DTARNWICK_BUILD_TESTS=OFF",
        ])
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(min(os.cpu_count() or 1, 2)))
        subprocess.check_call(["cmake", "--build", str(build), "--target", ext.target, "-j", jobs])
        built = next((build / "python" / "tarnwick").glob(ext.target + "*.so"))
        destination = pathlib.Path(self.get_ext_fullpath(ext.name))
        destination.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, destination)


setup(
    name="tarnwick",
    version=VERSION,
    description="Network unreliability: Lomonosov's Turnip and Split-Turnip estimators, exact frontier evaluation",
    packages=["tarnwick"],
    package_data={"tarnwick": ["py.typed"]},
    package_dir={"": "python"},
    ext_modules=[CMakeExtension("tarnwick._tarnwick", "_tarnwick")],
    cmdclass={"build_ext": CMakeBuild},
    python_requires=">=3.9",
    install_requires=["networkx", "numpy"],
    zip_safe=False,
)
