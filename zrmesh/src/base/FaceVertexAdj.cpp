/*
 * Keeps a vertex id and a list of neighbour ids for each face corner, with the lists packed end to
 * end in one id array and cut by start offsets. While m_cornerList is empty a corner's vertex id
 * doubles as its list number; the first setFace writes the numbers out so that corners can differ.
 * Changes to the content draw a new stamp from one counter shared by the tables.
 */
#include "zrmesh/FaceVertexAdj.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace zrmesh {

FaceVertexAdjTable::FaceVertexAdjTable(FaceVertexAdjTable&& other) noexcept
    : m_cornerVertex(std::move(other.m_cornerVertex)),
      m_cornerList(std::move(other.m_cornerList)),
      m_listStart(std::move(other.m_listStart)),
      m_ids(std::move(other.m_ids)),
      m_filled(other.m_filled),
      m_selfless(other.m_selfless),
      m_stamp(other.m_stamp)
{
    // Moving leaves the plain counters behind, so the source is cleared to match its emptied
    // vectors and gets a new stamp; this table keeps the old one.
    other.clear();
}

FaceVertexAdjTable& FaceVertexAdjTable::operator=(FaceVertexAdjTable&& other) noexcept
{
    if (this != &other) {
        m_cornerVertex = std::move(other.m_cornerVertex);
        m_cornerList = std::move(other.m_cornerList);
        m_listStart = std::move(other.m_listStart);
        m_ids = std::move(other.m_ids);
        m_filled = other.m_filled;
        m_selfless = other.m_selfless;
        m_stamp = other.m_stamp;
        other.clear();
    }
    return *this;
}

void FaceVertexAdjTable::changed()
{
    static std::atomic<uint64_t> last{0};
    m_stamp = ++last;
}

void FaceVertexAdjTable::clear()
{
    // Swapping with a temporary gives the memory back, where vector::clear would keep the
    // capacity.
    std::vector<int32_t>().swap(m_cornerVertex);
    std::vector<uint32_t>().swap(m_cornerList);
    std::vector<uint32_t>().swap(m_listStart);
    std::vector<uint32_t>().swap(m_ids);
    m_filled = 0;
    m_selfless = 0;
    changed();
}

void FaceVertexAdjTable::reset(size_t faces)
{
    clear();
    // Corners start at vertex 0, but m_filled is still 0, so listOf reports kNoList until setFace.
    m_cornerVertex.assign(3 * faces, 0);
    changed();
}

void FaceVertexAdjTable::assign(std::vector<int32_t> cornerVertex, size_t filled, std::vector<uint32_t> listStart,
                                std::vector<uint32_t> ids)
{
    clear();
    m_cornerVertex = std::move(cornerVertex);
    m_listStart = std::move(listStart);
    m_ids = std::move(ids);
    m_filled = filled;
    changed();
}

void FaceVertexAdjTable::assignVertexLists(std::vector<int32_t> cornerVertex, size_t filled,
                                           std::vector<uint32_t> listStart, std::vector<uint32_t> ids)
{
    // Counted before listStart is moved away. n lists need n + 1 offsets: {0, 2, 5} cuts two.
    const size_t lists = listStart.empty() ? 0 : listStart.size() - 1;
    assign(std::move(cornerVertex), filled, std::move(listStart), std::move(ids));
    // Has to follow assign, whose clear sets m_selfless back to 0.
    m_selfless = lists;
}

uint32_t FaceVertexAdjTable::listOf(size_t corner) const
{
    if (!m_cornerList.empty()) {
        return m_cornerList[corner];
    }
    if (corner / 3 >= m_filled) {
        return kNoList;
    }
    return static_cast<uint32_t>(m_cornerVertex[corner]);
}

void FaceVertexAdjTable::getList(size_t face, int corner, std::vector<uint32_t>& out) const
{
    const uint32_t list = listOf(3 * face + static_cast<size_t>(corner));
    if (list == kNoList || static_cast<size_t>(list) + 1 >= m_listStart.size()) {
        out.clear();
        return;
    }
    const auto first = m_ids.begin() + m_listStart[list];
    const auto last = m_ids.begin() + m_listStart[list + 1];
    out.assign(first, last);
    // Lists below m_selfless are stored without their own vertex, which goes back in at its sorted
    // place: list 4 stored as {2, 7} comes out as {2, 4, 7}. This needs ascending ids; an empty
    // list stays empty.
    if (list < m_selfless && first != last) {
        const auto at = std::lower_bound(out.begin(), out.end(), list);
        if (at == out.end() || *at != list) {
            out.insert(at, list);
        }
    }
}

void FaceVertexAdjTable::setFace(size_t face, const int32_t vertices[3], std::vector<uint32_t>* lists[3])
{
    // Corners get lists of their own from here on.
    if (m_cornerList.empty()) {
        // Built aside and swapped in last, because listOf changes its answer as soon as
        // m_cornerList is not empty.
        std::vector<uint32_t> own(m_cornerVertex.size());
        for (size_t c = 0; c < own.size(); ++c) {
            own[c] = listOf(c);
        }
        m_cornerList.swap(own);
    }
    if (m_listStart.empty()) {
        m_listStart.push_back(0);
    }
    for (int k = 0; k < 3; ++k) {
        const size_t corner = 3 * face + static_cast<size_t>(k);
        std::vector<uint32_t> old;
        getList(face, k, old);
        // The new list goes to the end and the old ids stay in m_ids, so repeated edits make it
        // grow. The caller's vector gets the former list in exchange.
        m_ids.insert(m_ids.end(), lists[k]->begin(), lists[k]->end());
        m_cornerList[corner] = static_cast<uint32_t>(m_listStart.size() - 1);
        m_listStart.push_back(static_cast<uint32_t>(m_ids.size()));
        m_cornerVertex[corner] = vertices[k];
        lists[k]->swap(old);
    }
    changed();
}

size_t FaceVertexAdjTable::memoryBytes() const
{
    return m_cornerVertex.capacity() * sizeof(int32_t) + m_cornerList.capacity() * sizeof(uint32_t) +
           m_listStart.capacity() * sizeof(uint32_t) + m_ids.capacity() * sizeof(uint32_t);
}

} // namespace zrmesh
