#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "ParallelFor.h"
#include "zrmesh/MeshHole.h"
#include "zrmesh/Vector3.h"

namespace zrmesh {
namespace holes {

// Threads only pay off on long loops.
inline unsigned workersFor(size_t count)
{
    return count >= 32768 ? workerCount() : 1u;
}

// One byte per face (or vertex): one bit for each of up to eight sets being
// built at a time. A set clears its bit from its own members when it goes,
// so starting one costs nothing however large the mesh.
class MarkBank {
public:
    void resize(size_t n) { m_marks.assign(n, 0); }
    uint8_t takeBit()
    {
        for (uint8_t bit = 1; bit != 0; bit = static_cast<uint8_t>(bit << 1)) {
            if (!(m_used & bit)) {
                m_used |= bit;
                return bit;
            }
        }
        throw std::logic_error("hole search: too many face sets at once");
    }
    void releaseBit(uint8_t bit) { m_used &= static_cast<uint8_t>(~bit); }
    uint8_t& operator[](size_t i) { return m_marks[i]; }

private:
    std::vector<uint8_t> m_marks;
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
        std::vector<int32_t> out(m_faces);
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    MarkBank& m_bank;
    uint8_t m_bit;
    std::vector<int32_t> m_faces;
};

// What one thread of the search needs to grow face sets.
struct WorkerScratch {
    MarkBank faces;
    // The ring a face is in during a growth (0: none).
    std::vector<uint8_t> rings;
    MarkBank vertices;
    std::vector<int32_t> remap;
};

} // namespace holes

struct MeshHole::Scratch {
    // The face across each edge of each face (-1: none), as the edge table
    // gives it for the reversed edge.
    std::vector<int32_t> neighbours;
    std::vector<std::unique_ptr<holes::WorkerScratch>> workers;
    size_t faceCount = 0;
    size_t vertexCount = 0;

    // Made on first use; make them before threads share them out.
    holes::WorkerScratch& worker(size_t w)
    {
        while (workers.size() <= w) {
            auto s = std::make_unique<holes::WorkerScratch>();
            s->faces.resize(faceCount);
            s->rings.assign(faceCount, 0);
            s->vertices.resize(vertexCount);
            s->remap.assign(vertexCount, 0);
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

// Grows ring by ring from the current ring, with the ring before it given:
// a neighbour across an edge of a current-ring face that is in neither ring
// joins the next ring and the result when take(from, neighbour) allows.
// After every ring afterRing(next, ring number, result grew) tells whether
// to go on; the previous ring is dropped, current and next move up.
template <typename Take, typename AfterRing>
void growRings(const std::vector<int32_t>& neighbours, std::vector<uint8_t>& rings,
               const std::vector<int32_t>& previous, const std::vector<int32_t>& current, FaceCollector& result,
               Take take, AfterRing afterRing)
{
    std::vector<int32_t> prev(previous), cur(current), next;
    // Labels of the three rings, turned round as the rings move up.
    uint8_t prevLabel = 1, curLabel = 2, nextLabel = 3;
    struct Clear {
        std::vector<uint8_t>& rings;
        const std::vector<int32_t>* lists[3];
        ~Clear()
        {
            for (const std::vector<int32_t>* list : lists) {
                for (int32_t f : *list) {
                    rings[static_cast<size_t>(f)] = 0;
                }
            }
        }
    } clear{rings, {&prev, &cur, &next}};
    for (int32_t f : prev) {
        rings[static_cast<size_t>(f)] = prevLabel;
    }
    for (int32_t f : cur) {
        rings[static_cast<size_t>(f)] = curLabel;
    }
    for (int ring = 1;; ++ring) {
        size_t before = result.size();
        next.clear();
        for (int32_t f : cur) {
            const int32_t* across = &neighbours[static_cast<size_t>(f) * 3];
            for (int k = 0; k < 3; ++k) {
                int32_t g = across[k];
                if (g < 0 || rings[static_cast<size_t>(g)] != 0 || !take(f, g)) {
                    continue;
                }
                rings[static_cast<size_t>(g)] = nextLabel;
                next.push_back(g);
                result.insert(g);
            }
        }
        if (!afterRing(next, ring, result.size() > before)) {
            return;
        }
        for (int32_t f : prev) {
            if (rings[static_cast<size_t>(f)] == prevLabel) {
                rings[static_cast<size_t>(f)] = 0;
            }
        }
        std::swap(prevLabel, curLabel);
        std::swap(curLabel, nextLabel);
        prev.swap(cur);
        cur.swap(next);
    }
}

} // namespace holes
} // namespace zrmesh
