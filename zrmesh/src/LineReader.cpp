/*
 * Reads a stream block by block and hands out one line per call of next, without its line feed. A
 * line lying whole in the block is returned as a view into it; one that spans blocks is gathered
 * in m_line. Either view holds only until the next call, which may overwrite both buffers.
 */
#include "LineReader.h"

#include <cstring>

namespace zrmesh {

LineReader::LineReader(std::istream& in, size_t blockSize) : m_in(in), m_block(blockSize) {}

bool LineReader::fill()
{
    if (m_error) {
        return false;
    }
    m_pos = 0;
    m_end = 0;
    m_in.read(m_block.data(), static_cast<std::streamsize>(m_block.size()));
    // A short read at the end of input sets the fail bit but not the bad bit, so its bytes still
    // count. A real error stays set until rewind.
    if (m_in.bad()) {
        m_error = true;
        return false;
    }
    m_end = static_cast<size_t>(m_in.gcount());
    return m_end > 0;
}

void LineReader::skipRestOfLine()
{
    for (;;) {
        if (m_pos == m_end && !fill()) {
            return;
        }
        const char* start = m_block.data() + m_pos;
        const void* nl = std::memchr(start, '\n', m_end - m_pos);
        if (nl) {
            m_pos += static_cast<size_t>(static_cast<const char*>(nl) - start) + 1;
            return;
        }
        m_pos = m_end;
    }
}

std::string_view LineReader::finish(const char* text, size_t len)
{
    // C string semantics: the text ends at the first NUL.
    const void* nul = std::memchr(text, '\0', len);
    if (nul) {
        len = static_cast<size_t>(static_cast<const char*>(nul) - text);
    }
    return std::string_view(text, len);
}

LineReader::Status LineReader::next(std::string_view& line)
{
    size_t len = 0;
    for (;;) {
        if (m_pos == m_end && !fill()) {
            if (m_error) {
                line = std::string_view();
                return Status::Error;
            }
            line = finish(m_line, len);
            // After "a\nb" the b comes as LastLine; after "a\n" the next call gives End.
            return len == 0 ? Status::End : Status::LastLine;
        }
        const char* start = m_block.data() + m_pos;
        size_t avail = m_end - m_pos;
        const char* nl = static_cast<const char*>(std::memchr(start, '\n', avail));
        size_t count = nl ? static_cast<size_t>(nl - start) : avail;
        size_t room = maxLineLength - len;
        // A line of exactly maxLineLength characters still passes, even when its line feed opens
        // the next block: count and room are then both 0.
        if (count > room) {
            // A character beyond the 1023rd that is no line feed: too long.
            std::memcpy(m_line + len, start, room);
            m_pos += room;
            len = maxLineLength;
            skipRestOfLine();
            line = finish(m_line, len);
            return m_error ? Status::Error : Status::TooLong;
        }
        if (nl && len == 0) {
            // The whole line lies in the block: no copy.
            m_pos += count + 1;
            line = finish(start, count);
            return Status::Line;
        }
        std::memcpy(m_line + len, start, count);
        len += count;
        m_pos += count;
        if (nl) {
            ++m_pos;
            line = finish(m_line, len);
            return Status::Line;
        }
    }
}

void LineReader::rewind()
{
    // Reaching the end leaves the fail bit set, and seekg does not move a failed stream.
    m_in.clear();
    m_in.seekg(0, std::ios::beg);
    m_pos = 0;
    m_end = 0;
    m_error = false;
}

} // namespace zrmesh
