#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include <zrmesh/ProgressCallback.h>
#include <zrmesh/Vector3.h>

#include "graph/GcodeCommand.h"
#include "graph/GraphTypes.h"

namespace graph {

// Reads a G-code or gx tool-path file into layers of moves, in the dialect of
// our own slicers (";layer", ";extrude_ratio", ";support-start/-end",
// M108 tool changes, M118 print range). Numbers are read locale-free.
class GcodeParser {
public:
    // A preview of more than maxItems moves, groups and layers is refused.
    explicit GcodeParser(size_t maxItems = kPreviewMaxItems);

    // 0 on success, -1 (with a message) when the file cannot be opened,
    // holds no lines or no move, or more than a preview holds. The file is
    // read by lines, never whole. layers is emptied first.
    int loadGcode(const std::string& path, std::vector<LayerCommand>& layers, zrmesh::ProgressCallback progress,
                  void* user);

    // One line without its comment; moves go to the given path group.
    void parseLine(const std::string& line, std::vector<G1Command>& moves);
    void parseG1(const std::string& text, std::vector<G1Command>& moves);
    void parseG92(const std::string& text);
    void parseM108(const std::string& text);
    void parseM118(const std::string& text);

    // The number after the first occurrence of letter; false without it.
    static bool parseValue(const std::string& text, char letter, float& value);
    static bool parseValue(const std::string& text, char letter, double& value);
    // The line without a leading "N<number> ".
    static std::string trimLineNumber(const std::string& line);

    // From a gx header: minutes, and metres of the tool (type 2 is T0).
    float getTimeConsume() const { return m_printTime; }
    double getExtrusionConsume(ExtruderType type) const;
    // True when M118 gave a range with a coordinate above 0.001 in size.
    bool hasPrintRange(zrmesh::Vector3& range) const;

    void reset();

private:
    // Reads the 58-byte gx header from the start of the stream; the offset
    // of the G-code text, or -1.
    long parseHeader(std::istream& in, long long fileSize);
    // Lines from the stream's place on, without those over 1023 characters;
    // false when the stream fails.
    static bool getLineCount(std::istream& in, size_t& count);

    G1Command currentMove() const;

    float m_pos[3];
    float m_offset[3];
    uint8_t m_seen[3];
    uint8_t m_modelFlag;
    double m_e[2];
    double m_eOffset[2];
    int m_tool;
    uint8_t m_feedSeen;
    float m_feed;
    float m_printTime;
    double m_material[2];
    float m_range[3];
    size_t m_maxItems;
};

} // namespace graph
