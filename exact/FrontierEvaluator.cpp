// The frontier dynamic program. After edges e_1..e_k of the order are decided, what the undecided edges
// can still change depends only on
//   - the partition of the frontier (nodes met by a decided edge that still have an undecided one) into
//     components of the decided working edges, with labels renumbered by first appearance over the
//     frontier slots, so that equal partitions have equal encodings;
//   - per component, whether it holds a terminal.
// That this is enough: a component that has left the frontier can never grow again. Whether the terminals
// are joined at the end is then decided by the number of terminals that have not met a decided edge yet
// ("pending", the same for all states of a step): with none pending, they are joined exactly when one
// component holds terminals, because every terminal has met an edge and so lies in some frontier
// component or in one that has closed -- and a closed one with terminals has already ended its state.
// Hence a per-component flag replaces a per-component terminal count.
//
// Transitions of a state of probability P at edge (u, v) with probabilities p, q:
//   fails: P q, partition unchanged;  works: P p, the components of u and v united.
// Then every endpoint whose last edge this was leaves the frontier. If it was the last frontier node of
// its component, that component is closed for good: holding a terminal while other terminals are pending
// or lie in another component, its mass goes to the unreliability; holding all of them it would be joined;
// without terminals it is forgotten. Finally a state with nothing pending and one terminal component is
// joined and dropped (its mass is reliability, never needed).
//
// Accuracy: every stored probability is a sum of products of given p's and q's, all positive. With no
// subtraction there is no cancellation: each multiplication and each addition of positive numbers adds
// at most one rounding, so a quantity formed through a chain of L roundings has relative error at most
// gamma_L = L u / (1 - L u), u = 2^-53 (Higham, Accuracy and Stability, 3.1 and 4.2). A contribution to
// the unreliability passes one multiplication per edge and, where states merge, the additions of the
// recursive sum in its table entry: L <= sum over edges of (number of states merged into one entry),
// in practice a few per edge. The contributions are added in long double with Neumaier's compensation,
// whose error is 2 u_ld |S| + O(n u_ld^2) for positive terms (u_ld = 2^-64) -- negligible -- so the
// result has relative error about gamma_L, whatever its magnitude: 1e-300 is as accurate as 0.5.

#include "tarnwick/Exact.h"

#include "merge/UnionFind.h"
#include "tools/Clock.h"

#include "exact/CompensatedSum.h"
#include "exact/EdgeOrder.h"
#include "exact/FrontierLayers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <cstring>
#include <functional>
#include <numeric>
#include <optional>
#include <string>
#include <utility>

namespace tarnwick {

std::optional<std::string> exactLimitRefusal(long long stateLimit) {
    if (stateLimit >= 1) return std::nullopt;
    return "The exact state limit (--exact-limit) must be a positive number of states, got " +
           std::to_string(stateLimit);
}

std::string exactLimitMessage(const ExactLimitError& error) {
    std::ostringstream out;
    out << "Exact unreliability needs more than " << error.stateLimit() << " states (--exact-limit) for this network: ";
    // A pass whose states carry many numbers (a curve's masses, the polynomial's counts) is refused
    // before it starts when one state alone is worth more than the limit.
    if (error.maxFrontierWidth() == 0) {
        out << "one state's numbers alone are worth more; give fewer points or a larger limit";
        return out.str();
    }
    out << "frontier width " << error.frontierWidth() << " reached (widest " << error.maxFrontierWidth() << "); "
        << (error.hasEstimate() ? "estimate it with --algorithm 1 or --algorithm 2"
                                : "give a larger limit (the polynomial's counts have no estimate)");
    return out.str();
}

ExactLimitError::ExactLimitError(int widthReached, int maxWidth, std::size_t stateLimit, bool hasEstimate)
    : std::runtime_error("exact evaluation needs more than " + std::to_string(stateLimit) +
                         " live states (frontier width " + std::to_string(widthReached) + " of at most " +
                         std::to_string(maxWidth) + ")"),
      width(widthReached),
      orderWidth(maxWidth),
      limit(stateLimit),
      estimable(hasEstimate) {}

namespace {

// One decided edge, with everything about the frontier that is the same for all states.
struct Step {
    double p = 0.0;
    double q = 0.0;
    int slotU = 0;
    int slotV = 0;
    // Endpoints met for the first time are appended to the frontier, u before v, as new singletons.
    int entering = 0;
    std::array<std::uint8_t, 2> enteringFlag{};
    // Slots whose node has its last edge here, in decreasing order so that removing one does not move
    // the other.
    int leavingCount = 0;
    std::array<int, 2> leaving{};
    int width = 0;    // frontier size while the edge is decided (endpoints included)
    int pending = 0;  // terminals not yet met by a decided edge, this edge included
    // The slots that stay on the frontier, in order: staying slot stay[j] becomes slot j.
    std::vector<int> stay;
};

// The widest frontier a packed key holds: its terminal flags are one bit per label in a single word.
constexpr int kMaxPackedWidth = 64;

// Where the fields of a packed key live. Labels renumbered by first appearance satisfy label(slot i) <= i,
// so slot i needs only bitWidth(i) bits (slot 0 none): a 13-node frontier's labels take 37 bits instead
// of 52. The terminal flags of labels 0..W-1 follow as one W-bit field. No field straddles two words.
struct PackedLayout {
    int words = 0;
    std::array<std::uint8_t, kMaxPackedWidth> labelWord{};
    std::array<std::uint8_t, kMaxPackedWidth> labelShift{};
    std::array<std::uint32_t, kMaxPackedWidth> labelMask{};
    int flagWord = 0;
    int flagShift = 0;
};

int bitWidth(int value) {
    int bits = 0;
    for (; value > 0; value >>= 1) ++bits;
    return bits;
}

PackedLayout packedLayout(int maxWidth) {
    PackedLayout layout;
    int word = 0, bit = 0;
    auto place = [&](int bits) {
        if (bit + bits > 64) {
            ++word;
            bit = 0;
        }
        const int at = bit;
        bit += bits;
        return at;
    };
    for (int i = 0; i < maxWidth; ++i) {
        const int bits = bitWidth(i);
        const std::size_t f = static_cast<std::size_t>(i);
        layout.labelShift[f] = static_cast<std::uint8_t>(place(bits));
        layout.labelWord[f] = static_cast<std::uint8_t>(word);
        layout.labelMask[f] = (std::uint32_t{1} << bits) - 1;
    }
    layout.flagShift = place(maxWidth);
    layout.flagWord = word;
    layout.words = bit == 0 ? word : word + 1;
    return layout;
}

// A state decoded: the label of each frontier slot and the terminal flags of the labels.
template <class Flags>
struct Partition {
    std::vector<std::uint32_t> label;
    Flags flags{};
    int width = 0;
    int blocks = 0;
};

template <std::size_t N>
class PackedCodec {
public:
    using Key = std::array<std::uint64_t, N>;
    using Flags = std::uint64_t;

    explicit PackedCodec(const PackedLayout& fields) : layout(fields) {}

    static Key emptyKey() { return Key{}; }
    static void clearFlags(Flags& flags, int) { flags = 0; }
    static bool test(Flags flags, std::uint32_t label) { return (flags >> label) & 1U; }
    static void set(Flags& flags, std::uint32_t label) { flags |= std::uint64_t{1} << label; }
    // The flag of b joins that of a (b then labels nothing).
    static void unite(Flags& flags, std::uint32_t a, std::uint32_t b) { flags |= ((flags >> b) & 1U) << a; }
    // Sets the flag of label when value is 1; value is 0 or 1.
    static void setIf(Flags& flags, std::uint32_t label, std::uint32_t value) {
        flags |= static_cast<std::uint64_t>(value) << label;
    }
    static int count(Flags flags, int) {
        int n = 0;
        for (; flags != 0; flags &= flags - 1) ++n;
        return n;
    }

    static bool equal(const Key& x, const Key& y) {
        for (std::size_t i = 0; i < N; ++i) {
            if (x[i] != y[i]) return false;
        }
        return true;
    }

    static std::uint64_t hash(const Key& key) {
        std::uint64_t h = key[0] * 0x9E3779B97F4A7C15ULL;
        for (std::size_t i = 1; i < N; ++i) h = (((h << 23) | (h >> 41)) ^ key[i]) * 0x9E3779B97F4A7C15ULL;
        return h;
    }

    // Keys are written slot by slot in slot order, then the flags.
    static void start(Key& key) { key = Key{}; }

    void putLabel(Key& key, int slot, std::uint32_t label) const {
        const std::size_t f = static_cast<std::size_t>(slot);
        if constexpr (N == 1)
            key[0] |= static_cast<std::uint64_t>(label) << layout.labelShift[f];
        else
            key[layout.labelWord[f]] |= static_cast<std::uint64_t>(label) << layout.labelShift[f];
    }

    void finish(Key& key, Flags flags, int) const {
        key[static_cast<std::size_t>(layout.flagWord)] |= flags << layout.flagShift;
    }

    void encode(const Partition<Flags>& part, Key& key) const {
        start(key);
        for (int i = 0; i < part.width; ++i) putLabel(key, i, part.label[static_cast<std::size_t>(i)]);
        finish(key, part.flags, part.blocks);
    }

    void decode(const Key& key, int width, Partition<Flags>& part) const {
        std::uint32_t top = 0;
        for (std::size_t i = 0; i < static_cast<std::size_t>(width); ++i) {
            const std::uint32_t label =
                static_cast<std::uint32_t>(key[layout.labelWord[i]] >> layout.labelShift[i]) & layout.labelMask[i];
            part.label[i] = label;
            top = std::max(top, label + 1);
        }
        part.width = width;
        part.blocks = static_cast<int>(top);
        const std::uint64_t word = key[static_cast<std::size_t>(layout.flagWord)] >> layout.flagShift;
        part.flags = top >= 64 ? word : word & ((std::uint64_t{1} << top) - 1);
    }

private:
    PackedLayout layout;
};

// For frontiers wider than a packed key holds: the labels as 4-byte values, then one byte per flag.
// A key may allocate; such frontiers are rare and their state counts usually beyond any limit anyway.
class StringCodec {
public:
    using Key = std::string;
    using Flags = std::vector<std::uint8_t>;

    static Key emptyKey() { return Key(); }
    static void clearFlags(Flags& flags, int capacity) { flags.assign(static_cast<std::size_t>(capacity), 0); }
    static bool test(const Flags& flags, std::uint32_t label) { return flags[label] != 0; }
    static void set(Flags& flags, std::uint32_t label) { flags[label] = 1; }
    static void unite(Flags& flags, std::uint32_t a, std::uint32_t b) {
        flags[a] = static_cast<std::uint8_t>(flags[a] | flags[b]);
    }
    // Only ever called with label the first unset one, so writing a 0 changes nothing.
    static void setIf(Flags& flags, std::uint32_t label, std::uint32_t value) {
        flags[label] = static_cast<std::uint8_t>(value);
    }
    static int count(const Flags& flags, int blocks) {
        return static_cast<int>(std::count(flags.begin(), flags.begin() + blocks, std::uint8_t{1}));
    }
    static bool equal(const Key& x, const Key& y) { return x == y; }

    static std::uint64_t hash(const Key& key) {
        return static_cast<std::uint64_t>(std::hash<std::string>()(key)) * 0x9E3779B97F4A7C15ULL;
    }

    static void start(Key& key) { key.clear(); }

    void putLabel(Key& key, int, std::uint32_t label) const {
        key.append(reinterpret_cast<const char*>(&label), sizeof label);
    }

    void finish(Key& key, const Flags& flags, int blocks) const {
        key.append(reinterpret_cast<const char*>(flags.data()), static_cast<std::size_t>(blocks));
    }

    void encode(const Partition<Flags>& part, Key& key) const {
        start(key);
        for (int i = 0; i < part.width; ++i) putLabel(key, i, part.label[static_cast<std::size_t>(i)]);
        finish(key, part.flags, part.blocks);
    }

    void decode(const Key& key, int width, Partition<Flags>& part) const {
        const std::size_t labelBytes = static_cast<std::size_t>(width) * sizeof(std::uint32_t);
        if (labelBytes > 0) std::memcpy(part.label.data(), key.data(), labelBytes);
        part.width = width;
        part.blocks = static_cast<int>(key.size() - labelBytes);
        std::fill(part.flags.begin(), part.flags.end(), 0);
        std::copy(key.begin() + static_cast<std::ptrdiff_t>(labelBytes), key.end(), part.flags.begin());
    }
};

// Open addressing with linear probing over a power-of-two array; an entry is empty when its slot value
// says so (Slot::isEmpty). The load never passes 3/4, which keeps probe sequences short: reset sizes the
// array for the expected count at load <= 3/4, and a table that would pass 3/4 doubles.
//
// Once the tables outgrow the cache nearly every insertion is a cache miss on a random entry, and that,
// not the partition arithmetic, bounds the speed. So insertions are queued: queueing computes the hash and
// prefetches the entry, and the queue is drained only when full, by which time the first entries have
// arrived. (Draining may first grow the table; the hashes are kept and the indices recomputed.)
//
// What an entry holds besides its key is the Slot's business: the evaluation of one probability keeps the
// state's mass (arrivals add), the recording of the layered structure keeps the state's ordinal in its
// layer (arrivals learn it). Slot provides Value, Incoming, empty(), isEmpty(value), and
// create(value, incoming, ordinal) / merge(value, incoming) for the first and every later arrival.
template <class Codec, class Slot>
class StateTable {
public:
    using Key = typename Codec::Key;
    using Value = typename Slot::Value;
    using Incoming = typename Slot::Incoming;
    struct Entry {
        Key key;
        Value value;
    };

    explicit StateTable(Slot arrivals = Slot()) : slot(arrivals) {}

    void reset(std::size_t expectedCount) {
        std::size_t capacity = 16;
        while (capacity * 3 < expectedCount * 4) capacity *= 2;
        // Reusing the array avoids reallocating at every edge; one more than four times too large is
        // given back, so that a narrow stretch after a wide one is not slowed by clearing a huge array.
        if (entries.size() < capacity || entries.size() > 4 * capacity) {
            entries.assign(capacity, Entry{Codec::emptyKey(), Slot::empty()});
        } else {
            for (std::size_t i = 0; i < capacity; ++i) entries[i].value = Slot::empty();
        }
        used = capacity;
        bits = 0;
        while ((std::size_t{1} << bits) < capacity) ++bits;
        count = 0;
        queued = 0;
    }

    // Delivers incoming to the entry of key (created if new) now or at the next drain.
    void add(const Key& key, Incoming incoming) {
        Pending& pending = queue[queued++];
        pending.hash = Codec::hash(key);
        pending.key = key;
        pending.incoming = incoming;
        __builtin_prefetch(&entries[indexOf(pending.hash)], 1);
        if (queued == kQueue) drain();
    }

    void drain() {
        while ((count + queued) * 4 > used * 3) grow();
        for (std::size_t k = 0; k < queued; ++k) insert(queue[k].hash, queue[k].key, queue[k].incoming);
        queued = 0;
    }

    // The number of entries, those still queued not counted.
    std::size_t size() const { return count; }
    // The entries in table order, empty ones included; valid after drain().
    const Entry* begin() const { return entries.data(); }
    const Entry* end() const { return entries.data() + used; }
    Slot& arrivals() { return slot; }

private:
    static constexpr std::size_t kQueue = 32;

    struct Pending {
        std::uint64_t hash;
        Key key;
        Incoming incoming;
    };

    std::size_t indexOf(std::uint64_t hash) const {
        return bits == 0 ? 0 : static_cast<std::size_t>(hash >> (64 - bits));
    }

    void insert(std::uint64_t hash, const Key& key, Incoming incoming) {
        std::size_t i = indexOf(hash);
        while (true) {
            Entry& entry = entries[i];
            if (Slot::isEmpty(entry.value)) {
                entry.key = key;
                slot.create(entry.value, incoming, count);
                ++count;
                return;
            }
            if (Codec::equal(entry.key, key)) {
                slot.merge(entry.value, incoming);
                return;
            }
            i = (i + 1) & (used - 1);
        }
    }

    void grow() {
        std::vector<Entry> old;
        old.swap(entries);
        const std::size_t oldUsed = used;
        used *= 2;
        ++bits;
        entries.assign(used, Entry{Codec::emptyKey(), Slot::empty()});
        for (std::size_t j = 0; j < oldUsed; ++j) {
            if (Slot::isEmpty(old[j].value)) continue;
            std::size_t i = indexOf(Codec::hash(old[j].key));
            while (!Slot::isEmpty(entries[i].value)) i = (i + 1) & (used - 1);
            entries[i] = std::move(old[j]);
        }
    }

    std::vector<Entry> entries;
    std::size_t used = 0;
    std::size_t count = 0;
    int bits = 0;
    std::array<Pending, kQueue> queue{};
    std::size_t queued = 0;
    Slot slot;
};

// The evaluation of one probability: an entry holds the mass of its state, and arrivals add up.
struct MassSlot {
    using Value = double;
    using Incoming = double;
    // Every real mass is >= 0.
    static double empty() { return -1.0; }
    static bool isEmpty(double value) { return value < 0.0; }
    void create(double& value, double incoming, std::size_t) const { value = incoming; }
    void merge(double& value, double incoming) const { value += incoming; }
};

class MassSink {
public:
    using Slot = MassSlot;
    // A branch of probability 0 adds nothing anywhere.
    static constexpr bool kSkipsZero = true;

    explicit MassSink(CompensatedSum& sum) : unreliability(sum) {}
    template <class Table, class Key>
    void start(Table& table, const Key& key) const {
        table.add(key, 1.0);
    }
    template <class Table>
    void layerStart(const Table&, Table&) const {}
    // With u and v already in one component both branches give the same partition; its mass is
    // P q + P p in one entry.
    double incoming(double mass, const Step& step, bool works, bool same) const {
        return same ? mass * step.q + mass * step.p : mass * (works ? step.p : step.q);
    }
    void closed(double mass) { unreliability.add(mass); }
    void joined(double) const {}
    double closedSoFar() const { return static_cast<double>(unreliability.value()); }
    template <class Table>
    void layerDone(std::size_t, const Table&, const Table&) const {}

private:
    CompensatedSum& unreliability;
};

// The recording of the layered structure: an entry holds the ordinal of its state among the live states
// of its layer (0, 1, ... in order of creation), and every branch writes where it went into the layer's
// record: record[2 s + works] is the ordinal of the next state, kFrontierClosed or kFrontierJoined.
struct OrdinalSlot {
    struct Arrival {
        std::uint32_t position = 0;
        // Both branches of the state go here (u and v already joined): write record[position + 1] too.
        bool both = false;
    };
    using Value = std::uint32_t;
    using Incoming = Arrival;
    static std::uint32_t empty() { return ~std::uint32_t{0}; }
    static bool isEmpty(std::uint32_t value) { return value == ~std::uint32_t{0}; }
    void create(std::uint32_t& value, Arrival incoming, std::size_t ordinal) const {
        value = static_cast<std::uint32_t>(ordinal);
        note(incoming, value);
    }
    void merge(std::uint32_t& value, Arrival incoming) const { note(incoming, value); }
    void note(Arrival incoming, std::uint32_t value) const {
        record[incoming.position] = static_cast<std::int32_t>(value);
        if (incoming.both) record[incoming.position + 1] = static_cast<std::int32_t>(value);
    }

    std::int32_t* record = nullptr;
};

class LayerRecorder {
public:
    using Slot = OrdinalSlot;
    // The structure holds every branch, whatever its probability: the values it is used with may differ.
    static constexpr bool kSkipsZero = false;

    LayerRecorder(const std::vector<std::size_t>& edgeOrder, FrontierLayerVisitor& layerVisitor)
        : order(edgeOrder), visitor(layerVisitor) {}
    template <class Table, class Key>
    void start(Table& table, const Key& key) {
        record.assign(2, kFrontierJoined);
        table.arrivals().record = record.data();
        table.add(key, OrdinalSlot::Arrival{});
    }
    template <class Table>
    void layerStart(const Table& current, Table& next) {
        record.assign(2 * current.size(), kFrontierJoined);
        next.arrivals().record = record.data();
    }
    OrdinalSlot::Arrival incoming(std::uint32_t ordinal, const Step&, bool works, bool same) const {
        return OrdinalSlot::Arrival{2 * ordinal + (works ? 1U : 0U), same};
    }
    void closed(OrdinalSlot::Arrival arrival) {
        record[arrival.position] = kFrontierClosed;
        if (arrival.both) record[arrival.position + 1] = kFrontierClosed;
    }
    // The record starts as kFrontierJoined everywhere.
    void joined(OrdinalSlot::Arrival) const {}
    double closedSoFar() const { return std::nan(""); }
    template <class Table>
    void layerDone(std::size_t stepIndex, const Table& current, const Table& next) {
        FrontierLayer layer;
        layer.edge = order[stepIndex];
        layer.states = current.size();
        layer.nextStates = next.size();
        layer.target = record.data();
        visitor.layer(layer);
    }

private:
    const std::vector<std::size_t>& order;
    FrontierLayerVisitor& visitor;
    std::vector<std::int32_t> record;
};

// The caller's progress report over the steps of a plan. The work of a step is taken as 4^width, the
// growth of the live states with the frontier width (non-crossing partitions of w slots number about
// 4^w / w^1.5), so the fraction done is the share of sum_k 4^width_k over the steps decided.
class ProgressFeed {
public:
    ProgressFeed(const ExactProgressReport& caller, const std::vector<Step>& steps, int maxWidth)
        : report(caller), cumulativeWork(steps.size() + 1, 0.0) {
        shown.edges = steps.size();
        shown.maxFrontierWidth = maxWidth;
        for (std::size_t k = 0; k < steps.size(); ++k)
            cumulativeWork[k + 1] = cumulativeWork[k] + std::ldexp(1.0, 2 * std::min(steps[k].width, 500));
    }

    void afterStep(std::size_t decided, const Step& step, std::size_t states, double below) {
        const double now = timer.wallSeconds();
        const bool last = decided == shown.edges;
        if (!last && now - lastShown < report.interval) return;
        lastShown = now;
        shown.edgesDecided = decided;
        shown.states = states;
        shown.frontierWidth = step.width;
        shown.unreliabilityBelow = below;
        shown.fractionDone = last ? 1.0 : cumulativeWork[decided] / cumulativeWork.back();
        shown.elapsedSeconds = now;
        report.progress(shown);
    }

private:
    const ExactProgressReport& report;
    std::vector<double> cumulativeWork;
    RunTimer timer;
    double lastShown = 0.0;
    ExactProgress shown;
};

// The frontier program proper, the same for every use of it. What a transition carries is the Sink's
// business (see MassSink and LayerRecorder): Sink provides Slot (what a table entry holds), kSkipsZero
// (whether a branch of factor 0 may be left out), start(table), incoming(entry, step, works, same) (what
// a branch delivers), closed(incoming) and joined(incoming) for a branch that ends the state
// (unreliability or reliability), and layerDone(stepIndex, current, next) once every branch of a step has
// arrived.
template <class Codec, class Sink>
ExactResult runSteps(const std::vector<Step>& steps, const Codec& codec, int maxWidth, std::size_t stateLimit,
                     const StopToken& stop, Sink& sink, ProgressFeed* feed) {
    using Key = typename Codec::Key;
    using Flags = typename Codec::Flags;
    using Table = StateTable<Codec, typename Sink::Slot>;
    ExactResult result;
    result.frontierWidth = maxWidth;
    result.peakStates = 1;
    if (stateLimit < 1) throw ExactLimitError(0, maxWidth, stateLimit);

    Table current, next;
    current.reset(1);
    sink.start(current, Codec::emptyKey());
    current.drain();

    const int capacity = maxWidth + 2;
    Partition<Flags> base;
    base.label.assign(static_cast<std::size_t>(capacity), 0);
    Codec::clearFlags(base.flags, capacity);
    Flags branchFlags = base.flags;
    Flags newFlags = base.flags;
    // New label of each old label in the branch being built, valid where its stamp is the branch's.
    std::vector<std::uint32_t> relabelTable(static_cast<std::size_t>(capacity), 0);
    std::vector<std::uint32_t> stampTable(static_cast<std::size_t>(capacity), 0);
    std::uint32_t* const relabel = relabelTable.data();
    std::uint32_t* const stamp = stampTable.data();
    const std::uint32_t* const label = base.label.data();
    std::uint32_t currentStamp = 0;
    Key key = Codec::emptyKey();
    int width = 0;

    for (std::size_t stepIndex = 0; stepIndex < steps.size(); ++stepIndex) {
        const Step& step = steps[stepIndex];
        next.reset(current.size());
        sink.layerStart(current, next);
        const int* const stay = step.stay.data();
        const int stayCount = static_cast<int>(step.stay.size());
        for (const auto& entry : current) {
            if (Sink::Slot::isEmpty(entry.value)) continue;
            codec.decode(entry.key, width, base);
            for (int k = 0; k < step.entering; ++k) {
                const std::uint32_t fresh = static_cast<std::uint32_t>(base.blocks++);
                base.label[static_cast<std::size_t>(base.width++)] = fresh;
                if (step.enteringFlag[static_cast<std::size_t>(k)]) Codec::set(base.flags, fresh);
            }
            const std::uint32_t a = label[step.slotU];
            const std::uint32_t b = label[step.slotV];
            // With u and v already in one component both branches give the same partition: one arrival
            // carries both.
            const bool same = a == b;
            for (int works = 0; works < (same ? 1 : 2); ++works) {
                const double factor = works ? step.p : step.q;
                if (Sink::kSkipsZero && !same && factor == 0.0) continue;
                const auto arriving = sink.incoming(entry.value, step, works != 0, same);
                if (!works && step.leavingCount == 0) {
                    // Unchanged, new singletons at the end: still numbered by first appearance.
                    if (step.pending == 0 && Codec::count(base.flags, base.blocks) <= 1) {
                        sink.joined(arriving);
                        continue;
                    }
                    codec.encode(base, key);
                    next.add(key, arriving);
                    continue;
                }
                // The partition after the edge, renumbered by first appearance over the slots that stay;
                // if the edge works, label b reads as a. Stamps spare clearing relabel for each branch,
                // and the loop has no branch on the data (whether a label is new is unpredictable).
                const std::uint32_t from = works ? b : a;
                branchFlags = base.flags;
                if (works) Codec::unite(branchFlags, a, b);
                if (++currentStamp == 0) {
                    std::fill(stampTable.begin(), stampTable.end(), 0);
                    currentStamp = 1;
                }
                Codec::clearFlags(newFlags, capacity);
                std::uint32_t blocks = 0;
                std::uint32_t flagged = 0;
                Codec::start(key);
                for (int j = 0; j < stayCount; ++j) {
                    std::uint32_t l = label[stay[j]];
                    l = l == from ? a : l;
                    const std::uint32_t fresh = stamp[l] != currentStamp;
                    const std::uint32_t renamed = fresh ? blocks : relabel[l];
                    stamp[l] = currentStamp;
                    relabel[l] = renamed;
                    const std::uint32_t newTerminal = fresh & static_cast<std::uint32_t>(Codec::test(branchFlags, l));
                    Codec::setIf(newFlags, blocks, newTerminal);
                    flagged += newTerminal;
                    blocks += fresh;
                    codec.putLabel(key, j, renamed);
                }
                // A leaving node whose label no staying slot has was the last of its component.
                std::uint32_t closedWithTerminal = 0;
                std::uint32_t closedLabel = static_cast<std::uint32_t>(capacity);
                for (int k = 0; k < step.leavingCount; ++k) {
                    std::uint32_t l = label[step.leaving[static_cast<std::size_t>(k)]];
                    if (l == from) l = a;
                    if (stamp[l] != currentStamp && l != closedLabel && Codec::test(branchFlags, l)) {
                        ++closedWithTerminal;
                        closedLabel = l;
                    }
                }
                if (closedWithTerminal > 0) {
                    // Some but not all terminals closed off: they can never be joined. (All of them
                    // closed together means joined; the mass is dropped.)
                    if (step.pending > 0 || closedWithTerminal + flagged > 1)
                        sink.closed(arriving);
                    else
                        sink.joined(arriving);
                    continue;
                }
                if (step.pending == 0 && flagged <= 1) {
                    sink.joined(arriving);
                    continue;
                }
                codec.finish(key, newFlags, static_cast<int>(blocks));
                next.add(key, arriving);
            }
            // The count only grows, so checking it now and then catches the first state too many, at
            // most a queue's length late.
            if (next.size() > stateLimit) throw ExactLimitError(step.width, maxWidth, stateLimit);
            if (stop.stopRequested()) throw Interrupted();
        }
        next.drain();
        if (next.size() > stateLimit) throw ExactLimitError(step.width, maxWidth, stateLimit);
        sink.layerDone(stepIndex, current, next);
        std::swap(current, next);
        width = step.width - step.leavingCount;
        result.peakStates = std::max(result.peakStates, current.size());
        if (feed) feed->afterStep(stepIndex + 1, step, current.size(), sink.closedSoFar());
    }
    return result;
}

void checkPermutation(const std::vector<std::size_t>& order, std::size_t edgeCount) {
    std::vector<char> seen(edgeCount, 0);
    bool valid = order.size() == edgeCount;
    for (std::size_t e : order) {
        if (!valid) break;
        valid = e < edgeCount && !seen[e];
        if (valid) seen[e] = 1;
    }
    if (!valid) throw std::invalid_argument("edge order is not a permutation of the edges");
}

// The edges that can matter, in file order, or nothing when the terminals can never be joined. Self-loops
// never change a partition and an edge that never works never joins anything: leaving one out multiplies
// every state by p + q = 1 or by q = 1. So does leaving out every edge outside the terminals' component;
// if no component holds all terminals, they are never joined.
bool relevantEdges(const Graph& graph, const std::vector<int>& terminals, std::vector<std::size_t>& relevant) {
    const std::vector<std::pair<int, int>>& edges = graph.getEdges();
    UnionFind components;
    components.init(static_cast<int>(graph.getNodes().size()) + 1);
    auto usable = [&](std::size_t e) { return edges[e].first != edges[e].second && !graph.neverWorks(e); };
    for (std::size_t e = 0; e < edges.size(); ++e) {
        if (usable(e)) components.unite(edges[e].first, edges[e].second);
    }
    const int terminalRoot = components.find(terminals.front());
    for (int t : terminals) {
        if (components.find(t) != terminalRoot) return false;
    }
    for (std::size_t e = 0; e < edges.size(); ++e) {
        if (usable(e) && components.find(edges[e].first) == terminalRoot) relevant.push_back(e);
    }
    return true;
}

// The frontier bookkeeping of an edge order, done once for all states: slots, entering and leaving nodes,
// pending terminals. Frontier nodes keep their relative order; a node enters at the end.
std::vector<Step> buildSteps(const Graph& graph, const std::vector<std::size_t>& order,
                             const std::vector<std::uint8_t>& isTerminal, int terminalCount, int& maxWidth) {
    const std::vector<std::pair<int, int>>& edges = graph.getEdges();
    const std::size_t size = graph.getNodes().size() + 1;
    std::vector<std::size_t> last(size, 0);
    for (std::size_t k = 0; k < order.size(); ++k) {
        last[static_cast<std::size_t>(edges[order[k]].first)] = k;
        last[static_cast<std::size_t>(edges[order[k]].second)] = k;
    }
    std::vector<int> slotOf(size, -1);
    std::vector<int> frontier;
    std::vector<Step> steps;
    steps.reserve(order.size());
    int pending = terminalCount;
    maxWidth = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        const std::size_t e = order[k];
        const std::size_t u = static_cast<std::size_t>(edges[e].first);
        const std::size_t v = static_cast<std::size_t>(edges[e].second);
        Step step;
        step.p = graph.getProbabilities()[e];
        step.q = graph.failureProbability(e);
        for (std::size_t x : {u, v}) {
            if (slotOf[x] >= 0) continue;
            slotOf[x] = static_cast<int>(frontier.size());
            frontier.push_back(static_cast<int>(x));
            step.enteringFlag[static_cast<std::size_t>(step.entering++)] = isTerminal[x];
            pending -= isTerminal[x];
        }
        step.slotU = slotOf[u];
        step.slotV = slotOf[v];
        step.width = static_cast<int>(frontier.size());
        step.pending = pending;
        maxWidth = std::max(maxWidth, step.width);
        for (std::size_t x : {u, v}) {
            if (last[x] == k) step.leaving[static_cast<std::size_t>(step.leavingCount++)] = slotOf[x];
        }
        if (step.leavingCount == 2 && step.leaving[0] < step.leaving[1]) std::swap(step.leaving[0], step.leaving[1]);
        const auto leavingEnd = step.leaving.begin() + step.leavingCount;
        for (int slot = 0; slot < step.width; ++slot) {
            if (std::find(step.leaving.begin(), leavingEnd, slot) == leavingEnd) step.stay.push_back(slot);
        }
        for (auto it = step.leaving.begin(); it != leavingEnd; ++it) {
            const std::size_t slot = static_cast<std::size_t>(*it);
            slotOf[static_cast<std::size_t>(frontier[slot])] = -1;
            frontier.erase(frontier.begin() + *it);
            for (std::size_t j = slot; j < frontier.size(); ++j) {
                slotOf[static_cast<std::size_t>(frontier[j])] = static_cast<int>(j);
            }
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

// What the frontier program runs on: the edges that matter in the order taken, with their frontier
// bookkeeping, or the answer when no edge needs deciding.
struct Plan {
    FrontierOutcome outcome = FrontierOutcome::Layers;
    std::vector<std::size_t> order;
    std::vector<Step> steps;
    int maxWidth = 0;
};

Plan makePlan(const PreparedNetwork& network, const std::vector<std::size_t>* givenOrder) {
    const Graph& graph = network.graph;
    if (givenOrder) checkPermutation(*givenOrder, graph.getEdges().size());
    Plan plan;
    plan.outcome = FrontierOutcome::Joined;
    if (network.status == TerminalStatus::AlwaysJoined) return plan;
    plan.outcome = FrontierOutcome::NeverJoined;
    if (network.status == TerminalStatus::NeverJoined) return plan;

    const int n = static_cast<int>(graph.getNodes().size());
    std::vector<std::uint8_t> isTerminal(static_cast<std::size_t>(n) + 1, 0);
    int terminalCount = 0;
    for (int t : network.terminals) {
        if (t < 1 || t > n) throw std::invalid_argument("terminal " + std::to_string(t) + " is not a node");
        terminalCount += isTerminal[static_cast<std::size_t>(t)] == 0;
        isTerminal[static_cast<std::size_t>(t)] = 1;
    }
    plan.outcome = FrontierOutcome::Joined;
    if (terminalCount <= 1) return plan;

    std::vector<std::size_t> relevant;
    plan.outcome = FrontierOutcome::NeverJoined;
    if (!relevantEdges(graph, network.terminals, relevant)) return plan;
    plan.outcome = FrontierOutcome::Layers;
    if (givenOrder) {
        std::vector<std::size_t> rank(graph.getEdges().size());
        for (std::size_t k = 0; k < givenOrder->size(); ++k) rank[(*givenOrder)[k]] = k;
        plan.order = relevant;
        std::sort(plan.order.begin(), plan.order.end(),
                  [&](std::size_t a, std::size_t b) { return rank[a] < rank[b]; });
    } else {
        std::vector<std::pair<int, int>> relevantPairs;
        for (std::size_t e : relevant) relevantPairs.push_back(graph.getEdges()[e]);
        for (std::size_t k : frontierEdgeOrder(n, relevantPairs)) plan.order.push_back(relevant[k]);
    }
    plan.steps = buildSteps(graph, plan.order, isTerminal, terminalCount, plan.maxWidth);
    return plan;
}

// The frontier program over the plan with the narrowest key encoding its width allows.
template <class Sink>
ExactResult runPlan(const Plan& plan, std::size_t stateLimit, const StopToken& stop, Sink& sink,
                    ProgressFeed* feed = nullptr) {
    const PackedLayout layout = packedLayout(std::min(plan.maxWidth, kMaxPackedWidth));
    const int w = plan.maxWidth;
    if (w > kMaxPackedWidth || layout.words > 8)
        return runSteps(plan.steps, StringCodec{}, w, stateLimit, stop, sink, feed);
    if (layout.words <= 1) return runSteps(plan.steps, PackedCodec<1>(layout), w, stateLimit, stop, sink, feed);
    if (layout.words <= 2) return runSteps(plan.steps, PackedCodec<2>(layout), w, stateLimit, stop, sink, feed);
    if (layout.words <= 3) return runSteps(plan.steps, PackedCodec<3>(layout), w, stateLimit, stop, sink, feed);
    if (layout.words <= 4) return runSteps(plan.steps, PackedCodec<4>(layout), w, stateLimit, stop, sink, feed);
    return runSteps(plan.steps, PackedCodec<8>(layout), w, stateLimit, stop, sink, feed);
}

ExactResult evaluate(const PreparedNetwork& network, const std::vector<std::size_t>* givenOrder,
                     std::size_t stateLimit, const StopToken& stop, const ExactProgressReport& report) {
    const Plan plan = makePlan(network, givenOrder);
    ExactResult result;
    if (plan.outcome != FrontierOutcome::Layers) {
        result.unreliability = plan.outcome == FrontierOutcome::NeverJoined ? 1.0 : 0.0;
        return result;
    }
    CompensatedSum unreliability;
    MassSink sink(unreliability);
    std::optional<ProgressFeed> feed;
    if (report.progress) feed.emplace(report, plan.steps, plan.maxWidth);
    result = runPlan(plan, stateLimit, stop, sink, feed ? &*feed : nullptr);
    result.unreliability = static_cast<double>(unreliability.value());
    return result;
}

}  // namespace

ExactResult exactUnreliability(const PreparedNetwork& network, std::size_t stateLimit, const StopToken& stop,
                               const ExactProgressReport& report) {
    const RunTimer timer;
    ExactResult result = evaluate(network, nullptr, stateLimit, stop, report);
    result.cpuSeconds = timer.cpuSeconds();
    result.elapsedSeconds = timer.wallSeconds();
    return result;
}

ExactResult exactUnreliabilityInOrder(const PreparedNetwork& network, const std::vector<std::size_t>& edgeOrder,
                                      std::size_t stateLimit, const StopToken& stop) {
    const RunTimer timer;
    ExactResult result = evaluate(network, &edgeOrder, stateLimit, stop, ExactProgressReport());
    result.cpuSeconds = timer.cpuSeconds();
    result.elapsedSeconds = timer.wallSeconds();
    return result;
}

int exactFrontierWidth(const PreparedNetwork& network) { return makePlan(network, nullptr).maxWidth; }

FrontierShape frontierLayers(const PreparedNetwork& network, FrontierLayerVisitor& visitor, std::size_t stateLimit,
                             const StopToken& stop) {
    const Plan plan = makePlan(network, nullptr);
    FrontierShape shape;
    shape.outcome = plan.outcome;
    shape.order = plan.order;
    if (plan.outcome != FrontierOutcome::Layers) return shape;
    LayerRecorder recorder(plan.order, visitor);
    const ExactResult run = runPlan(plan, stateLimit, stop, recorder);
    shape.frontierWidth = run.frontierWidth;
    shape.peakStates = run.peakStates;
    return shape;
}

}  // namespace tarnwick
