#pragma once

#include <cstdint>
#include <string>

namespace graph {

// How many build items, objects and components the model parts (every
// ".model" entry) of a 3MF package hold, counted in their XML as it
// streams out of the archive, before any XML parser builds anything.
struct ThreeMfCount {
    uint64_t items = 0;
    uint64_t objects = 0;
    uint64_t components = 0;
};

// False when the file is no readable zip archive; the counts are then 0.
bool countThreeMfEntries(const std::string& utf8Path, ThreeMfCount& count);

// Counts the start tags of a stretch of XML text given in pieces.
class ThreeMfTagCounter {
public:
    explicit ThreeMfTagCounter(ThreeMfCount& count) : m_count(count) {}
    void feed(const char* text, size_t size);

private:
    void endName();

    ThreeMfCount& m_count;
    bool m_inName = false;
    std::string m_name;
};

} // namespace graph
