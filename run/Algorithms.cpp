// The table of the estimators: what each is called and counts, how it is blocked, and how its sampler
// is built. A new estimator adds its enumerator (tarnwick/Algorithm.h), a row here and its sampler.

#include "run/AlgorithmRun.h"
#include "splitturnip/SplitTurnip.h"
#include "tarnwick/Algorithm.h"
#include "turnip/Turnip.h"

#include <stdexcept>

namespace tarnwick {

namespace {

RunOutcome runTurnip(const PreparedNetwork& network, const EstimateSettings& settings, const RunSettings& run,
                     std::optional<CutVariateSummary>& variate) {
    const Turnip::Sampler sampler(network, settings.kernels, settings.cutVariate);
    if (const CutVariate* v = sampler.cutVariate()) {
        variate = CutVariateSummary();
        variate->familySize = v->size();
        variate->unionProbability = v->unionProbability();
    }
    return runSamples(sampler, run);
}

RunOutcome runSplitTurnip(const PreparedNetwork& network, const EstimateSettings& settings, const RunSettings& run,
                          std::optional<CutVariateSummary>&) {
    return runSamples(SplitTurnip::Sampler(network, settings.budget, settings.kernels, settings.stop), run);
}

struct AlgorithmRow {
    AlgorithmInfo info;
    RunOutcome (*run)(const PreparedNetwork&, const EstimateSettings&, const RunSettings&,
                      std::optional<CutVariateSummary>&);
};

const std::vector<AlgorithmRow>& rows() {
    static const std::vector<AlgorithmRow> table = {
        {{Algorithm::Turnip, 1, "Lomonosov's Turnip", "turnip", "samples", false, Turnip::kMaxBlock, 1000, 1000},
         runTurnip},
        {{Algorithm::SplitTurnip, 2, "Split-Turnip", "split-turnip", "estimates", true, SplitTurnip::kMaxBlock, 20, 200},
         runSplitTurnip},
    };
    return table;
}

const AlgorithmRow& rowOf(Algorithm algorithm) {
    for (const AlgorithmRow& row : rows()) {
        if (row.info.algorithm == algorithm) return row;
    }
    throw std::invalid_argument("Unknown algorithm");
}

}  // namespace

const std::vector<AlgorithmInfo>& algorithmTable() {
    static const std::vector<AlgorithmInfo> table = [] {
        std::vector<AlgorithmInfo> infos;
        for (const AlgorithmRow& row : rows()) infos.push_back(row.info);
        return infos;
    }();
    return table;
}

const AlgorithmInfo& algorithmInfo(Algorithm algorithm) {
    for (const AlgorithmInfo& info : algorithmTable()) {
        if (info.algorithm == algorithm) return info;
    }
    throw std::invalid_argument("Unknown algorithm");
}

const AlgorithmInfo* algorithmNumbered(int number) {
    for (const AlgorithmInfo& info : algorithmTable()) {
        if (info.number == number) return &info;
    }
    return nullptr;
}

RunOutcome runAlgorithm(const PreparedNetwork& network, const EstimateSettings& settings, const RunSettings& run,
                        std::optional<CutVariateSummary>& variate) {
    return rowOf(settings.algorithm).run(network, settings, run, variate);
}

}  // namespace tarnwick
