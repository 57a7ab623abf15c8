#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "KitTypes.h"

namespace ivkit {

class ObjectImp;

// Three vertex numbers per face: an operand's own list where it serves as it
// is, so a large model is not copied once more, or a list of its own.
class FaceList {
public:
    void view(const std::vector<uint32_t>& list)
    {
        m_own.clear();
        m_data = list.data();
        m_size = list.size();
    }
    void own(std::vector<uint32_t> list)
    {
        m_own = std::move(list);
        m_data = m_own.data();
        m_size = m_own.size();
    }
    const uint32_t* data() const { return m_data; }
    const uint32_t* begin() const { return m_data; }
    const uint32_t* end() const { return m_data + m_size; }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    uint32_t operator[](size_t i) const { return m_data[i]; }

private:
    std::vector<uint32_t> m_own;
    const uint32_t* m_data = nullptr;
    size_t m_size = 0;
};

// One operand, checked to bound a volume: the triangles of all its objects
// taken together, closed, every edge shared by exactly two faces running
// opposite ways, and its shells oriented outward (a shell inside an odd
// number of others inward, like the inner wall of a hollowed model).
class Solid {
public:
    enum class Status {
        Ok,
        Broken,      // no faces, a broken object, an index out of range or a non-finite point
        Open,        // an edge without its opposite, or used more than twice
        NoVolume,    // a shell with no volume or facing the wrong way
        ShellsTouch, // one shell touches another
    };

    // The objects must outlive the solid, which may use their face lists.
    Status build(const std::vector<const ObjectImp*>& objects);

    size_t faceCount() const { return tris.size() / 3; }
    // The corner c = 3f + k stands for face f's edge from corner k to k + 1.
    uint32_t neighbourFace(uint32_t corner) const { return across[corner] / 3; }

    std::vector<Vec3> points;
    FaceList tris;
    // Per corner: the corner of the neighbouring face that runs the edge the
    // other way.
    std::vector<uint32_t> across;
    // Per vertex, the corners that start there: cornersOf[cornerStart[v] ..
    // cornerStart[v + 1]).
    std::vector<uint32_t> cornerStart;
    std::vector<uint32_t> cornersOf;
    std::vector<uint32_t> faceShell;
    std::vector<Box> shellBox;
    Box box;

private:
    Status gather(const std::vector<const ObjectImp*>& objects);
    Status pairEdges();
    void findShells();
    Status checkShells();
};

} // namespace ivkit
