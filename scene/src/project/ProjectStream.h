#pragma once

#include <cstdint>
#include <istream>
#include <stdexcept>
#include <string>

#include <zrmesh/Matrix4.h>
#include <zrmesh/Vector3.h>

namespace graph::projectread {

// A project whose bytes do not make a project: the reader stops at the
// first such finding and the open fails with this text.
class ProjectFormatError : public std::exception {
public:
    explicit ProjectFormatError(std::string message) : m_message(std::move(message)) {}
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

// Little-endian input bounded by the file's size: nothing is read, skipped
// or allocated for more bytes than are left, so a cut or hostile file fails
// with a ProjectFormatError instead of reading past its end.
class ProjectStream {
public:
    ProjectStream(std::istream& in, uint64_t size) : m_in(in), m_size(size) {}

    uint64_t size() const { return m_size; }
    uint64_t position() const { return m_position; }
    uint64_t remaining() const { return m_size - m_position; }
    // The read position as a whole percentage of the file, truncated.
    int percent() const;

    void read(void* target, uint64_t bytes, const char* what);
    void skip(uint64_t bytes, const char* what);

    int32_t i32(const char* what) { return get<int32_t>(what); }
    uint32_t u32(const char* what) { return get<uint32_t>(what); }
    uint16_t u16(const char* what) { return get<uint16_t>(what); }
    uint8_t u8(const char* what) { return get<uint8_t>(what); }
    float f32(const char* what) { return get<float>(what); }
    zrmesh::Vector3 vector3(const char* what);
    zrmesh::Matrix4 matrix(const char* what);
    // A uint32 length and that many bytes, taken up to the first zero byte.
    std::string name(const char* what);

    // A stored count of items that take at least bytesEach bytes each:
    // refused when negative or when the rest of the file cannot hold them.
    uint64_t count(int64_t stored, uint64_t bytesEach, const char* what) const;

private:
    template <class T>
    T get(const char* what)
    {
        T value;
        read(&value, sizeof value, what);
        return value;
    }

    std::istream& m_in;
    uint64_t m_size = 0;
    uint64_t m_position = 0;
};

} // namespace graph::projectread
