/*
 * Turns a binary x3g command stream into layers of path groups holding moves. loadX3g() reads a
 * code byte at a time through X3gBytes and hands it to parseCmd(), which either interprets the
 * payload or skips it by a length table. Messages in the stream change the layer height, extrusion
 * ratio and model flag, and open new layers or groups; queued points are appended to the newest
 * group. The handlers share this state and m_output, which loadX3g() sets before the first command
 * and clears after the last.
 */
#include "graph/X3gParser.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <istream>
#include <vector>

#include <zrmesh/ReadFailure.h>

#include "graph/PublicFunc.h"
#include "toolpath/NumberText.h"

namespace graph {

namespace {

// Marks a code with no known length. It fits the one-byte tables and lies above the lengths they
// hold, the longest being 31.
const uint8_t kRefused = 255;
const size_t kMaxText = 64;
const float kStepsXY = 94.1397f;
const float kStepsZ = 400.0f;
// The negative sign turns falling step counts into growing filament: -963 steps give about 10.
const float kStepsExtruder = -96.2752f;
const float kFeedScale = 0.9375f; // mm/s * 64 to mm/min

const uint8_t kToolChange = 134;
const uint8_t kToolAction = 136;
const uint8_t kShowMessage = 149;
const uint8_t kBuildStart = 153;
const uint8_t kExtendedPoint = 155;

int32_t readI32(const unsigned char* p)
{
    // Little-endian, joined as unsigned so that no shift touches a sign bit: FE FF FF FF gives -2.
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

} // namespace

// The file's bytes a block at a time, with the place reached.
class X3gBytes {
public:
    explicit X3gBytes(std::istream& in) : m_in(in), m_block(size_t(1) << 16) {}

    // Up to count bytes into buffer; false when the file ends first.
    bool read(unsigned char* buffer, size_t count)
    {
        while (count > 0) {
            // A new block is fetched only once the old one is used up, so a request may straddle
            // two blocks. When the file ends midway, the bytes already taken stay taken.
            if (m_pos == m_end && !fill()) {
                return false;
            }
            const size_t n = std::min(count, m_end - m_pos);
            std::memcpy(buffer, m_block.data() + m_pos, n);
            m_pos += n;
            buffer += n;
            count -= n;
        }
        return true;
    }
    // Goes through the block like read() instead of seeking, which keeps offset() right. A count
    // of 0 succeeds even at the end of the file.
    bool skip(size_t count)
    {
        while (count > 0) {
            if (m_pos == m_end && !fill()) {
                return false;
            }
            const size_t n = std::min(count, m_end - m_pos);
            m_pos += n;
            count -= n;
        }
        return true;
    }
    bool get(unsigned char& c)
    {
        if (m_pos == m_end && !fill()) {
            return false;
        }
        c = static_cast<unsigned char>(m_block[m_pos++]);
        return true;
    }
    // Bytes taken from the file so far.
    long long offset() const { return m_done + static_cast<long long>(m_pos); }

private:
    // Call it only with the block used up, since unread bytes would be lost. The old block's
    // length is added to m_done before m_end is cleared, or offset() would fall back. A short last
    // block still counts as success; the call after it gets nothing and gives false.
    bool fill()
    {
        m_done += static_cast<long long>(m_end);
        m_pos = m_end = 0;
        m_in.read(m_block.data(), static_cast<std::streamsize>(m_block.size()));
        m_end = static_cast<size_t>(m_in.gcount());
        return m_end > 0;
    }

    std::istream& m_in;
    std::vector<char> m_block;
    size_t m_pos = 0;
    size_t m_end = 0;
    long long m_done = 0;
};

namespace {

bool startsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

} // namespace

X3gParser::X3gParser(size_t maxItems) : m_output(nullptr), m_maxItems(maxItems)
{
    resetFile();
    m_modelFlag = 1;
    std::memset(m_cmdLength, kRefused, sizeof m_cmdLength);
    std::memset(m_toolCmdLength, kRefused, sizeof m_toolCmdLength);
    const struct {
        // The number of payload bytes after the code byte.
        uint8_t length;
        std::vector<int> codes;
    } table[] = {
        {2, {0, 20, 145, 150}},
        {0, {1, 4, 7, 8, 11, 15, 17, 25}},
        {3, {12}},
        {1, {18, 22, 134, 137, 143, 144, 151, 154, 156}},
        {16, {129}},
        {12, {130}},
        {7, {131, 132}},
        {4, {133, 149, 153}},
        {5, {135, 141}},
        {2, {136}},
        {24, {139}},
        {20, {140}},
        {25, {142}},
        {31, {155}},
    };
    for (const auto& row : table) {
        for (int code : row.codes) {
            m_cmdLength[code] = row.length;
        }
    }
    // These lengths count what follows the two bytes parseToolCmd() has already read.
    m_toolCmdLength[3] = 3;
    m_toolCmdLength[4] = 2;
    m_toolCmdLength[5] = 2;
    m_toolCmdLength[6] = 5;
    m_toolCmdLength[7] = 5;
    for (int sub = 10; sub <= 15; ++sub) {
        m_toolCmdLength[sub] = 2;
    }
    m_toolCmdLength[27] = 2;
    m_toolCmdLength[31] = 3;
}

void X3gParser::resetFile()
{
    m_held = 0;
    m_moves = 0;
    m_filamentA = 0.0f;
    m_filamentB = 0.0f;
    m_layerHeight = 0.2f;
    m_extrudeRatio = 1.0f;
    m_tool = 0;
    m_firstLayer = 1;
}

void X3gParser::addGroup()
{
    // The width factor is fixed when the group is made, so a new height or ratio needs a new
    // group: 0.2 at ratio 1 gives 0.2. m_output must already hold a layer.
    PathCommand group;
    group.widthFactor = m_layerHeight * m_extrudeRatio;
    m_output->back().paths.push_back(std::move(group));
    ++m_held;
}

int X3gParser::loadX3g(const std::string& path, std::vector<LayerCommand>& layers, zrmesh::ProgressCallback progress,
                       void* user)
{
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        PublicFunc::printLog(__FILE__, __LINE__, "Fail To Open x3g File(%s)!\n", path.c_str());
        return -1;
    }
    // A device error now throws out of the read instead of passing for the end of the file.
    file.exceptions(std::ios::badbit);
    file.seekg(0, std::ios::end);
    const long long size = static_cast<long long>(file.tellg());
    file.seekg(0, std::ios::beg);
    X3gBytes in(file);

    resetFile();
    m_output = &layers;
    // Layers are added after those the caller already has; this count lets an oversized file be
    // cut back to them.
    const size_t firstLayer = layers.size();
    // Moves may come before any "layer:" message, so a layer and a group must stand ready for
    // them.
    layers.emplace_back();
    addGroup();

    int reported = 0;
    // The place at which the next whole percent is reached: no division per
    // command, which a file of millions of them would feel.
    long long nextPercent = 0;
    unsigned char code = 0;
    int result = 0;
    while (in.get(code)) {
        if (!parseCmd(in, code)) {
            result = -1;
            break;
        }
        // m_held counts layers and groups as well as moves, so a file of nothing but layer
        // messages is bounded too.
        if (m_held > m_maxItems) {
            PublicFunc::printLog(__FILE__, __LINE__, "x3g File(%s) holds more moves than a preview shows!\n",
                                 path.c_str());
            zrmesh::noteReadFailure("The file holds more moves than a preview can show.");
            layers.resize(firstLayer);
            result = -1;
            break;
        }
        if (in.offset() >= nextPercent) {
            const int percent = size > 0 ? static_cast<int>(in.offset() * 100 / size) : 100;
            if (percent > reported) {
                reported = percent;
                if (progress) {
                    progress(reported, user);
                }
            }
            // Rounded up, so that the percent has really been reached there: at size 150 the first
            // is due at byte 2, where 200 / 150 gives 1.
            nextPercent = size > 0 ? ((reported + 1) * size + 99) / 100 : 0;
        }
    }
    m_output = nullptr;
    // A file of commands that move nothing, such as a file of zeros, is no
    // tool path to show.
    if (result == 0 && m_moves == 0) {
        PublicFunc::printLog(__FILE__, __LINE__, "x3g File(%s) holds no move!\n", path.c_str());
        zrmesh::noteReadFailure("The file holds no move.");
        return -1;
    }
    return result;
}

// False means only a code or tool action of unknown length, after which the next command cannot be
// found. A payload cut short by the end of the file gives true; the loop in loadX3g() then ends by
// itself and the moves read so far are kept.
bool X3gParser::parseCmd(X3gBytes& in, uint8_t code)
{
    switch (code) {
    case kToolChange:
        parseSetExtruder(in);
        return true;
    case kToolAction:
        return parseToolCmd(in);
    case kShowMessage:
        parseShowMsg(in);
        return true;
    case kBuildStart:
        parseStartNotification(in);
        return true;
    case kExtendedPoint:
        parseQueuePoint(in);
        return true;
    default:
        if (m_cmdLength[code] == kRefused) {
            return false;
        }
        in.skip(m_cmdLength[code]);
        return true;
    }
}

void X3gParser::parseSetExtruder(X3gBytes& in)
{
    unsigned char tool = 0;
    if (in.get(tool)) {
        // Only the two nozzles exist: anything but 1 is the first, as M108 does.
        m_tool = tool == 1 ? 1 : 0;
    }
}

bool X3gParser::parseToolCmd(X3gBytes& in)
{
    unsigned char head[2];
    if (!in.read(head, 2)) {
        return true;
    }
    const uint8_t length = m_toolCmdLength[head[1]];
    if (length == kRefused) {
        return false;
    }
    in.skip(length);
    return true;
}

// The buffer needs maxLength + 1 characters, and it is terminated on both returns. False means the
// file ended before the text did.
bool X3gParser::parseString(X3gBytes& in, char* buffer, size_t maxLength)
{
    size_t n = 0;
    unsigned char c = 0;
    while (n < maxLength) {
        if (!in.get(c)) {
            buffer[n] = '\0';
            return false;
        }
        if (c == '\0') {
            break;
        }
        buffer[n++] = static_cast<char>(c);
    }
    buffer[n] = '\0';
    return true;
}

void X3gParser::parseStartNotification(X3gBytes& in)
{
    char text[kMaxText + 1];
    if (in.skip(4)) {
        // The text is read only to get past it.
        parseString(in, text, kMaxText);
    }
}

void X3gParser::parseShowMsg(X3gBytes& in)
{
    char text[kMaxText + 1];
    if (!in.skip(4) || !parseString(in, text, kMaxText) || !m_output) {
        return;
    }
    if (startsWith(text, "layer:")) {
        m_layerHeight = toolpath::readNumber<float>(text + 6);
        // The first "layer:" takes over the layer loadX3g() opened; later ones add their own. The
        // height is read before addGroup(), which uses it.
        if (!m_firstLayer) {
            m_output->emplace_back();
            ++m_held;
        }
        m_firstLayer = 0;
        addGroup();
    } else if (startsWith(text, "e_ratio:")) {
        m_extrudeRatio = toolpath::readNumber<float>(text + 8);
        std::vector<PathCommand>& groups = m_output->back().paths;
        const bool carry = !groups.empty() && !groups.back().moves.empty();
        // The new group starts with a copy of the last move, so the path goes on from where the
        // old group stopped. It is copied out first because addGroup() may reallocate the groups.
        // The copy adds to m_held but not to m_moves.
        const G1Command last = carry ? groups.back().moves.back() : G1Command();
        addGroup();
        if (carry) {
            groups.back().moves.push_back(last);
            ++m_held;
        }
    } else if (startsWith(text, ";support-start")) {
        m_modelFlag = 0;
    } else if (startsWith(text, ";support-end")) {
        m_modelFlag = 1;
    }
}

void X3gParser::parseQueuePoint(X3gBytes& in)
{
    unsigned char p[31];
    if (!in.read(p, sizeof p) || !m_output) {
        return;
    }
    const float a = static_cast<float>(readI32(p + 12)) / kStepsExtruder;
    const float b = static_cast<float>(readI32(p + 16)) / kStepsExtruder;
    const uint8_t relative = p[24];
    // Low byte first: 00 0F is 3840, which scales to 3600 mm/min.
    const uint16_t feed = static_cast<uint16_t>(p[29] | p[30] << 8);

    G1Command move;
    move.position[0] = static_cast<float>(readI32(p)) / kStepsXY;
    move.position[1] = static_cast<float>(readI32(p + 4)) / kStepsXY;
    move.position[2] = static_cast<float>(readI32(p + 8)) / kStepsZ;
    move.feed = static_cast<float>(feed) * kFeedScale;
    move.modelFlag = m_modelFlag;

    bool onA = m_tool == 0;
    // With bit 3 or 4 set, the filament values are amounts to add; otherwise they are totals, and
    // a changed total tells which filament the move feeds. A is looked at first. When neither
    // changes, the selected tool decides. Exact comparison works for totals because equal step
    // counts divide to equal floats.
    if (relative & (1 << 3 | 1 << 4)) {
        if (readI32(p + 12) != 0) {
            m_filamentA += a;
            onA = true;
        } else if (readI32(p + 16) != 0) {
            m_filamentB += b;
            onA = false;
        }
    } else if (a != m_filamentA) {
        m_filamentA = a;
        onA = true;
    } else if (b != m_filamentB) {
        m_filamentB = b;
        onA = false;
    }
    move.tool = onA ? 2 : 1;
    move.extrusion = onA ? m_filamentA : m_filamentB;
    m_output->back().paths.back().moves.push_back(move);
    ++m_held;
    ++m_moves;
}

} // namespace graph
