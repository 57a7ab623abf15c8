#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "zrmesh/Parallel.h"
#include "zrmesh/MeshHole.h"
#include "zrmesh/Vector3.h"

namespace zrmesh {
namespace holes {

// Large arrays that growths walk at random go on huge pages where the
// system allows it: a growth over millions of faces otherwise spends most
// of its time on address translation.
template <typename T>
class LargeArrayAllocator {
public:
    using value_type = T;
    LargeArrayAllocator() = default;
    template <typename U>
    LargeArrayAllocator(const LargeArrayAllocator<U>&) noexcept
    {
    }
    T* allocate(size_t n)
    {
        const size_t bytes = n * sizeof(T);
        if (bytes < kHuge) {
            return static_cast<T*>(::operator new(bytes, std::align_val_t(alignof(T))));
        }
        const size_t rounded = (bytes + kHuge - 1) / kHuge * kHuge;
        void* p = std::aligned_alloc(kHuge, rounded);
        if (!p) {
            throw std::bad_alloc();
        }
#ifdef MADV_HUGEPAGE
        ::madvise(p, rounded, MADV_HUGEPAGE);
#endif
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t n) noexcept
    {
        if (n * sizeof(T) < kHuge) {
            ::operator delete(p, std::align_val_t(alignof(T)));
        } else {
            std::free(p);
        }
    }
    template <typename U>
    bool operator==(const LargeArrayAllocator<U>&) const noexcept
    {
        return true;
    }
    template <typename U>
    bool operator!=(const LargeArrayAllocator<U>&) const noexcept
    {
        return false;
    }

private:
    static constexpr size_t kHuge = size_t(2) << 20;
};

template <typename T>
using LargeArray = std::vector<T, LargeArrayAllocator<T>>;

// Threads only pay off on long loops.
inline unsigned workersFor(size_t count)
{
    return count >= 32768 ? threadCount() : 1u;
}

// One byte per face (or vertex): the low two bits hold the ring of a face
// during a growth, each higher bit marks one of up to six sets being built
// at a time. A set clears its bit from its own members when it goes, so
// starting one costs nothing however large the mesh.
class MarkBank {
public:
    static constexpr uint8_t kRingBits = 3;

    void resize(size_t n) { m_marks.assign(n, 0); }
    uint8_t takeBit()
    {
        for (uint8_t bit = 4; bit != 0; bit = static_cast<uint8_t>(bit << 1)) {
            if (!(m_used & bit)) {
                m_used |= bit;
                return bit;
            }
        }
        throw std::logic_error("hole search: too many face sets at once");
    }
    void releaseBit(uint8_t bit) { m_used &= static_cast<uint8_t>(~bit); }
    uint8_t& operator[](size_t i) { return m_marks[i]; }
    bool empty() const { return m_marks.empty(); }
    size_t size() const { return m_marks.size(); }

private:
    LargeArray<uint8_t> m_marks;
    uint8_t m_used = 0;
};

// A set of faces (or vertices) being grown: its marks for the look-ups,
// its members in the order they came.
class FaceCollector {
public:
    explicit FaceCollector(MarkBank& bank) : m_bank(bank), m_bit(bank.takeBit()) {}
    ~FaceCollector()
    {
        for (int32_t f : m_faces) {
            m_bank[static_cast<size_t>(f)] &= static_cast<uint8_t>(~m_bit);
        }
        m_bank.releaseBit(m_bit);
    }
    FaceCollector(const FaceCollector&) = delete;
    FaceCollector& operator=(const FaceCollector&) = delete;

    bool insert(int32_t face)
    {
        uint8_t& mark = m_bank[static_cast<size_t>(face)];
        if (mark & m_bit) {
            return false;
        }
        m_faces.push_back(face);
        mark |= m_bit;
        return true;
    }
    bool contains(int32_t face) const { return (m_bank[static_cast<size_t>(face)] & m_bit) != 0; }
    size_t size() const { return m_faces.size(); }
    const std::vector<int32_t>& faces() const { return m_faces; }
    std::vector<int32_t> sorted() const
    {
        std::vector<int32_t> out;
        if (m_faces.size() > m_bank.size() / 32) {
            // A large set: reading its marks in order beats sorting it.
            out.reserve(m_faces.size());
            for (size_t f = 0; f < m_bank.size(); ++f) {
                if (m_bank[f] & m_bit) {
                    out.push_back(static_cast<int32_t>(f));
                }
            }
        } else {
            out = m_faces;
            std::sort(out.begin(), out.end());
        }
        return out;
    }

private:
    MarkBank& m_bank;
    uint8_t m_bit;
    std::vector<int32_t> m_faces;
};

// What the growths read of a face, in one cache line: a growth over
// millions of faces is bound by memory, not by arithmetic.
struct alignas(64) FaceInfo {
    int32_t across[3]; // the face across each edge (-1: none)
    Vector3 normal;
    Vector3 corner[3];
};

// What one thread of the search needs to grow face sets.
struct WorkerScratch {
    MarkBank faces;
    MarkBank vertices;
    std::vector<int32_t> remap;
};

} // namespace holes

struct MeshHole::Scratch {
    holes::LargeArray<holes::FaceInfo> faces;
    std::vector<std::unique_ptr<holes::WorkerScratch>> workers;
    size_t faceCount = 0;
    size_t vertexCount = 0;

    // Made on first use; make them before threads share them out.
    holes::WorkerScratch& worker(size_t w)
    {
        while (workers.size() <= w) {
            auto s = std::make_unique<holes::WorkerScratch>();
            s->faces.resize(faceCount);
            workers.push_back(std::move(s));
        }
        return *workers[w];
    }
};

namespace holes {

inline void faceCorners(const std::vector<uint32_t>& indices, int32_t face, int32_t& a, int32_t& b, int32_t& c)
{
    size_t base = static_cast<size_t>(face) * 3;
    a = static_cast<int32_t>(indices[base]);
    b = static_cast<int32_t>(indices[base + 1]);
    c = static_cast<int32_t>(indices[base + 2]);
}

// The unit direction from the axis through point along dir out to q.
inline Vector3 radialDirection(const Vector3& q, const Vector3& point, const Vector3& dir)
{
    Vector3 foot = point + dir * (q - point).dotProduct(dir);
    Vector3 r = q - foot;
    r.normalise();
    return r;
}

template <typename Map>
auto& strictAt(Map& map, const typename Map::key_type& key)
{
    auto it = map.find(key);
    if (it == map.end()) {
        throw MeshHole::MissingKey("hole search: key not found");
    }
    return it->second;
}

// The line that goes on from a vertex of degree 2 after arriving by line.
inline int32_t nextLine(int32_t line, const std::vector<int32_t>& list)
{
    return (line == list[0] && list.size() > 1) ? list[1] : list[0];
}

// Walks the cycle through start, leaving it by line, and takes each vertex
// out of the map on the way; the cycle comes back stored open.
// otherEnd(line, v) is the far end of a line from v.
template <typename OtherEnd>
MeshHole::VertexLoop walkCycle(MeshHole::PointLineMap& map, MeshHole::PointLineMap::iterator start, int32_t line,
                               OtherEnd otherEnd)
{
    const int32_t first = start->first;
    MeshHole::VertexLoop loop{first};
    map.erase(start);
    for (int32_t current = first;;) {
        int32_t f = otherEnd(line, current);
        if (f == first) {
            return loop;
        }
        loop.push_back(f);
        auto it = map.find(f);
        if (it == map.end()) {
            throw MeshHole::MissingKey("hole search: cycle vertex not found");
        }
        line = nextLine(line, it->second);
        map.erase(it);
        current = f;
    }
}

// Grows ring by ring from the current ring, with the ring before it given:
// a neighbour across an edge of a current-ring face that is in neither ring
// joins the next ring and the result when take(from, neighbour) allows.
// A face new to the result is handed to added(). After every ring
// afterRing(next, ring number, result grew) tells whether to go on; the
// previous ring is dropped, current and next move up. The result's marks
// live in the same bank as the rings.
template <typename Take, typename AfterRing, typename Added>
void growRings(const LargeArray<FaceInfo>& info, MarkBank& marks, const std::vector<int32_t>& previous,
               const std::vector<int32_t>& current, FaceCollector& result, Take take, AfterRing afterRing,
               Added added)
{
    constexpr uint8_t ringBits = MarkBank::kRingBits;
    auto ringOf = [&](int32_t f) { return static_cast<uint8_t>(marks[static_cast<size_t>(f)] & ringBits); };
    auto setRing = [&](int32_t f, uint8_t label) {
        uint8_t& m = marks[static_cast<size_t>(f)];
        m = static_cast<uint8_t>((m & ~ringBits) | label);
    };
    std::vector<int32_t> prev(previous), cur(current), next;
    // Labels of the three rings, turned round as the rings move up.
    uint8_t prevLabel = 1, curLabel = 2, nextLabel = 3;
    struct Clear {
        MarkBank& marks;
        const std::vector<int32_t>* lists[3];
        ~Clear()
        {
            for (const std::vector<int32_t>* list : lists) {
                for (int32_t f : *list) {
                    marks[static_cast<size_t>(f)] &= static_cast<uint8_t>(~MarkBank::kRingBits);
                }
            }
        }
    } clear{marks, {&prev, &cur, &next}};
    for (int32_t f : prev) {
        setRing(f, prevLabel);
    }
    for (int32_t f : cur) {
        setRing(f, curLabel);
    }
    for (int ring = 1;; ++ring) {
        size_t before = result.size();
        next.clear();
        // The faces of a large ring lie all over memory: fetch the faces a
        // few places ahead, and their neighbours a little later, so that the
        // misses overlap instead of coming one at a time.
        constexpr size_t kNear = 8, kFar = 16;
        for (size_t i = 0; i < cur.size(); ++i) {
            if (i + kFar < cur.size()) {
                __builtin_prefetch(&info[static_cast<size_t>(cur[i + kFar])]);
            }
            if (i + kNear < cur.size()) {
                for (int32_t g : info[static_cast<size_t>(cur[i + kNear])].across) {
                    if (g >= 0) {
                        __builtin_prefetch(&info[static_cast<size_t>(g)]);
                        __builtin_prefetch(&marks[static_cast<size_t>(g)]);
                    }
                }
            }
            const int32_t f = cur[i];
            const int32_t* across = info[static_cast<size_t>(f)].across;
            for (int k = 0; k < 3; ++k) {
                int32_t g = across[k];
                if (g < 0 || ringOf(g) != 0 || !take(f, g)) {
                    continue;
                }
                setRing(g, nextLabel);
                next.push_back(g);
                if (result.insert(g)) {
                    added(g);
                }
            }
        }
        if (!afterRing(next, ring, result.size() > before)) {
            return;
        }
        for (int32_t f : prev) {
            if (ringOf(f) == prevLabel) {
                setRing(f, 0);
            }
        }
        std::swap(prevLabel, curLabel);
        std::swap(curLabel, nextLabel);
        prev.swap(cur);
        cur.swap(next);
    }
}

template <typename Take, typename AfterRing>
void growRings(const LargeArray<FaceInfo>& info, MarkBank& marks, const std::vector<int32_t>& previous,
               const std::vector<int32_t>& current, FaceCollector& result, Take take, AfterRing afterRing)
{
    growRings(info, marks, previous, current, result, take, afterRing, [](int32_t) {});
}

} // namespace holes
} // namespace zrmesh
