#include "merge/Kernels.h"

Kernels defaultKernels() {
#ifdef TARNWICK_REFERENCE_KERNELS
    return referenceKernels();
#else
    return Kernels{};
#endif
}
