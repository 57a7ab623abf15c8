#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "zrmesh/FreshPages.h"
#include "zrmesh/Parallel.h"

namespace zrmesh {

// Welds the corners of one load at once, as inserting them one by one into
// a map from key to vertex would: corners with equal keys share a vertex,
// vertices are numbered in the order distinct corners first appear and
// keep that first corner's value. The result does not depend on the number
// of workers.
//
// The work runs in stages that each walk memory in order or stay within a
// core's cache (one hash table for the whole load would miss the cache on
// nearly every corner), and that allocate little: fresh memory costs as
// much as the welding itself.
//  1. Runs of corners in load order, in parallel: neighbouring triangles
//     share most corners, so each run keeps only its corners that differ
//     (Traits::runSame), in order of first appearance (its entries). Each
//     run then files its entries by the partition of their key hash.
//  2. The runs' entries in run order form the load's entry list. Each
//     partition, in parallel, visits its share of every run in list order
//     and finds for each entry the first entry of the list with its key
//     (Traits::keySame).
//  3. In list order, an entry that is its own first becomes the next
//     vertex; the others take their first's vertex. In parallel by runs.
//  4. Every corner, in parallel, takes its entry's vertex.
//
// Traits gives the corner type `Corner` and
//   static uint32_t runHash(const Corner&);  // for runSame
//   static bool runSame(const Corner&, const Corner&);
//   static uint32_t keyHash(const Corner&);  // equal keys, equal hashes
//   static bool keySame(const Corner&, const Corner&);
// Corners that are runSame must be keySame.
template <class Traits>
class CornerWeld {
public:
    using Corner = typename Traits::Corner;
    static_assert(std::is_trivially_copyable<Corner>::value, "corners are copied as plain values");

    // Corners are taken in runs of this many: whole triangles, and few
    // enough that a run's table of twice as many slots fits a core's cache.
    static constexpr size_t runLength = 3 * 5461;
    static_assert(runLength <= 0xFFFF, "a run's entry numbers share a tag with 16 bits of hash");

    // n corners (below 2^32 - 1); out (n entries) is the welding's working
    // storage and receives each corner's vertex once finish(vertices) has
    // run.
    CornerWeld(size_t n, uint32_t* out, unsigned workers)
        : m_n(n), m_runs((n + runLength - 1) / runLength), m_out(out)
    {
        m_workers = static_cast<unsigned>(std::max<size_t>(1, std::min<size_t>(workers, m_runs / 2)));
        // About a partition per run, at most 1024: a partition's table and
        // entries then stay within a core's cache.
        while (m_bits < 10 && (size_t(1) << m_bits) < m_runs) {
            ++m_bits;
        }
        m_parts = size_t(1) << m_bits;
        if (n == 0) {
            return;
        }
        // Room for every corner, of which the runs take only what they
        // keep, one after the other: the pages touched lie together, large
        // pages serve them, and they are handed back at once.
        m_entries = rawArray<Entry>(n);
        adviseLargePages(m_entries.get(), n * sizeof(Entry));
        m_place = rawArray<uint16_t>(n);
        adviseLargePages(m_place.get(), n * sizeof(uint16_t));
        m_entryCount.assign(m_runs, 0);
        m_runStart.assign(m_runs, 0);
        // Each run fills its row, and each worker makes its own table: what
        // is set up here runs on one thread before any worker starts.
        m_partBegin = rawArray<uint16_t>(m_runs * (m_parts + 1));
        m_runTables.resize(m_workers);
        m_scratch.resize(m_workers);
        m_buffers.resize(m_workers);
    }

    size_t runs() const { return m_runs; }
    unsigned workers() const { return m_workers; }

    // Stage 1 for runs [firstRun, firstRun + count): fetch(first corner,
    // corner count, into, worker) copies those corners and answers false
    // when it cannot. Runs may come in several calls, each once. After a
    // run done, progress(corners fetched so far) runs on worker 0. False
    // when a fetch failed.
    template <class Fetch, class Progress>
    bool addRuns(size_t firstRun, size_t count, Fetch fetch, Progress progress)
    {
        std::atomic<bool> failed{false};
        parallelTasks(count, m_workers, [&](size_t task, size_t w) {
            const size_t r = firstRun + task;
            const size_t begin = r * runLength;
            const size_t len = std::min(runLength, m_n - begin);
            std::vector<Corner>& corners = m_buffers[w];
            corners.resize(runLength);
            if (failed || !fetch(begin, len, corners.data(), static_cast<unsigned>(w))) {
                failed = true;
                return;
            }
            fileRun(r, corners.data(), len, w);
            const size_t done = m_fetched += len;
            if (w == 0) {
                progress(done);
            }
        });
        return !failed;
    }
    template <class Fetch>
    bool addRuns(size_t firstRun, size_t count, Fetch fetch)
    {
        return addRuns(firstRun, count, fetch, [](size_t) {});
    }

    // Stages 2 to 4, once every run is in: new vertices are appended.
    void finish(std::vector<Corner>& vertices)
    {
        finish(vertices, [this](size_t corner, uint32_t vertex) { m_out[corner] = vertex; });
    }
    // The same, with each corner's vertex handed to store(corner, vertex)
    // instead of written to out, which then holds only the welding's own
    // working numbers: for a caller that keeps the vertices elsewhere.
    template <class Store>
    void finish(std::vector<Corner>& vertices, Store store)
    {
        if (m_n == 0) {
            return;
        }
        m_buffers.clear();
        m_scratch.clear();
        m_runTables.clear();
        const size_t runs = m_runs;
        const size_t parts = m_parts;
        std::vector<size_t> runBase(runs + 1, 0);
        for (size_t r = 0; r < runs; ++r) {
            runBase[r + 1] = runBase[r] + m_entryCount[r];
        }
        const size_t total = runBase[runs];

        // Each partition's shares, run after run: share (p, r) is
        // [shareStart[p * runs + r], shareStart[(p + 1) * runs + r]).
        // Each row is written by one worker.
        std::vector<uint16_t> shareStart((parts + 1) * runs);
        parallelRanges(parts + 1, 64, [&](size_t firstPart, size_t endPart) {
            for (size_t p = firstPart; p < endPart; ++p) {
                for (size_t r = 0; r < runs; ++r) {
                    shareStart[p * runs + r] = m_partBegin[r * (parts + 1) + p];
                }
            }
        });
        m_partBegin.reset();

        // 2. Each entry finds the list place of its key's first entry,
        //    written beside it by filing place: firstBySlot[runBase[r] + s]
        //    for the entry filed in slot s of run r.
        std::unique_ptr<uint32_t[]> firstBySlot = rawArray<uint32_t>(total);
        std::vector<std::unique_ptr<FirstTable<KeySame>>> partTables(m_workers);
        std::vector<std::vector<Entry>> heldBy(m_workers);
        Entry* entries = m_entries.get();
        auto weldPartition = [&](size_t p, size_t w) {
            const uint16_t* begins = shareStart.data() + p * runs;
            const uint16_t* ends = begins + runs;
            size_t count = 0;
            for (size_t r = 0; r < runs; ++r) {
                count += ends[r] - begins[r];
            }
            auto& table = partTables[w];
            if (!table || !table->fits(count)) {
                table = std::make_unique<FirstTable<KeySame>>(capacityFor(count));
            }
            // The entries visited so far, by visiting number, with their
            // list places: what the table compares against.
            std::vector<Entry>& held = heldBy[w];
            held.clear();
            held.reserve(count);
            // Each share lies in another run's stretch, far from the last:
            // asking for a share ahead hides the miss the hardware cannot
            // foresee.
            constexpr size_t ahead = 4;
            for (size_t r = 0; r < std::min(ahead, runs); ++r) {
                __builtin_prefetch(entries + m_runStart[r] + begins[r]);
            }
            for (size_t r = 0; r < runs; ++r) {
                if (r + ahead < runs) {
                    __builtin_prefetch(entries + m_runStart[r + ahead] + begins[r + ahead]);
                }
                const Entry* filed = entries + m_runStart[r];
                uint32_t* firstOf = firstBySlot.get() + runBase[r];
                for (size_t slot = begins[r]; slot < ends[r]; ++slot) {
                    const Entry& e = filed[slot];
                    const uint32_t number = static_cast<uint32_t>(held.size());
                    const uint32_t listPlace = static_cast<uint32_t>(runBase[r] + (e.tag & 0xFFFF));
                    held.push_back(Entry{e.corner, listPlace});
                    const uint32_t first = table->first(e.corner, e.tag >> 16, number, held.data());
                    firstOf[slot] = held[first].tag;
                }
            }
            table->clear();
        };
        // Neighbouring partitions write to the same cache lines of a run, so
        // each worker takes a stretch of them rather than one at a time;
        // a few stretches a worker, taken as workers come free, so a worker
        // that starts late on a busy machine holds up no other.
        const size_t stretch = std::max<size_t>(1, parts / (4 * size_t(m_workers)));
        parallelTasks((parts + stretch - 1) / stretch, m_workers, [&](size_t task, size_t w) {
            for (size_t p = task * stretch; p < std::min(parts, (task + 1) * stretch); ++p) {
                weldPartition(p, w);
            }
        });
        partTables.clear();

        // 3. Vertices in list order: each run counts its firsts, then
        //    numbers them.
        // The passes read the compact firstBySlot rather than the entries,
        // which lie four times as wide; only a first's corner is read there.
        const uint16_t* place = m_place.get();
        auto firstPlaceOf = [&](size_t r, uint32_t k) { return firstBySlot[runBase[r] + place[m_runStart[r] + k]]; };
        std::vector<size_t> firstsBefore(runs + 1, 0);
        parallelTasks(runs, m_workers, [&](size_t r, size_t) {
            size_t count = 0;
            for (uint32_t k = 0; k < m_entryCount[r]; ++k) {
                count += firstPlaceOf(r, k) == runBase[r] + k;
            }
            firstsBefore[r + 1] = count;
        });
        for (size_t r = 0; r < runs; ++r) {
            firstsBefore[r + 1] += firstsBefore[r];
        }
        // The vertex of every first, at its list place; only firsts' places
        // are written.
        std::unique_ptr<uint32_t[]> vertexOfEntry = rawArray<uint32_t>(total);
        const size_t base = vertices.size();
        resizeTaken(vertices, base + firstsBefore[runs]);
        parallelTasks(runs, m_workers, [&](size_t r, size_t) {
            uint32_t next = static_cast<uint32_t>(base + firstsBefore[r]);
            for (uint32_t k = 0; k < m_entryCount[r]; ++k) {
                if (firstPlaceOf(r, k) == runBase[r] + k) {
                    vertices[next] = entries[m_runStart[r] + place[m_runStart[r] + k]].corner;
                    vertexOfEntry[runBase[r] + k] = next++;
                }
            }
        });

        // 4. Every corner takes its entry's vertex, which is its first's:
        //    gathered per run into a table that stays in the cache.
        std::vector<std::vector<uint32_t>> vertexOfRunEntry(m_workers);
        parallelTasks(runs, m_workers, [&](size_t r, size_t w) {
            std::vector<uint32_t>& vertexOf = vertexOfRunEntry[w];
            vertexOf.resize(m_entryCount[r]);
            for (uint32_t k = 0; k < m_entryCount[r]; ++k) {
                vertexOf[k] = vertexOfEntry[firstPlaceOf(r, k)];
            }
            const size_t begin = r * runLength;
            const size_t end = std::min(m_n, begin + runLength);
            for (size_t i = begin; i < end; ++i) {
                store(i, vertexOf[m_out[i]]);
            }
        });
        m_entries.reset();
        m_place.reset();
    }

private:
    // A corner with a tag: in a run's own list its key hash; once filed by
    // partition, the low 16 bits of that hash above its number in the run.
    struct Entry {
        Corner corner;
        uint32_t tag;
    };

    struct RunSame {
        bool operator()(const Corner& a, const Corner& b) const { return Traits::runSame(a, b); }
    };
    struct KeySame {
        bool operator()(const Corner& a, const Corner& b) const { return Traits::keySame(a, b); }
    };

    // Open addressing over entry numbers: finds the first offered entry
    // that matches, in the order entries are offered.
    template <typename Same>
    class FirstTable {
    public:
        explicit FirstTable(size_t capacity) : m_slots(capacity, 0), m_mask(capacity - 1) {}

        // The number of the first offered entry matching c; c is entry
        // `number` when it is the first. entries[k] must hold entry k.
        uint32_t first(const Corner& c, uint32_t hash, uint32_t number, const Entry* entries)
        {
            Same same;
            for (size_t slot = hash & m_mask;; slot = (slot + 1) & m_mask) {
                const uint32_t held = m_slots[slot];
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

        void prefetch(uint32_t hash) const { __builtin_prefetch(&m_slots[hash & m_mask]); }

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

    // Storage that is not touched before it is written, so only the pages
    // really filled are ever faulted in.
    template <typename T>
    static std::unique_ptr<T[]> rawArray(size_t n)
    {
        static_assert(std::is_trivially_destructible<T>::value, "raw storage");
        return std::unique_ptr<T[]>(static_cast<T*>(::operator new[](n * sizeof(T))));
    }

    static size_t capacityFor(size_t entries)
    {
        size_t capacity = 64;
        while (capacity < 2 * entries) {
            capacity *= 2;
        }
        return capacity;
    }

    size_t partOf(uint32_t hash) const { return m_bits == 0 ? size_t(0) : size_t(hash >> (32 - m_bits)); }

    // m_out[begin + i] = the number of corner i's entry in run r. The run's
    // entries sit in its own stretch of m_entries from m_runStart[r], filed
    // by partition; m_place[m_runStart[r] + k] tells where entry k was filed.
    void fileRun(size_t r, const Corner* corners, size_t len, size_t w)
    {
        const size_t begin = r * runLength;
        std::unique_ptr<FirstTable<RunSame>>& own = m_runTables[w];
        if (!own) {
            own = std::make_unique<FirstTable<RunSame>>(capacityFor(runLength));
        }
        FirstTable<RunSame>& table = *own;
        std::vector<Entry>& list = m_scratch[w];
        list.resize(runLength);
        uint32_t count = 0;
        // The table's slots are asked for a few corners ahead: a probe
        // otherwise waits on its slot's line nearly every time.
        constexpr size_t ahead = 8;
        uint32_t hashes[ahead];
        for (size_t i = 0; i < std::min(ahead, len); ++i) {
            hashes[i] = Traits::runHash(corners[i]);
            table.prefetch(hashes[i]);
        }
        for (size_t i = 0; i < len; ++i) {
            const Corner& c = corners[i];
            const uint32_t hash = hashes[i % ahead];
            if (i + ahead < len) {
                hashes[i % ahead] = Traits::runHash(corners[i + ahead]);
                table.prefetch(hashes[i % ahead]);
            }
            const uint32_t first = table.first(c, hash, count, list.data());
            if (first == count) {
                list[count++] = Entry{c, Traits::keyHash(c)};
            }
            m_out[begin + i] = first;
        }
        table.clear();
        m_entryCount[r] = count;
        const size_t start = m_kept.fetch_add(count);
        m_runStart[r] = start;

        uint16_t* starts = m_partBegin.get() + r * (m_parts + 1);
        std::fill(starts, starts + m_parts + 1, uint16_t(0));
        for (uint32_t k = 0; k < count; ++k) {
            ++starts[partOf(list[k].tag) + 1];
        }
        for (size_t p = 0; p < m_parts; ++p) {
            starts[p + 1] = static_cast<uint16_t>(starts[p + 1] + starts[p]);
        }
        std::vector<uint16_t> at(starts, starts + m_parts);
        Entry* filed = m_entries.get() + start;
        uint16_t* placeOf = m_place.get() + start;
        for (uint32_t k = 0; k < count; ++k) {
            const uint16_t slot = at[partOf(list[k].tag)]++;
            // The partition holds the hash's high bits; the low 16 stay for
            // its table, beside the entry's number in the run.
            filed[slot] = Entry{list[k].corner, (list[k].tag << 16) | k};
            placeOf[k] = slot;
        }
    }

    size_t m_n;
    size_t m_runs;
    uint32_t* m_out;
    unsigned m_workers = 1;
    unsigned m_bits = 0;
    size_t m_parts = 1;
    std::unique_ptr<Entry[]> m_entries;
    std::unique_ptr<uint16_t[]> m_place;
    std::vector<uint32_t> m_entryCount;
    // Where run r's entries and places start in m_entries and m_place: runs
    // take their room as they finish, in any order.
    std::vector<size_t> m_runStart;
    std::atomic<size_t> m_kept{0};
    // m_partBegin[r * (parts + 1) + p]: where run r's share of partition p
    // starts.
    std::unique_ptr<uint16_t[]> m_partBegin;
    std::vector<std::unique_ptr<FirstTable<RunSame>>> m_runTables;
    std::vector<std::vector<Entry>> m_scratch;
    std::vector<std::vector<Corner>> m_buffers;
    std::atomic<size_t> m_fetched{0};
};

} // namespace zrmesh
