#pragma once

#include <cstddef>
#include <istream>
#include <string_view>
#include <vector>

namespace zrmesh {

// Reads text lines from a stream in large blocks, with the results of
// reading each line into a 1024-byte buffer: a line keeps at most 1023
// characters and ends at its first NUL byte.
class LineReader {
public:
    static constexpr size_t maxLineLength = 1023;

    enum class Status {
        Line,     // a line ended by a line feed
        LastLine, // the file ended after at least one character
        TooLong,  // the first 1023 characters; the rest of the line is skipped
        End,      // the file ended before any character
        Error     // the stream failed to read
    };

    explicit LineReader(std::istream& in, size_t blockSize = size_t(1) << 20);

    // The view stays valid until the next call.
    Status next(std::string_view& line);
    // Clears the stream's state and goes back to the start of the file.
    void rewind();

private:
    bool fill();
    void skipRestOfLine();
    std::string_view finish(const char* text, size_t len);

    std::istream& m_in;
    std::vector<char> m_block;
    size_t m_pos = 0;
    size_t m_end = 0;
    bool m_error = false;
    char m_line[maxLineLength + 1];
};

} // namespace zrmesh
