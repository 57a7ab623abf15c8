#include "graph/X3gParser.h"

#include <cstring>
#include <fstream>

#include "graph/PublicFunc.h"
#include "toolpath/NumberText.h"

namespace graph {

namespace {

const uint8_t kRefused = 255;
const size_t kMaxText = 64;
const float kStepsXY = 94.1397f;
const float kStepsZ = 400.0f;
const float kStepsExtruder = -96.2752f;
const float kFeedScale = 0.9375f; // mm/s * 64 to mm/min

const uint8_t kToolChange = 134;
const uint8_t kToolAction = 136;
const uint8_t kShowMessage = 149;
const uint8_t kBuildStart = 153;
const uint8_t kExtendedPoint = 155;

int32_t readI32(const unsigned char* p)
{
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// False when the stream ends first.
bool readBytes(std::istream& in, unsigned char* buffer, size_t count)
{
    in.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(count));
    return static_cast<size_t>(in.gcount()) == count;
}

bool skipBytes(std::istream& in, size_t count)
{
    unsigned char buffer[256];
    return readBytes(in, buffer, count);
}

bool startsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

} // namespace

X3gParser::X3gParser() : m_output(nullptr)
{
    resetFile();
    m_modelFlag = 1;
    std::memset(m_cmdLength, kRefused, sizeof m_cmdLength);
    std::memset(m_toolCmdLength, kRefused, sizeof m_toolCmdLength);
    const struct {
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
    m_filamentA = 0.0f;
    m_filamentB = 0.0f;
    m_layerHeight = 0.2f;
    m_extrudeRatio = 1.0f;
    m_tool = 0;
    m_firstLayer = 1;
}

void X3gParser::addGroup()
{
    PathCommand group;
    group.widthFactor = m_layerHeight * m_extrudeRatio;
    m_output->back().paths.push_back(std::move(group));
}

int X3gParser::loadX3g(const std::string& path, std::vector<LayerCommand>& layers, zrmesh::ProgressCallback progress,
                       void* user)
{
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        PublicFunc::printLog(__FILE__, __LINE__, "Fail To Open x3g File(%s)!\n", path.c_str());
        return -1;
    }
    in.exceptions(std::ios::badbit);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);

    resetFile();
    m_output = &layers;
    layers.emplace_back();
    addGroup();

    int reported = 0;
    char code = 0;
    while (in.get(code)) {
        if (!parseCmd(in, static_cast<uint8_t>(code))) {
            m_output = nullptr;
            return -1;
        }
        if (!in) {
            break; // ended inside the command
        }
        const std::streamoff at = in.tellg();
        const int percent = size > 0 ? static_cast<int>(at * 100 / size) : 100;
        if (percent > reported) {
            reported = percent;
            if (progress) {
                progress(reported, user);
            }
        }
    }
    m_output = nullptr;
    return 0;
}

bool X3gParser::parseCmd(std::istream& in, uint8_t code)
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
        skipBytes(in, m_cmdLength[code]);
        return true;
    }
}

void X3gParser::parseSetExtruder(std::istream& in)
{
    unsigned char tool = 0;
    if (readBytes(in, &tool, 1)) {
        // Only the two nozzles exist: anything but 1 is the first, as M108 does.
        m_tool = tool == 1 ? 1 : 0;
    }
}

bool X3gParser::parseToolCmd(std::istream& in)
{
    unsigned char head[2];
    if (!readBytes(in, head, 2)) {
        return true;
    }
    const uint8_t length = m_toolCmdLength[head[1]];
    if (length == kRefused) {
        return false;
    }
    skipBytes(in, length);
    return true;
}

bool X3gParser::parseString(std::istream& in, char* buffer, size_t maxLength)
{
    size_t n = 0;
    char c = 0;
    while (n < maxLength) {
        if (!in.get(c)) {
            buffer[n] = '\0';
            return false;
        }
        if (c == '\0') {
            break;
        }
        buffer[n++] = c;
    }
    buffer[n] = '\0';
    return true;
}

void X3gParser::parseStartNotification(std::istream& in)
{
    char text[kMaxText + 1];
    if (skipBytes(in, 4)) {
        parseString(in, text, kMaxText);
    }
}

void X3gParser::parseShowMsg(std::istream& in)
{
    char text[kMaxText + 1];
    if (!skipBytes(in, 4) || !parseString(in, text, kMaxText) || !m_output) {
        return;
    }
    if (startsWith(text, "layer:")) {
        m_layerHeight = toolpath::readNumber<float>(text + 6);
        if (!m_firstLayer) {
            m_output->emplace_back();
        }
        m_firstLayer = 0;
        addGroup();
    } else if (startsWith(text, "e_ratio:")) {
        m_extrudeRatio = toolpath::readNumber<float>(text + 8);
        std::vector<PathCommand>& groups = m_output->back().paths;
        const bool carry = !groups.empty() && !groups.back().moves.empty();
        const G1Command last = carry ? groups.back().moves.back() : G1Command();
        addGroup();
        if (carry) {
            groups.back().moves.push_back(last);
        }
    } else if (startsWith(text, ";support-start")) {
        m_modelFlag = 0;
    } else if (startsWith(text, ";support-end")) {
        m_modelFlag = 1;
    }
}

void X3gParser::parseQueuePoint(std::istream& in)
{
    unsigned char p[31];
    if (!readBytes(in, p, sizeof p) || !m_output) {
        return;
    }
    const float a = static_cast<float>(readI32(p + 12)) / kStepsExtruder;
    const float b = static_cast<float>(readI32(p + 16)) / kStepsExtruder;
    const uint8_t relative = p[24];
    const uint16_t feed = static_cast<uint16_t>(p[29] | p[30] << 8);

    G1Command move;
    move.position[0] = static_cast<float>(readI32(p)) / kStepsXY;
    move.position[1] = static_cast<float>(readI32(p + 4)) / kStepsXY;
    move.position[2] = static_cast<float>(readI32(p + 8)) / kStepsZ;
    move.feed = static_cast<float>(feed) * kFeedScale;
    move.modelFlag = m_modelFlag;

    bool onA = m_tool == 0;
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
}

} // namespace graph
