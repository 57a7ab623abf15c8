/*
 * Runs LineReader over in-memory streams and compares the status and text of each line. The helper
 * drains a reader into a list, so one expected list can be held against several block sizes; the
 * rewind test drives the reader directly.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "LineReader.h"

using zrmesh::LineReader;
using Status = LineReader::Status;

namespace {

std::vector<std::pair<Status, std::string>> readAll(const std::string& text, size_t blockSize)
{
    std::istringstream in(text);
    LineReader reader(in, blockSize);
    std::vector<std::pair<Status, std::string>> lines;
    std::string_view line;
    for (;;) {
        Status status = reader.next(line);
        // The view owns no characters, so the line is copied before the next call can replace what
        // it points to.
        lines.emplace_back(status, std::string(line));
        if (status == Status::End || status == Status::Error || status == Status::LastLine) {
            return lines;
        }
    }
}

} // namespace

TEST(LineReader, LinesAsA1024ByteBufferReadsThem)
{
    const std::string fits(1023, 'a');
    const std::string over(1500, 'b');
    // The length is given because a plain C string would stop at the embedded NUL. The reader does
    // stop there: "hidden" is dropped and the line is "after".
    const std::string nul("\nafter\0hidden\n", 14);
    const std::string text = "first\n\n" + fits + "\n" + over + nul + fits + "c" + "\nlast";
    // 1023 characters fit; one more makes a line TooLong. Its first 1023 characters are returned
    // and the rest skipped, so the next call starts on a fresh line.
    const std::vector<std::pair<Status, std::string>> expected = {
        {Status::Line, "first"},
        {Status::Line, ""},
        {Status::Line, fits},
        {Status::TooLong, std::string(1023, 'b')},
        {Status::Line, "after"},
        {Status::TooLong, fits},
        {Status::LastLine, "last"},
    };
    // Block boundaries anywhere give the same lines.
    for (size_t block : {size_t(1) << 20, size_t(1), size_t(7), size_t(1023), size_t(1024)}) {
        EXPECT_EQ(readAll(text, block), expected) << "block " << block;
    }
    EXPECT_EQ(readAll("", 16), (std::vector<std::pair<Status, std::string>>{{Status::End, ""}}));
    // A final newline makes "x" an ordinary Line with End after it; LastLine is kept for text that
    // stops without one.
    EXPECT_EQ(readAll("x\n", 16), (std::vector<std::pair<Status, std::string>>{{Status::Line, "x"}, {Status::End, ""}}));
    // 1023 characters that end the file are a whole last line.
    EXPECT_EQ(readAll(fits, 100), (std::vector<std::pair<Status, std::string>>{{Status::LastLine, fits}}));
}

TEST(LineReader, RewindStartsOver)
{
    std::istringstream in("one\ntwo\n");
    LineReader reader(in, 3);
    std::string_view line;
    ASSERT_EQ(reader.next(line), Status::Line);
    ASSERT_EQ(reader.next(line), Status::Line);
    ASSERT_EQ(reader.next(line), Status::End);
    // The stream has been read to its end by now, so rewind must undo that state and drop buffered
    // text as well as move back.
    reader.rewind();
    ASSERT_EQ(reader.next(line), Status::Line);
    EXPECT_EQ(line, "one");
}
