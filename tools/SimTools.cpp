#include "tools/SimTools.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <exception>

namespace tarnwick {

namespace {

// Splits a 64-bit number into the two 32-bit words a seed sequence takes, low word first.
void appendWords(std::vector<std::uint32_t>& words, std::uint64_t x) {
    words.push_back(static_cast<std::uint32_t>(x & 0xffffffffu));
    words.push_back(static_cast<std::uint32_t>(x >> 32));
}

// Two runs started in the same second must not share a stream, so the calendar second alone will not
// do: the words of the operating system's entropy source are mixed with a nanosecond-scale clock
// reading, which still differs when random_device is a deterministic fallback. Where it has no source
// at all it throws, and the address of a stack variable (randomised by the loader on most systems)
// stands in for it.
std::vector<std::uint32_t> unpredictableWords() {
    std::vector<std::uint32_t> words;
    try {
        std::random_device device;
        for (int i = 0; i < 8; ++i) words.push_back(device());
    } catch (const std::exception&) {
        const int local = 0;
        appendWords(words, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&local)));
    }
    const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    appendWords(words, static_cast<std::uint64_t>(now));
    return words;
}

// The seed and the replication enter as separate words, never as their sum, so that (s, r) and
// (s + 1, r - 1) give unrelated streams.
// The block enters only when it is not 0, so that block 0 of (s, r) is the stream that (s, r) gave
// before streams were cut into blocks.
std::vector<std::uint32_t> streamWords(const RandomStream& stream) {
    if (!stream.reproducible) return unpredictableWords();
    std::vector<std::uint32_t> words;
    appendWords(words, stream.seed);
    appendWords(words, stream.replication);
    if (stream.block != 0) appendWords(words, stream.block);
    return words;
}

constexpr std::size_t kRandomStateBytes = 128;  // the default state size of srand/rand

}  // namespace

SimTools::SimTools() : SimTools(RandomStream()) {}

SimTools::SimTools(const RandomStream& stream) {
    const std::vector<std::uint32_t> words = streamWords(stream);
    std::seed_seq seq(words.begin(), words.end());
    seedFrom(seq);
}

SimTools::SimTools(EngineSeed seed) { seedFrom(seed.value, seed.value); }

SimTools::~SimTools() = default;

void SimTools::seedRandomIntegers(unsigned int randSeed) {
    randomData = std::make_unique<struct random_data>();
    randomState = std::make_unique<char[]>(kRandomStateBytes);
    // initstate_r with a 128-byte state is the generator that srand/rand use, seeded as srand seeds it.
    randomData->state = nullptr;
    initstate_r(randSeed, randomState.get(), kRandomStateBytes, randomData.get());
}

int SimTools::randomInteger() {
    std::int32_t value = 0;
    random_r(randomData.get(), &value);
    return static_cast<int>(value);
}

// RAND_MAX + 1 equally likely values per draw, which may be as few as 2^15, so as many draws as needed
// are read as digits of one number in base RAND_MAX + 1; the numbers that fall into the top partial copy
// of [0, n) are rejected, so that every residue is equally likely (a plain remainder favours the small
// residues).
std::uint64_t SimTools::randomBelow(std::uint64_t n) {
    const std::uint64_t base = static_cast<std::uint64_t>(RAND_MAX) + 1;
    std::uint64_t span = base;
    int digits = 1;
    while (span < n) {
        span *= base;
        ++digits;
    }
    const std::uint64_t limit = span - span % n;
    for (;;) {
        std::uint64_t x = 0;
        for (int i = 0; i < digits; ++i) x = x * base + static_cast<std::uint64_t>(randomInteger());
        if (x < limit) return x % n;
    }
}

void SimTools::seedFrom(std::uint32_t engineSeed, unsigned int randSeed) {
    seedRandomIntegers(randSeed);
    distribution = std::make_unique<Distribution>(0.0, 1.0);
    engine = std::make_unique<Engine>(engineSeed);
    generator = std::make_unique<Generator>(*engine, *distribution);
}

// The whole 624-word state of the engine comes from the sequence, not a single 32-bit value, so
// distinct sequences cannot collapse onto one of only 2^32 engine states.
void SimTools::seedFrom(std::seed_seq& seq) {
    std::array<std::uint32_t, 1> randWord{};
    seq.generate(randWord.begin(), randWord.end());
    seedRandomIntegers(randWord[0]);
    distribution = std::make_unique<Distribution>(0.0, 1.0);
    engine = std::make_unique<Engine>(seq);
    generator = std::make_unique<Generator>(*engine, *distribution);
}

}  // namespace tarnwick
