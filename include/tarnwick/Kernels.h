#pragma once
// The two implementations of each numerical kernel. The fast ones serve every run; the reference ones
// are the plain textbook forms that the tests and the benchmarks measure the fast ones against. The
// choice is made at run time; a build configured with -DTARNWICK_REFERENCE_KERNELS=ON only changes the
// default, so that two builds can be compared side by side.

namespace tarnwick {

// How a merge process finds the edges that a merge makes internal.
enum class MergeKernel {
    IncidenceLists,  // scan the crossing-edge list of the smaller of the two merging components
    FullScan         // test every edge that still crosses, after every merge
};

// How the hypoexponential tail is computed.
enum class TailKernel {
    Fast,              // exits, error-bounded closed forms, positive series
    MatrixExponential  // row 0 of the dense matrix exponential of the generator
};

struct Kernels {
    MergeKernel merge = MergeKernel::IncidenceLists;
    TailKernel tail = TailKernel::Fast;
};

// The kernels a run uses unless told otherwise.
Kernels defaultKernels();
// Both reference kernels.
inline Kernels referenceKernels() { return {MergeKernel::FullScan, TailKernel::MatrixExponential}; }

}  // namespace tarnwick
