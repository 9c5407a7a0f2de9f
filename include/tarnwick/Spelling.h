#pragma once
// Suggestions for a mistyped word: an option name, a node name. A word is close to a candidate when few
// single-character edits (insert, delete, replace, swap two neighbours) turn one into the other, letter
// case ignored, so "--seeds" finds "--seed" and "lisbon" finds "Lisbon".

#include <cstddef>
#include <string>
#include <vector>

namespace tarnwick {

// The optimal-string-alignment distance between a and b, ignoring ASCII case: the fewest inserts,
// deletes, replacements and swaps of two neighbouring characters.
std::size_t editDistance(const std::string& a, const std::string& b);

// The candidates nearest to word, if they are within max(1, |word| / 3) edits of it and fewer than
// |word|: every candidate at the least distance found, in the candidates' order, at most maxCount of them.
std::vector<std::string> closestWords(const std::string& word, const std::vector<std::string>& candidates,
                                      std::size_t maxCount = 3);

}  // namespace tarnwick
