/*
 * The constructor sizes the union-find, and reset copies the network's starting terminal counts,
 * lists and rate totals into the process's own storage.
 */
#include "merge/MergeProcess.h"

#include <utility>

namespace tarnwick {

MergeProcess::MergeProcess(std::shared_ptr<const MergeNetwork> network) : net(std::move(network)) {
    sets.init(net->nodes + 2);
    reset();
}

void MergeProcess::reset() {
    const MergeNetwork& g = *net;
    sets.reset();
    terminalCount = g.initialTerminalCount;
    internal.assign(g.first.size(), 0);
    if (g.mergeKernel == MergeKernel::IncidenceLists) {
        // Only the incidence-list kernel reads these lists, so the full-scan kernel skips the
        // copy.
        next = g.initialNext;
        head = g.initialHead;
        tail = g.initialTail;
        length = g.initialLength;
    }
    fixedCurrent = g.fixedTotal;
    runningCurrent = g.sum;
    started = false;
}

}  // namespace tarnwick
