#pragma once
// Refusing a run that cannot fit before anything is allocated: a Split-Turnip population is B whole
// trajectories per thread, so a budget typed one digit too long asks for terabytes, which the system
// would grant lazily and then end the process for.

#include "tarnwick/NetworkPreparation.h"

#include <optional>
#include <string>

namespace tarnwick {

// The bytes a population of `budget` trajectories needs on one thread: every trajectory holds its edge
// records, the table of their levels, its merge process's per-edge flags and edge-end links and its
// per-node arrays.
double splitTurnipPopulationBytes(const PreparedNetwork& network, int budget);

// The same for generalized splitting: the birth times of B trajectories, and the network and union-find
// the population shares.
double generalizedSplittingPopulationBytes(const PreparedNetwork& network, int budget);

// The machine's physical memory; infinity when the system does not say.
double physicalMemoryBytes();

// "Not enough memory for B = <budget> trajectories of <m> edges on <threads> thread(s) (about <x> GB;
// this machine has <y> GB)" when the populations of all threads exceed the physical memory; nothing
// when they fit.
std::optional<std::string> splitTurnipMemoryRefusal(const PreparedNetwork& network, int budget, int threads);
// The same message for a generalized-splitting population.
std::optional<std::string> generalizedSplittingMemoryRefusal(const PreparedNetwork& network, int budget, int threads);

}  // namespace tarnwick
