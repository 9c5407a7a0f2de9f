/*
 * Returns the reference kernels under TARNWICK_REFERENCE_KERNELS, otherwise a default-constructed
 * Kernels.
 */
#include "tarnwick/Kernels.h"

namespace tarnwick {

Kernels defaultKernels() {
#ifdef TARNWICK_REFERENCE_KERNELS
    return referenceKernels();
#else
    return Kernels{};
#endif
}

}  // namespace tarnwick
