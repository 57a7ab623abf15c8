/*
 * Reads a G-code file into layers of move groups for the preview. loadGcode goes over the lines
 * twice, first to count them for the progress, then to parse them. Comment lines steer the
 * grouping: layer marks close a layer, ratio marks open a group, and support marks switch the flag
 * put on the moves. Other lines go through parseLine, which updates the position, offsets, tool
 * and feed kept in the members; a recorded move is a snapshot of them. That state outlives a load,
 * so loadGcode resets it first.
 */
#include "graph/GcodeParser.h"

#include <cmath>
#include <cstring>
#include <fstream>

#include <zrmesh/ReadFailure.h>

#include "graph/PublicFunc.h"
#include "toolpath/NumberText.h"
#include "toolpath/TextLines.h"

namespace graph {

namespace {

const size_t kMaxLine = 1023;
// The fields in use end at byte 39, but parseHeader refuses a file that does not hold the whole
// header.
const size_t kGxHeaderSize = 58;

bool startsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

uint32_t readU32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Index 0 is EXTRUDER_SECOND and index 1 is EXTRUDER_FIRST. getExtrusionConsume maps m_material by
// the same crossing, so the two have to change together.
uint8_t toolType(int index) { return index == 1 ? EXTRUDER_FIRST : EXTRUDER_SECOND; }

} // namespace

GcodeParser::GcodeParser(size_t maxItems) : m_maxItems(maxItems) { reset(); }

// Clearing m_seen and m_feedSeen makes parseG1 wait again for a full position and a feed.
void GcodeParser::reset()
{
    for (int i = 0; i < 3; ++i) {
        m_pos[i] = 0.0f;
        m_offset[i] = 0.0f;
        m_seen[i] = 0;
        m_range[i] = 0.0f;
    }
    m_modelFlag = 1;
    m_e[0] = m_e[1] = 0.0;
    m_eOffset[0] = m_eOffset[1] = 0.0;
    m_tool = 0;
    m_feedSeen = 0;
    m_feed = 0.0f;
    m_printTime = 0.0f;
    m_material[0] = m_material[1] = 0.0;
}

double GcodeParser::getExtrusionConsume(ExtruderType type) const
{
    return type == EXTRUDER_SECOND ? m_material[0] : m_material[1];
}

// range is written in either case. The result tells whether an axis differs from 0, the value
// reset leaves when no M118 line came.
bool GcodeParser::hasPrintRange(zrmesh::Vector3& range) const
{
    range = zrmesh::Vector3(m_range[0], m_range[1], m_range[2]);
    return std::fabs(m_range[0]) > 0.001f || std::fabs(m_range[1]) > 0.001f || std::fabs(m_range[2]) > 0.001f;
}

template <typename T>
static bool valueAfter(const std::string& text, char letter, T& value)
{
    // Takes the first occurrence of the letter, wherever it stands. Without one, value keeps its
    // content, which is how parseG1 carries over axes that a line leaves out.
    size_t at = text.find(letter);
    if (at == std::string::npos) {
        return false;
    }
    value = toolpath::readNumber<T>(text.c_str() + at + 1, text.c_str() + text.size());
    return true;
}

bool GcodeParser::parseValue(const std::string& text, char letter, float& value)
{
    return valueAfter(text, letter, value);
}

bool GcodeParser::parseValue(const std::string& text, char letter, double& value)
{
    return valueAfter(text, letter, value);
}

// N12 G1 X5 becomes G1 X5. A line number with no blank behind it becomes an empty line, which
// matches no command.
std::string GcodeParser::trimLineNumber(const std::string& line)
{
    if (!startsWith(line, "N")) {
        return line;
    }
    size_t blank = line.find(' ');
    return blank == std::string::npos ? std::string() : line.substr(blank + 1);
}

// Adds the G92 offsets, so recorded values stay in one frame when the file restarts its own count.
G1Command GcodeParser::currentMove() const
{
    G1Command move;
    for (int i = 0; i < 3; ++i) {
        move.position[i] = m_pos[i] + m_offset[i];
    }
    move.feed = m_feed;
    move.extrusion = m_e[m_tool] + m_eOffset[m_tool];
    move.tool = toolType(m_tool);
    move.modelFlag = m_modelFlag;
    return move;
}

void GcodeParser::parseG1(const std::string& text, std::vector<G1Command>& moves)
{
    static const char axes[3] = {'X', 'Y', 'Z'};
    for (int i = 0; i < 3; ++i) {
        if (parseValue(text, axes[i], m_pos[i])) {
            m_seen[i] = 1;
        }
    }
    if (parseValue(text, 'F', m_feed)) {
        m_feedSeen = 1;
    }
    // Until X, Y, Z and F have each been given once, the state is partly unknown. Such a move is
    // not recorded, and its E is not read.
    if (!(m_seen[0] && m_seen[1] && m_seen[2] && m_feedSeen)) {
        return;
    }
    parseValue(text, 'E', m_e[m_tool]);
    moves.push_back(currentMove());
}

// Moves the difference between the old and the new reading into the offset, on top of what is
// there: at X10 with no offset, G92 X0 makes the offset 10, and a later X5 is recorded as 15.
void GcodeParser::parseG92(const std::string& text)
{
    static const char axes[3] = {'X', 'Y', 'Z'};
    for (int i = 0; i < 3; ++i) {
        float value = 0.0f;
        if (parseValue(text, axes[i], value)) {
            m_offset[i] = m_pos[i] - value + m_offset[i];
        }
    }
    double e = 0.0;
    if (parseValue(text, 'E', e)) {
        // At E50, G92 E0 puts 50 into the offset, so a following E3 is recorded as 53. The total
        // must go on rising across the restart, because GcodePath hides a path whose extrusion
        // drops and GcodeConsume adds up differences.
        m_eOffset[m_tool] = m_e[m_tool] - e + m_eOffset[m_tool];
        m_e[m_tool] = 0.0;
    }
}

void GcodeParser::parseM108(const std::string& text)
{
    // Only a 1 right after the T selects index 1; another character, or no T at all, selects 0.
    size_t t = text.find('T');
    m_tool = (t != std::string::npos && t + 1 < text.size() && text[t + 1] == '1') ? 1 : 0;
}

void GcodeParser::parseM118(const std::string& text)
{
    parseValue(text, 'X', m_range[0]);
    parseValue(text, 'Y', m_range[1]);
    parseValue(text, 'Z', m_range[2]);
}

void GcodeParser::parseLine(const std::string& raw, std::vector<G1Command>& moves)
{
    const std::string line = trimLineNumber(raw);
    // G0 and G1 are handled alike. Whether a move shows as a strand is decided later, in
    // GcodePath, from its extrusion.
    if (line.size() >= 2 && line[0] == 'G' && (line[1] == '0' || line[1] == '1')) {
        parseG1(line.substr(2), moves);
    } else if (startsWith(line, "G92")) {
        parseG92(line.substr(3));
    } else if (startsWith(line, "M108")) {
        parseM108(line.substr(4));
    } else if (startsWith(line, "M118")) {
        parseM118(line.substr(4));
    }
}

// Returns the offset of the G-code text, or -1 if the header is short or the offset lies past the
// end of the file. On the way it scales the stored figures: a time of 90 becomes 1.5, a material
// value of 2500 becomes 2.5.
long GcodeParser::parseHeader(std::istream& in, long long fileSize)
{
    unsigned char header[kGxHeaderSize];
    in.read(reinterpret_cast<char*>(header), static_cast<std::streamsize>(kGxHeaderSize));
    if (static_cast<size_t>(in.gcount()) != kGxHeaderSize) {
        return -1;
    }
    m_printTime = static_cast<float>(readU32(header + 28)) / 60.0f;
    m_material[0] = readU32(header + 32) * 0.001;
    m_material[1] = readU32(header + 36) * 0.001;
    uint32_t offset = readU32(header + 24);
    return offset > fileSize ? -1 : static_cast<long>(offset);
}

// Uses the same line limit as the parsing pass and counts only the lines that pass parses, so the
// progress step fits them.
bool GcodeParser::getLineCount(std::istream& in, size_t& count)
{
    count = 0;
    return toolpath::forEachLine(in, kMaxLine, [&count](bool kept, const std::string&) {
        count += kept ? 1 : 0;
        return true;
    });
}

int GcodeParser::loadGcode(const std::string& path, std::vector<LayerCommand>& layers,
                           zrmesh::ProgressCallback progress, void* user)
{
    reset();
    layers.clear();

    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        PublicFunc::printLog(__FILE__, __LINE__, "Fail To Open Gcode File(%s)!\n", path.c_str());
        return -1;
    }
    file.seekg(0, std::ios::end);
    const long long fileSize = static_cast<long long>(file.tellg());
    file.seekg(0, std::ios::beg);

    long offset = 0;
    if (PublicFunc::getFileExt(path) == "gx") {
        offset = parseHeader(file, fileSize);
    }
    size_t count = 0;
    bool read = offset >= 0;
    if (read) {
        file.clear();
        file.seekg(offset);
        read = getLineCount(file, count);
    }
    // A count of 0 has to stop here, as step below divides by it.
    if (!read || count == 0) {
        PublicFunc::printLog(__FILE__, __LINE__, "Fail To Load Gcode File(%s)!\n", path.c_str());
        return -1;
    }

    LayerCommand current;
    // These defaults hold until a ;layer or ;extrude_ratio line gives other values.
    float layerHeight = 0.2f;
    float extrudeRatio = 1.0f;
    bool firstLayer = true;
    G1Command last; // where the previous layer ended
    const double step = 100.0 / static_cast<double>(count);
    double total = 0.0;
    int reported = 0;
    // What the preview holds: moves, groups and layers.
    size_t held = 0;
    size_t moveCount = 0;
    std::string line;

    // Uses the height and ratio known at this moment, so a mark's value has to be read before its
    // group is opened.
    auto addGroup = [&]() {
        PathCommand group;
        group.widthFactor = layerHeight * extrudeRatio;
        current.paths.push_back(std::move(group));
        ++held;
    };

    // The counting pass may have left the stream failed at its end, and seekg does nothing on a
    // failed stream, so the bits are cleared first.
    file.clear();
    file.seekg(offset);
    read = toolpath::forEachLine(file, kMaxLine, [&](bool kept, const std::string& text) {
        if (kept) {
            line = text;
            if (startsWith(line, ";layer")) {
                size_t colon = line.find(':', 6);
                if (colon != std::string::npos) {
                    layerHeight = toolpath::readNumber<float>(line.c_str() + colon + 1);
                    // The first mark, or one in a layer still without groups, closes nothing.
                    // Moves before the first mark thus stay in the first layer.
                    if (firstLayer || current.paths.empty()) {
                        addGroup();
                    } else {
                        const std::vector<G1Command>& moves = current.paths.back().moves;
                        if (!moves.empty()) {
                            last = moves.back();
                        }
                        layers.push_back(std::move(current));
                        // The new layer has no group yet. The next command line opens one, with
                        // the height just read.
                        current = LayerCommand();
                        ++held;
                    }
                }
                firstLayer = false;
            } else if (startsWith(line, ";support-start")) {
                m_modelFlag = 0;
            } else if (startsWith(line, ";support-end")) {
                m_modelFlag = 1;
            } else if (startsWith(line, ";extrude_ratio")) {
                bool act = true;
                if (!current.paths.empty()) {
                    size_t colon = line.find(':', 14);
                    if (colon == std::string::npos) {
                        act = false;
                    } else {
                        extrudeRatio = toolpath::readNumber<float>(line.c_str() + colon + 1);
                    }
                }
                if (act) {
                    addGroup();
                    // The group begins with the current position, so its first move has a start
                    // point to pair with. This point was not read as a move, so moveCount leaves
                    // it out.
                    last = currentMove();
                    current.paths.back().moves.push_back(last);
                    ++held;
                }
            } else {
                if (current.paths.empty()) {
                    addGroup();
                }
                size_t semicolon = line.find(';');
                if (semicolon != std::string::npos) {
                    // Letters in a trailing comment must not be taken for axes.
                    line.resize(semicolon);
                }
                // Kept to tell whether this line extrudes.
                const double e0 = m_e[m_tool];
                std::vector<G1Command>& moves = current.paths.back().moves;
                const size_t before = moves.size();
                parseLine(line, moves);
                // The first extruding move of a layer starts where the previous one ended.
                if (!layers.empty() && moves.size() == 1 &&
                    std::fabs(static_cast<float>(m_e[m_tool]) - static_cast<float>(e0)) > 0.001f &&
                    (std::fabs(m_pos[0] - last.position[0]) > 0.001f ||
                     std::fabs(m_pos[1] - last.position[1]) > 0.001f ||
                     std::fabs(m_pos[2] - last.position[2]) > 0.001f)) {
                    moves.insert(moves.begin(), last);
                }
                // Counted after the insert above, so an added start point weighs against the limit
                // too.
                held += moves.size() - before;
                moveCount += moves.size() - before;
            }
        }
        // With 400 lines the step is 0.25, so every fourth line brings a new whole percent. Lines
        // that are not kept add a step as well, though count left them out, so total can pass 100.
        total += step;
        // 100 is reported once, at the end.
        if (static_cast<int>(total) > reported && total < 100.0) {
            reported = static_cast<int>(total);
            if (progress) {
                progress(reported, user);
            }
        }
        return held <= m_maxItems;
    });
    if (!read) {
        PublicFunc::printLog(__FILE__, __LINE__, "Fail To Load Gcode File(%s)!\n", path.c_str());
        return -1;
    }
    if (held > m_maxItems) {
        PublicFunc::printLog(__FILE__, __LINE__, "Gcode File(%s) holds more moves than a preview shows!\n",
                             path.c_str());
        zrmesh::noteReadFailure("The file holds more moves than a preview can show.");
        layers.clear();
        return -1;
    }
    // Text that is no tool path, such as a renamed file, moves nothing.
    if (moveCount == 0) {
        PublicFunc::printLog(__FILE__, __LINE__, "Gcode File(%s) holds no move!\n", path.c_str());
        zrmesh::noteReadFailure("The file holds no move.");
        layers.clear();
        return -1;
    }

    // A layer is closed only by the next mark, so the last one is added here.
    layers.push_back(std::move(current));
    if (progress) {
        progress(100, user);
    }
    return 0;
}

} // namespace graph
