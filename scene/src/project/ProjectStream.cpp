/*
 * Reads typed values from a stream while counting the bytes consumed, and refuses any request
 * larger than what the given size leaves. read and skip test the bound before they touch the
 * stream and move the position only after success; the typed reads all go through read. count
 * holds a stored item count against the same bound, so a caller can test it before allocating.
 * Each refusal is thrown with the caller's own word for the item.
 */
#include "project/ProjectStream.h"

#include <cstring>
#include <vector>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "project files are read as little-endian memory");

namespace graph::projectread {

namespace {

std::string cutShort(const char* what, uint64_t wanted, uint64_t left)
{
    return std::string("project file ends inside ") + what + " (" + std::to_string(wanted) + " bytes wanted, " +
           std::to_string(left) + " left)";
}

} // namespace

int ProjectStream::percent() const
{
    // Zero divided by zero is NaN, which has no defined conversion to int.
    if (m_size == 0) {
        return 0;
    }
    return int(float(m_position) / float(m_size) * 100.0f);
}

void ProjectStream::read(void* target, uint64_t bytes, const char* what)
{
    if (bytes > remaining()) {
        throw ProjectFormatError(cutShort(what, bytes, remaining()));
    }
    if (bytes == 0) {
        return;
    }
    m_in.read(static_cast<char*>(target), std::streamsize(bytes));
    if (!m_in || uint64_t(m_in.gcount()) != bytes) {
        throw ProjectFormatError(std::string("project file cannot be read at ") + what);
    }
    m_position += bytes;
}

void ProjectStream::skip(uint64_t bytes, const char* what)
{
    if (bytes > remaining()) {
        throw ProjectFormatError(cutShort(what, bytes, remaining()));
    }
    if (bytes == 0) {
        return;
    }
    // Seeks from the beginning of the stream, so m_position has to equal the stream's own offset:
    // the stream must be handed over at offset 0.
    m_in.seekg(std::streamoff(m_position + bytes), std::ios::beg);
    if (!m_in) {
        throw ProjectFormatError(std::string("project file cannot be read at ") + what);
    }
    m_position += bytes;
}

zrmesh::Vector3 ProjectStream::vector3(const char* what)
{
    float v[3];
    read(v, sizeof v, what);
    return zrmesh::Vector3(v[0], v[1], v[2]);
}

zrmesh::Matrix4 ProjectStream::matrix(const char* what)
{
    zrmesh::Matrix4 m;
    static_assert(sizeof(m.m) == 64, "a stored matrix is 16 floats");
    read(&m.m[0][0], 64, what);
    return m;
}

std::string ProjectStream::name(const char* what)
{
    // The length is held against the rest of the file before the vector is allocated.
    const uint64_t length = count(u32(what), 1, what);
    std::vector<char> bytes(length);
    read(bytes.data(), length, what);
    // All stored bytes are consumed even if a zero ends the text early: a, b, 0, c gives "ab" and
    // leaves the position after c.
    const void* zero = length ? std::memchr(bytes.data(), 0, length) : nullptr;
    const size_t used = zero ? size_t(static_cast<const char*>(zero) - bytes.data()) : size_t(length);
    return std::string(bytes.data(), used);
}

uint64_t ProjectStream::count(int64_t stored, uint64_t bytesEach, const char* what) const
{
    if (stored < 0) {
        throw ProjectFormatError(std::string("project file has a negative ") + what + " (" +
                                 std::to_string(stored) + ")");
    }
    const uint64_t n = uint64_t(stored);
    // Dividing the rest instead of multiplying the count cannot overflow: with 100 bytes left and
    // 12 each, 8 items pass and 9 are refused.
    if (bytesEach != 0 && n > remaining() / bytesEach) {
        throw ProjectFormatError(std::string("project file's ") + what + " (" + std::to_string(n) +
                                 ") exceeds what the file holds");
    }
    return n;
}

} // namespace graph::projectread
