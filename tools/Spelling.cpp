#include "tarnwick/Spelling.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace tarnwick {

namespace {

char folded(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

}  // namespace

std::size_t editDistance(const std::string& a, const std::string& b) {
    // d[i][j]: the distance between the first i characters of a and the first j of b; three rows suffice
    // for the swap term, which looks two back.
    const std::size_t n = a.size(), m = b.size();
    std::vector<std::size_t> before(m + 1), previous(m + 1), current(m + 1);
    for (std::size_t j = 0; j <= m; ++j) previous[j] = j;
    for (std::size_t i = 1; i <= n; ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= m; ++j) {
            const std::size_t replace = folded(a[i - 1]) == folded(b[j - 1]) ? 0 : 1;
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + replace});
            if (i > 1 && j > 1 && folded(a[i - 1]) == folded(b[j - 2]) && folded(a[i - 2]) == folded(b[j - 1]))
                current[j] = std::min(current[j], before[j - 2] + 1);
        }
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return previous[m];
}

std::vector<std::string> closestWords(const std::string& word, const std::vector<std::string>& candidates,
                                      std::size_t maxCount) {
    // A third of the word, at least one edit, and never the whole word: "d" is not a misspelt "a".
    const std::size_t allowed = std::max<std::size_t>(1, word.size() / 3);
    std::vector<std::pair<std::size_t, std::size_t>> near;  // (distance, position)
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        const std::size_t d = editDistance(word, candidates[k]);
        if (d <= allowed && d < word.size()) near.emplace_back(d, k);
    }
    std::stable_sort(near.begin(), near.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<std::string> words;
    for (const auto& [distance, k] : near) {
        // Only the nearest: "-N" is "--N", not also "--B" or "--p".
        if (words.size() == maxCount || distance > near.front().first) break;
        if (std::find(words.begin(), words.end(), candidates[k]) == words.end()) words.push_back(candidates[k]);
    }
    return words;
}

}  // namespace tarnwick
