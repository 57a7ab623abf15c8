#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/DefaultInitAllocator.h"
#include "core/Prefault.h"
#include "core/RunningSum.h"

namespace zrrepair {

// A read-only view of one row of ids.
template <typename T>
class IdSpan {
public:
    IdSpan() = default;
    IdSpan(const T* first, const T* last) : m_first(first), m_last(last) {}

    const T* begin() const { return m_first; }
    const T* end() const { return m_last; }
    size_t size() const { return static_cast<size_t>(m_last - m_first); }
    bool empty() const { return m_first == m_last; }
    const T& operator[](size_t i) const { return m_first[i]; }
    const T& front() const { return *m_first; }
    const T& back() const { return m_last[-1]; }
    bool contains(T value) const { return std::find(m_first, m_last, value) != m_last; }
    std::vector<T> toVector() const { return std::vector<T>(m_first, m_last); }

private:
    const T* m_first = nullptr;
    const T* m_last = nullptr;
};

// Drops later repeats from the list, keeping first occurrences in order.
template <typename T>
void uniqueInOrder(std::vector<T>& list)
{
    size_t n = list.size();
    if (n <= 32) {
        size_t kept = 0;
        for (size_t i = 0; i < n; ++i) {
            if (std::find(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(kept), list[i]) ==
                list.begin() + static_cast<std::ptrdiff_t>(kept)) {
                list[kept++] = list[i];
            }
        }
        list.resize(kept);
        return;
    }
    // Long rows (a vertex at the pole of a fan) would make the scan quadratic.
    std::vector<std::pair<T, uint32_t>> order(n);
    for (size_t i = 0; i < n; ++i) {
        order[i] = {list[i], static_cast<uint32_t>(i)};
    }
    std::sort(order.begin(), order.end());
    std::vector<char> keep(n, 0);
    for (size_t i = 0; i < n; ++i) {
        if (i == 0 || order[i].first != order[i - 1].first) {
            keep[order[i].second] = 1;
        }
    }
    size_t kept = 0;
    for (size_t i = 0; i < n; ++i) {
        if (keep[i]) {
            list[kept++] = list[i];
        }
    }
    list.resize(kept);
}

// Rows of ids (the face list of every vertex, the faces of every edge, ...)
// in one pool instead of one heap block per row: a mesh of millions of faces
// needs tens of millions of rows. Rows built in bulk lie packed in row order;
// a freed slot holds kEmpty, so a row needs no size of its own. A row that
// outgrows its room moves to a side table.
template <typename T>
class IdLists {
public:
    static constexpr T kEmpty = static_cast<T>(~static_cast<T>(0));

    IdLists() { m_offsets.push_back(0); }

    size_t rowCount() const { return m_offsets.size() - 1; }

    // No rows at all; the memory is given back.
    void clear()
    {
        RawVector<uint32_t>(1, 0).swap(m_offsets);
        RawVector<T>().swap(m_data);
        m_moved.clear();
    }

    // The given number of empty rows without room.
    void reset(size_t rows)
    {
        clear();
        m_offsets.assign(rows + 1, 0);
    }

    // Rows with room for counts[i] ids each, all empty; fill them with
    // rowData or append.
    template <typename Counts>
    void allocate(const Counts& counts)
    {
        allocateForFill(counts);
        std::fill(m_data.begin(), m_data.end(), kEmpty);
    }

    // The same room left unwritten: the caller writes every slot.
    template <typename Counts>
    void allocateForFill(const Counts& counts)
    {
        clear();
        const size_t rows = counts.size();
        // Headroom for rows and ids a repair appends; unwritten, it stays
        // out of memory.
        m_offsets.reserve(withHeadroom(rows + 1));
        m_offsets.resize(rows + 1);
        // Offsets written on every thread; 32 bits hold them when the total
        // fits.
        const uint64_t total = runningSum(
            rows, [&](size_t i) { return static_cast<uint64_t>(counts[i]); },
            [&](size_t i, uint64_t before) { m_offsets[i] = static_cast<uint32_t>(before); });
        if (total >= kMoved) {
            clear();
            throw std::length_error("IdLists: too many ids");
        }
        m_offsets[rows] = static_cast<uint32_t>(total);
        m_data.reserve(withHeadroom(static_cast<size_t>(total)));
        m_data.resize(static_cast<size_t>(total));
    }

    // The room of a packed row, for bulk filling; rows of one thread each
    // may be filled at the same time.
    T* rowData(size_t row) { return m_data.data() + (m_offsets[row] & ~kMoved); }

    IdSpan<T> operator[](size_t row) const
    {
        if (row >= rowCount()) {
            return IdSpan<T>();
        }
        if (m_offsets[row] & kMoved) {
            const std::vector<T>& list = m_moved.find(static_cast<uint32_t>(row))->second;
            return IdSpan<T>(list.data(), list.data() + list.size());
        }
        const T* first = m_data.data() + m_offsets[row];
        const T* last = m_data.data() + (m_offsets[row + 1] & ~kMoved);
        while (last != first && last[-1] == kEmpty) {
            --last;
        }
        return IdSpan<T>(first, last);
    }

    bool contains(size_t row, T value) const { return (*this)[row].contains(value); }

    // A new row after the last with room for the given number of ids.
    size_t addRow(uint32_t room = 0)
    {
        uint64_t end = static_cast<uint64_t>(m_data.size()) + room;
        if (end >= kMoved) {
            throw std::length_error("IdLists: too many ids");
        }
        m_data.resize(static_cast<size_t>(end), kEmpty);
        m_offsets.push_back(static_cast<uint32_t>(end));
        return rowCount() - 1;
    }

    // Rows beyond the last are added empty (the new last one with a little
    // room: it is a new vertex, edge or face).
    void append(size_t row, T value)
    {
        while (row >= rowCount()) {
            addRow(row == rowCount() ? 4 : 0);
        }
        if (m_offsets[row] & kMoved) {
            m_moved[static_cast<uint32_t>(row)].push_back(value);
            return;
        }
        T* first = m_data.data() + m_offsets[row];
        T* last = m_data.data() + (m_offsets[row + 1] & ~kMoved);
        T* slot = last;
        while (slot != first && slot[-1] == kEmpty) {
            --slot;
        }
        if (slot != last) {
            *slot = value;
            return;
        }
        std::vector<T> list(first, last);
        list.push_back(value);
        std::fill(first, last, kEmpty);
        m_moved[static_cast<uint32_t>(row)] = std::move(list);
        m_offsets[row] |= kMoved;
    }

    // Appends unless the row already holds the value.
    bool appendUnique(size_t row, T value)
    {
        if (contains(row, value)) {
            return false;
        }
        append(row, value);
        return true;
    }

    // Removes every occurrence; the rest keeps its order.
    void removeAll(size_t row, T value) { removeIf(row, value, false); }
    void removeFirst(size_t row, T value) { removeIf(row, value, true); }

    void clearRow(size_t row)
    {
        if (row >= rowCount()) {
            return;
        }
        if (m_offsets[row] & kMoved) {
            m_moved[static_cast<uint32_t>(row)].clear();
            return;
        }
        std::fill(m_data.data() + m_offsets[row], m_data.data() + (m_offsets[row + 1] & ~kMoved), kEmpty);
    }

    // The pools' room beyond their rows is left unwritten and not counted.
    size_t memoryBytes() const
    {
        size_t bytes = m_offsets.size() * sizeof(uint32_t) + m_data.size() * sizeof(T);
        for (const auto& moved : m_moved) {
            bytes += moved.second.capacity() * sizeof(T) + 32;
        }
        return bytes;
    }

private:
    // Marks, in a row's own offset, a row that lives in the side table; the
    // offset itself still ends the row before it.
    static constexpr uint32_t kMoved = 0x80000000u;

    void removeIf(size_t row, T value, bool firstOnly)
    {
        if (row >= rowCount()) {
            return;
        }
        if (m_offsets[row] & kMoved) {
            std::vector<T>& list = m_moved[static_cast<uint32_t>(row)];
            if (firstOnly) {
                auto it = std::find(list.begin(), list.end(), value);
                if (it != list.end()) {
                    list.erase(it);
                }
            } else {
                list.erase(std::remove(list.begin(), list.end(), value), list.end());
            }
            return;
        }
        T* first = m_data.data() + m_offsets[row];
        T* last = m_data.data() + (m_offsets[row + 1] & ~kMoved);
        T* out = first;
        bool removed = false;
        for (T* in = first; in != last && *in != kEmpty; ++in) {
            if (*in == value && !(firstOnly && removed)) {
                removed = true;
                continue;
            }
            *out++ = *in;
        }
        std::fill(out, last, kEmpty);
    }

    RawVector<uint32_t> m_offsets;
    RawVector<T> m_data;
    std::unordered_map<uint32_t, std::vector<T>> m_moved;
};

// Rows that are nearly all empty (the faces cutting a face): only rows that
// hold something take memory.
template <typename T>
class SparseIdLists {
public:
    IdSpan<T> operator[](size_t row) const
    {
        auto it = m_rows.find(static_cast<uint32_t>(row));
        if (it == m_rows.end()) {
            return IdSpan<T>();
        }
        return IdSpan<T>(it->second.data(), it->second.data() + it->second.size());
    }
    bool contains(size_t row, T value) const { return (*this)[row].contains(value); }
    void append(size_t row, T value) { m_rows[static_cast<uint32_t>(row)].push_back(value); }
    bool appendUnique(size_t row, T value)
    {
        if (contains(row, value)) {
            return false;
        }
        append(row, value);
        return true;
    }
    void removeFirst(size_t row, T value)
    {
        auto it = m_rows.find(static_cast<uint32_t>(row));
        if (it == m_rows.end()) {
            return;
        }
        auto pos = std::find(it->second.begin(), it->second.end(), value);
        if (pos != it->second.end()) {
            it->second.erase(pos);
        }
        if (it->second.empty()) {
            m_rows.erase(it);
        }
    }
    void clearRow(size_t row) { m_rows.erase(static_cast<uint32_t>(row)); }
    void clear() { m_rows.clear(); }
    bool allEmpty() const { return m_rows.empty(); }

private:
    std::unordered_map<uint32_t, std::vector<T>> m_rows;
};

} // namespace zrrepair
