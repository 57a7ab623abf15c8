#include "CornerWelder.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <type_traits>

#include "zrmesh/Parallel.h"
#include "zrmesh/STLParser.h"

namespace zrmesh {

// The work runs in stages that each walk memory in order or stay within a
// core's cache (one hash table for the whole load would miss the cache on
// nearly every corner), and that allocate little: fresh memory costs as
// much as the welding itself.
//  1. Runs of corners in file order, in parallel: neighbouring triangles
//     share most corners, so each run keeps only its corners with distinct
//     bits, in order of first appearance (its entries). Each run then files
//     its entries by the partition of their key hash.
//  2. The runs' entries in run order form the load's entry list. Each
//     partition, in parallel, visits its share of every run in list order
//     and finds for each entry the first entry of the list with its key.
//  3. In list order, an entry that is its own first becomes the next
//     vertex; the others take their first's vertex. In parallel by runs.
//  4. Every corner, in parallel, takes its entry's vertex.

static_assert(CornerWelder::runLength <= 0xFFFF, "a run's entry numbers share a tag with 16 bits of hash");

namespace {

// The top 32 bits of a key's hash: the partition comes from its high bits,
// table slots from its low ones.
uint32_t keyHash(const Vector3& corner)
{
    return static_cast<uint32_t>(STLParser::HashFunc()(_Vertex3(corner)) >> 32);
}

struct Bits {
    uint32_t x, y, z;

    explicit Bits(const Vector3& c) { std::memcpy(this, &c, sizeof *this); }
    bool operator==(const Bits& o) const { return x == o.x && y == o.y && z == o.z; }
    uint32_t hash() const
    {
        uint64_t h = (x * 0x9E3779B97F4A7C15ull) ^ (y * 0xC2B2AE3D27D4EB4Full) ^ (z * 0x165667B19E3779F9ull);
        return static_cast<uint32_t>(h >> 32);
    }
};

// A corner with a tag: in a run's own list its key hash; once filed by
// partition, the low 16 bits of that hash above its number in the run;
// after its partition's pass, the list place of its key's first entry.
struct Entry {
    Vector3 corner;
    uint32_t tag;
};

// Storage that is not touched before it is written, so only the pages
// really filled are ever faulted in.
template <typename T>
std::unique_ptr<T[]> rawArray(size_t n)
{
    static_assert(std::is_trivially_destructible<T>::value, "raw storage");
    return std::unique_ptr<T[]>(static_cast<T*>(::operator new[](n * sizeof(T))));
}

size_t capacityFor(size_t entries)
{
    size_t capacity = 64;
    while (capacity < 2 * entries) {
        capacity *= 2;
    }
    return capacity;
}

// Open addressing over entry numbers: finds the first offered entry that
// matches, in the order entries are offered.
template <typename Same>
class FirstTable {
public:
    explicit FirstTable(size_t capacity) : m_slots(capacity, 0), m_mask(capacity - 1) {}

    // The number of the first offered entry matching c; c is entry `number`
    // when it is the first. entries[k] must hold entry k.
    uint32_t first(const Vector3& c, uint32_t hash, uint32_t number, const Entry* entries)
    {
        Same same;
        for (size_t slot = hash & m_mask;; slot = (slot + 1) & m_mask) {
            uint32_t held = m_slots[slot];
            if (held == 0) {
                m_slots[slot] = number + 1;
                m_used.push_back(static_cast<uint32_t>(slot));
                return number;
            }
            if (same(entries[held - 1].corner, c)) {
                return held - 1;
            }
        }
    }

    void clear()
    {
        for (uint32_t slot : m_used) {
            m_slots[slot] = 0;
        }
        m_used.clear();
    }

    bool fits(size_t entries) const { return 2 * entries <= m_slots.size(); }

private:
    std::vector<uint32_t> m_slots; // entry number + 1, 0 for empty
    size_t m_mask;
    std::vector<uint32_t> m_used;
};

struct SameBits {
    bool operator()(const Vector3& a, const Vector3& b) const { return Bits(a) == Bits(b); }
};

// Equal bits give equal keys; other floats may still share a key.
struct SameKey {
    bool operator()(const Vector3& a, const Vector3& b) const
    {
        return Bits(a) == Bits(b) || _Vertex3(a) == _Vertex3(b);
    }
};

} // namespace

bool CornerWelder::weld(size_t n, const Fetch& fetch, std::vector<Vector3>& vertices, uint32_t* out,
                        unsigned workers, const Progress& progress)
{
    if (n == 0) {
        return true;
    }
    const size_t runs = (n + runLength - 1) / runLength;
    workers = static_cast<unsigned>(std::max<size_t>(1, std::min<size_t>(workers, runs / 2)));
    // About a partition per run, at most 1024: a partition's table and
    // entries then stay within a core's cache.
    unsigned bits = 0;
    while (bits < 10 && (size_t(1) << bits) < runs) {
        ++bits;
    }
    const size_t parts = size_t(1) << bits;
    auto partOf = [bits](uint32_t hash) { return bits == 0 ? size_t(0) : size_t(hash >> (32 - bits)); };

    // 1. out[i] = the number of corner i's entry in its run. A run's entries
    //    sit in its own stretch of `entries`, filed by partition; place[k]
    //    tells where entry k was filed.
    auto entries = rawArray<Entry>(n);
    auto place = rawArray<uint16_t>(n);
    std::vector<uint32_t> entryCount(runs);
    // partBegin[r * (parts + 1) + p]: where run r's share of partition p starts.
    std::vector<uint16_t> partBegin(runs * (parts + 1));
    std::vector<FirstTable<SameBits>> runTables(workers, FirstTable<SameBits>(capacityFor(runLength)));
    std::vector<std::vector<Entry>> scratch(workers);
    std::vector<std::vector<Vector3>> buffers(workers);
    std::atomic<bool> failed{false};
    std::atomic<size_t> fetched{0};
    parallelTasks(runs, workers, [&](size_t r, unsigned w) {
        size_t begin = r * runLength;
        size_t len = std::min(runLength, n - begin);
        std::vector<Vector3>& corners = buffers[w];
        corners.resize(runLength);
        if (failed || !fetch(begin, len, corners.data(), w)) {
            failed = true;
            return;
        }
        FirstTable<SameBits>& table = runTables[w];
        std::vector<Entry>& list = scratch[w];
        list.resize(runLength);
        uint32_t count = 0;
        for (size_t i = 0; i < len; ++i) {
            const Vector3& c = corners[i];
            uint32_t first = table.first(c, Bits(c).hash(), count, list.data());
            if (first == count) {
                list[count++] = Entry{c, keyHash(c)};
            }
            out[begin + i] = first;
        }
        table.clear();
        entryCount[r] = count;

        uint16_t* starts = partBegin.data() + r * (parts + 1);
        std::fill(starts, starts + parts + 1, uint16_t(0));
        for (uint32_t k = 0; k < count; ++k) {
            ++starts[partOf(list[k].tag) + 1];
        }
        for (size_t p = 0; p < parts; ++p) {
            starts[p + 1] = static_cast<uint16_t>(starts[p + 1] + starts[p]);
        }
        std::vector<uint16_t> at(starts, starts + parts);
        Entry* filed = entries.get() + begin;
        uint16_t* placeOf = place.get() + begin;
        for (uint32_t k = 0; k < count; ++k) {
            uint16_t slot = at[partOf(list[k].tag)]++;
            // The partition holds the hash's high bits; the low 16 stay for
            // its table, beside the entry's number in the run.
            filed[slot] = Entry{list[k].corner, (list[k].tag << 16) | k};
            placeOf[k] = slot;
        }

        size_t done = fetched += len;
        if (w == 0 && progress) {
            progress(done);
        }
    });
    if (failed) {
        return false;
    }
    if (progress) {
        progress(n);
    }
    buffers.clear();
    scratch.clear();
    runTables.clear();

    std::vector<size_t> runBase(runs + 1, 0);
    for (size_t r = 0; r < runs; ++r) {
        runBase[r + 1] = runBase[r] + entryCount[r];
    }
    const size_t total = runBase[runs];

    // Each partition's shares, run after run: share (p, r) is
    // [shareStart[p * runs + r], shareStart[(p + 1) * runs + r]).
    std::vector<uint16_t> shareStart((parts + 1) * runs);
    for (size_t r = 0; r < runs; ++r) {
        for (size_t p = 0; p <= parts; ++p) {
            shareStart[p * runs + r] = partBegin[r * (parts + 1) + p];
        }
    }
    partBegin = std::vector<uint16_t>();

    // 2. An entry's tag becomes the list place of its key's first entry.
    std::vector<std::unique_ptr<FirstTable<SameKey>>> partTables(workers);
    std::vector<std::vector<Entry>> heldBy(workers);
    auto weldPartition = [&](size_t p, unsigned w) {
        const uint16_t* begins = shareStart.data() + p * runs;
        const uint16_t* ends = begins + runs;
        size_t count = 0;
        for (size_t r = 0; r < runs; ++r) {
            count += ends[r] - begins[r];
        }
        auto& table = partTables[w];
        if (!table || !table->fits(count)) {
            table = std::make_unique<FirstTable<SameKey>>(capacityFor(count));
        }
        // The entries visited so far, by visiting number, with their list
        // places: what the table compares against.
        std::vector<Entry>& held = heldBy[w];
        held.clear();
        held.reserve(count);
        for (size_t r = 0; r < runs; ++r) {
            Entry* filed = entries.get() + r * runLength;
            for (size_t slot = begins[r]; slot < ends[r]; ++slot) {
                Entry& e = filed[slot];
                uint32_t number = static_cast<uint32_t>(held.size());
                uint32_t listPlace = static_cast<uint32_t>(runBase[r] + (e.tag & 0xFFFF));
                held.push_back(Entry{e.corner, listPlace});
                uint32_t first = table->first(e.corner, e.tag >> 16, number, held.data());
                e.tag = held[first].tag;
            }
        }
        table->clear();
    };
    // Neighbouring partitions write to the same cache lines of a run, so
    // each worker takes a stretch of them rather than one at a time.
    parallelChunks(parts, workers, [&](size_t w, size_t firstPart, size_t endPart) {
        for (size_t p = firstPart; p < endPart; ++p) {
            weldPartition(p, w);
        }
    });
    partTables.clear();

    // 3. Vertices in list order: each run counts its firsts, then numbers
    //    them; then the others take their first's number.
    auto firstPlaceOf = [&](size_t r, uint32_t k) { return entries[r * runLength + place[r * runLength + k]].tag; };
    std::vector<size_t> firstsBefore(runs + 1, 0);
    parallelTasks(runs, workers, [&](size_t r, unsigned) {
        size_t count = 0;
        for (uint32_t k = 0; k < entryCount[r]; ++k) {
            count += firstPlaceOf(r, k) == runBase[r] + k;
        }
        firstsBefore[r + 1] = count;
    });
    for (size_t r = 0; r < runs; ++r) {
        firstsBefore[r + 1] += firstsBefore[r];
    }
    std::vector<uint32_t> vertexOfEntry(total);
    const size_t base = vertices.size();
    vertices.resize(base + firstsBefore[runs]);
    parallelTasks(runs, workers, [&](size_t r, unsigned) {
        uint32_t next = static_cast<uint32_t>(base + firstsBefore[r]);
        for (uint32_t k = 0; k < entryCount[r]; ++k) {
            if (firstPlaceOf(r, k) == runBase[r] + k) {
                vertices[next] = entries[r * runLength + place[r * runLength + k]].corner;
                vertexOfEntry[runBase[r] + k] = next++;
            }
        }
    });
    parallelTasks(runs, workers, [&](size_t r, unsigned) {
        for (uint32_t k = 0; k < entryCount[r]; ++k) {
            uint32_t firstPlace = firstPlaceOf(r, k);
            if (firstPlace != runBase[r] + k) {
                vertexOfEntry[runBase[r] + k] = vertexOfEntry[firstPlace];
            }
        }
    });
    entries.reset();
    place.reset();

    // 4. Every corner takes its entry's vertex.
    parallelTasks(runs, workers, [&](size_t r, unsigned) {
        size_t begin = r * runLength;
        size_t end = std::min(n, begin + runLength);
        const uint32_t* vertexOf = vertexOfEntry.data() + runBase[r];
        for (size_t i = begin; i < end; ++i) {
            out[i] = vertexOf[out[i]];
        }
    });
    return true;
}

void CornerWelder::weld(const Vector3* corners, size_t n, std::vector<Vector3>& vertices, uint32_t* out,
                        unsigned workers)
{
    weld(
        n,
        [corners](size_t first, size_t count, Vector3* into, unsigned) {
            std::copy(corners + first, corners + first + count, into);
            return true;
        },
        vertices, out, workers);
}

} // namespace zrmesh
