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
#include "zrmesh/Parallel.h"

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

// What rows of slots share, whatever gives each row its slots: a row's ids
// lie at the front of its slots and kEmpty fills the rest, so a row needs no
// size of its own; a row that outgrows its slots moves to a side table for
// good. Derived gives rowCount(), slots(row) -> {first, last, moved},
// markMoved(row) and addRows(count).
template <typename Derived, typename T>
class RowPool {
public:
    static constexpr T kEmpty = static_cast<T>(~static_cast<T>(0));

    IdSpan<T> operator[](size_t row) const
    {
        if (row >= self().rowCount()) {
            return IdSpan<T>();
        }
        const Slots s = const_cast<Derived&>(self()).slots(row);
        if (s.moved) {
            const std::vector<T>& list = m_moved.find(static_cast<uint32_t>(row))->second;
            return IdSpan<T>(list.data(), list.data() + list.size());
        }
        return IdSpan<T>(s.first, idsEnd(s.first, s.last));
    }

    bool contains(size_t row, T value) const { return (*this)[row].contains(value); }

    // Rows beyond the last are added empty.
    void append(size_t row, T value)
    {
        if (row >= self().rowCount()) {
            self().addRows(row + 1 - self().rowCount());
        }
        const Slots s = self().slots(row);
        if (s.moved) {
            m_moved[static_cast<uint32_t>(row)].push_back(value);
            return;
        }
        T* slot = idsEnd(s.first, s.last);
        if (slot != s.last) {
            *slot = value;
            return;
        }
        std::vector<T> list(s.first, s.last);
        list.push_back(value);
        std::fill(s.first, s.last, kEmpty);
        m_moved[static_cast<uint32_t>(row)] = std::move(list);
        self().markMoved(row);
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
        if (row >= self().rowCount()) {
            return;
        }
        const Slots s = self().slots(row);
        if (s.moved) {
            m_moved[static_cast<uint32_t>(row)].clear();
            return;
        }
        std::fill(s.first, s.last, kEmpty);
    }

protected:
    struct Slots {
        T* first;
        T* last;
        bool moved;
    };

    static T* idsEnd(T* first, T* last)
    {
        while (last != first && last[-1] == kEmpty) {
            --last;
        }
        return last;
    }

    size_t movedBytes() const
    {
        size_t bytes = 0;
        for (const auto& row : m_moved) {
            bytes += row.second.capacity() * sizeof(T) + 32;
        }
        return bytes;
    }

    // Rows that outgrew their slots, by row.
    std::unordered_map<uint32_t, std::vector<T>> m_moved;

private:
    const Derived& self() const { return static_cast<const Derived&>(*this); }
    Derived& self() { return static_cast<Derived&>(*this); }

    void removeIf(size_t row, T value, bool firstOnly)
    {
        if (row >= self().rowCount()) {
            return;
        }
        const Slots s = self().slots(row);
        if (s.moved) {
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
        T* out = s.first;
        bool removed = false;
        for (T* in = s.first; in != s.last && *in != kEmpty; ++in) {
            if (*in == value && !(firstOnly && removed)) {
                removed = true;
                continue;
            }
            *out++ = *in;
        }
        std::fill(out, s.last, kEmpty);
    }
};

// Rows of ids (the face list of every vertex, the edges of every vertex)
// in one pool instead of one heap block per row: a mesh of millions of faces
// needs tens of millions of rows. Rows built in bulk lie packed in row order,
// each up to the next row's offset.
template <typename T>
class IdLists : public RowPool<IdLists<T>, T> {
    using Base = RowPool<IdLists<T>, T>;
    friend Base;

public:
    using Base::kEmpty;

    IdLists() { m_offsets.push_back(0); }

    size_t rowCount() const { return m_offsets.size() - 1; }

    // No rows at all; the memory is given back.
    void clear()
    {
        RawVector<uint32_t>(1, 0).swap(m_offsets);
        RawVector<T>().swap(m_data);
        this->m_moved.clear();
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

    // The pools' room beyond their rows is left unwritten and not counted.
    size_t memoryBytes() const
    {
        return m_offsets.size() * sizeof(uint32_t) + m_data.size() * sizeof(T) + this->movedBytes();
    }

private:
    // Marks, in a row's own offset, a row that lives in the side table; the
    // offset itself still ends the row before it.
    static constexpr uint32_t kMoved = 0x80000000u;

    typename Base::Slots slots(size_t row)
    {
        return {m_data.data() + (m_offsets[row] & ~kMoved), m_data.data() + (m_offsets[row + 1] & ~kMoved),
                (m_offsets[row] & kMoved) != 0};
    }
    void markMoved(size_t row) { m_offsets[row] |= kMoved; }
    // The new last row gets a little room: it is a new vertex, edge or face.
    void addRows(size_t count)
    {
        for (size_t k = 0; k < count; ++k) {
            addRow(k + 1 == count ? 4 : 0);
        }
    }

    RawVector<uint32_t> m_offsets;
    RawVector<T> m_data;
};

// Rows nearly all of which hold at most Room ids (the faces of an edge, the
// neighbours of a face): each row has Room slots of its own, so no offsets
// are kept. A longer row moves to the side table, its first slot marked
// kMovedRow. The rows read, and change, exactly as those of IdLists do.
// Ids must lie below kMovedRow.
template <typename T, size_t Room>
class FixedIdLists : public RowPool<FixedIdLists<T, Room>, T> {
    using Base = RowPool<FixedIdLists<T, Room>, T>;
    friend Base;

public:
    using Base::kEmpty;
    static constexpr T kMovedRow = static_cast<T>(kEmpty - 1);
    // Rows longer than the room met while building in bulk, by row; one
    // list per thread, taken in afterwards by takeSpill.
    using Spill = std::vector<std::pair<uint32_t, std::vector<T>>>;

    static_assert(Room > 0, "a fixed row needs room");

    size_t rowCount() const { return m_data.size() / Room; }

    // No rows at all; the memory is given back.
    void clear()
    {
        RawVector<T>().swap(m_data);
        this->m_moved.clear();
    }

    // The given number of empty rows.
    void reset(size_t rows)
    {
        allocateForFill(rows);
        fillEmpty(0, m_data.size());
    }

    // The given number of rows, unwritten: every row is then written once
    // with fillRow, rows of one thread each at the same time.
    void allocateForFill(size_t rows)
    {
        clear();
        if (rows > UINT32_MAX) {
            throw std::length_error("FixedIdLists: too many rows");
        }
        // Headroom for rows a repair appends; unwritten, it stays out of
        // memory.
        m_data.reserve(withHeadroom(rows) * Room);
        m_data.resize(rows * Room);
    }

    void fillRow(size_t row, const T* ids, size_t count, Spill& spill)
    {
        T* first = m_data.data() + row * Room;
        if (count <= Room) {
            std::copy(ids, ids + count, first);
            std::fill(first + count, first + Room, kEmpty);
            return;
        }
        first[0] = kMovedRow;
        std::fill(first + 1, first + Room, kEmpty);
        spill.emplace_back(static_cast<uint32_t>(row), std::vector<T>(ids, ids + count));
    }

    void takeSpill(Spill& spill)
    {
        for (auto& row : spill) {
            this->m_moved[row.first] = std::move(row.second);
        }
        Spill().swap(spill);
    }

    // The room kept beyond the rows is left unwritten and not counted.
    size_t memoryBytes() const { return m_data.size() * sizeof(T) + this->movedBytes(); }

private:
    typename Base::Slots slots(size_t row)
    {
        T* first = m_data.data() + row * Room;
        return {first, first + Room, first[0] == kMovedRow};
    }
    void markMoved(size_t row) { m_data[row * Room] = kMovedRow; }
    void addRows(size_t count)
    {
        const size_t old = m_data.size();
        m_data.resize(old + count * Room);
        fillEmpty(old, m_data.size());
    }

    // Fresh slots marked free, a whole pool on every thread: that is tens of
    // megabytes of page faults.
    void fillEmpty(size_t first, size_t last)
    {
        constexpr size_t kSlice = size_t(1) << 16;
        if (last - first <= kSlice) {
            std::fill(m_data.data() + first, m_data.data() + last, kEmpty);
            return;
        }
        zrmesh::parallelRanges(last - first, kSlice, [&](size_t a, size_t b) {
            std::fill(m_data.data() + first + a, m_data.data() + first + b, kEmpty);
        });
    }

    RawVector<T> m_data;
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
