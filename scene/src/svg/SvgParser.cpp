/*
 * Reads a layered print file: a fixed binary header holding the offset of a text part, then one
 * parameter element and a run of layer groups. The stream position is the shared state: parseSvgx
 * seeks to the text and each getXml call takes the next element from there, so the calls must
 * follow the order of the file. readParam sizes the layer list from the declared count, and
 * readLayers then fills it, turning path text into points and contour ends. A failed step yields
 * -1, and the output may by then be partly filled.
 */
#include "graph/SvgParser.h"

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QDomNodeList>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace graph {

namespace {

const std::streamoff kHeaderSize = 28;
// The last four bytes of the header, 24 to 27.
const std::streamoff kSvgOffsetAt = 24;

// A line shorter than the marker compares unequal, so no length check is needed first.
bool beginsWith(const std::string& line, const char* marker, size_t length)
{
    return line.compare(0, length, marker, length) == 0;
}

// The minus sign is left out because it can only lead a number: 10-5 has to split into 10 and -5.
bool isCoordChar(char c) { return (c >= '0' && c <= '9') || c == '.'; }

int32_t readInt32LE(const char* p)
{
    // Plain char may be signed; unsigned bytes keep a value such as 0x80 from spreading its sign
    // into the higher bits.
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

} // namespace

int SvgParser::parseSvgx(const std::string& path, svg_file_t& file, ProcessCB cb, void* user) const
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return -1;
    }
    char header[kHeaderSize];
    if (!in.read(header, kHeaderSize)) {
        return -1;
    }
    // Only the family matters, not the version behind it.
    if (std::memcmp(header, "DLP-", 4) != 0) {
        return -1;
    }
    const int32_t offset = readInt32LE(header + kSvgOffsetAt);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // An offset with its top bit set comes out negative and is refused here, as is one past the
    // end of the file.
    if (offset < 0 || size < 0 || offset > size) {
        return -1;
    }
    in.seekg(offset);
    if (!in) {
        return -1;
    }

    QDomDocument params;
    if (!getXml(in, params, "<printparams", "</printparams>")) {
        return -1;
    }
    const std::streamoff at = in.tellg();
    in.clear(in.rdstate() & ~std::ios::failbit); // tellg fails at the end of the file
    // at is -1 when the parameters ran to the end of the file; then no bytes are left and a layer
    // count above 0 is refused.
    if (!readParam(params, file, at < 0 ? 0 : size - at)) {
        return -1;
    }
    return readLayers(in, file, cb, user) ? 0 : -1;
}

// Collects the lines from the first one that begins with start to the next that begins with end,
// and parses them as one document. Lines before the start are dropped, and the stream is left just
// after the end line for the next call.
bool SvgParser::getXml(std::istream& in, QDomDocument& doc, const char* start, const char* end) const
{
    const size_t startLength = std::strlen(start);
    const size_t endLength = std::strlen(end);
    std::string collected;
    std::string line;
    bool collecting = false;
    while (std::getline(in, line)) {
        // getline drops the newline. It is put back unless the last line had none, so the line
        // numbers in error messages stay true.
        if (!in.eof()) {
            line.push_back('\n');
        }
        if (!collecting && beginsWith(line, start, startLength)) {
            collecting = true;
        }
        if (beginsWith(line, end, endLength)) {
            if (collecting) {
                collected += line;
            }
            collecting = false;
            break;
        }
        if (collecting) {
            collected += line;
        }
    }
    if (collecting) {
        return false; // cut off inside the element
    }
    QString message;
    int errorLine = 0;
    int errorColumn = 0;
    // fromRawData copies nothing, so collected has to stay alive and unchanged until setContent
    // returns.
    if (!doc.setContent(QByteArray::fromRawData(collected.data(), int(collected.size())), &message, &errorLine,
                        &errorColumn)) {
        std::printf("xml data parse fail: (%s), error message (%s), line (%d), column (%d)\n", collected.c_str(),
                    message.toUtf8().constData(), errorLine, errorColumn);
        return false;
    }
    return true;
}

bool SvgParser::readParam(const QDomDocument& doc, svg_file_t& file, int64_t bytesLeft) const
{
    const QDomElement root = doc.documentElement();
    if (root.isNull() || !root.hasAttribute("layerheight") || !root.hasAttribute("layercount")) {
        return false;
    }
    file.layerHeight = root.attribute("layerheight").toFloat();
    const int count = root.attribute("layercount").toInt();
    if (count < 0) {
        return false;
    }
    // A layer group is a line beginning "<g" and one beginning "</g>", so at
    // least 8 bytes (7 for the last); a larger count cannot be in the file
    // and would only make us allocate for it.
    if (int64_t(count) * 8 - 1 > bytesLeft) {
        std::printf("svgx layer count (%d) exceeds what the file holds\n", count);
        return false;
    }
    // readLayers takes its number of layers from this size.
    file.layers.resize(size_t(count));
    file.materialName = root.attribute("materialname").toStdString();
    file.volume = root.attribute("volume").toFloat();
    file.printMode = root.attribute("printmode").toInt();

    const QDomElement times = root.firstChildElement("projectiontime");
    if (times.isNull() || !times.hasAttribute("basetime") || !times.hasAttribute("attachlayer") ||
        !times.hasAttribute("attachtime")) {
        return false;
    }
    file.baseTime = times.attribute("basetime").toFloat();
    file.attachLayer = times.attribute("attachlayer").toInt();
    file.attachTime = times.attribute("attachtime").toFloat();
    // Optional, unlike the three attributes above.
    file.buildInLayer = times.hasAttribute("buildinlayer") ? times.attribute("buildinlayer").toInt() : 8;
    return true;
}

bool SvgParser::readLayers(std::istream& in, svg_file_t& file, ProcessCB cb, void* user) const
{
    // The first group is parsed only to step past it; layer 0 comes from the second.
    QDomDocument background;
    if (!getXml(in, background, "<g", "</g>")) {
        return false;
    }
    const int64_t count = int64_t(file.layers.size());
    for (int64_t i = 0; i < count; ++i) {
        QDomDocument doc;
        if (!getXml(in, doc, "<g", "</g>")) {
            return false;
        }
        svg_layer_t& layer = file.layers[size_t(i)];
        const QDomElement group = doc.documentElement();
        layer.area = group.attribute("area").toFloat();
        const QDomNodeList paths = doc.elementsByTagName("path");
        layer.parts.resize(size_t(paths.count()));
        for (int k = 0; k < paths.count(); ++k) {
            readPart(paths.at(k).toElement().attribute("d").toLatin1().toStdString(), layer.parts[size_t(k)]);
        }
        if (cb) {
            // Reports stay within 0 to 59: three layers give 0, 20 and 40. i is 64-bit, so the
            // product cannot overflow.
            cb(int(i * 60 / count), user);
        }
    }
    return true;
}

// contourEnds holds, for each contour, the index just past its last point. M0 0 L10 0 L10 10 M5 5
// L6 5 gives five points and the ends 3 and 5. Points and ends are appended, so part has to come
// in empty.
void SvgParser::readPart(const std::string& text, svg_part_t& part)
{
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const char c = *p;
        if (c == 'M') {
            // The first M closes nothing, as no point precedes it.
            if (!part.points.empty()) {
                part.contourEnds.push_back(int(part.points.size()));
            }
            ++p;
        } else if (isCoordChar(c) || c == '-') {
            svg_point_t point;
            // The branch test ensures that this call moves p on by at least one character, so the
            // loop ends. A missing y becomes 0.
            p = readCoord(p, end, point.x);
            p = readCoord(p, end, point.y);
            part.points.push_back(point);
        } else {
            ++p;
        }
    }
    // No M follows the last contour, so it is closed here.
    part.contourEnds.push_back(int(part.points.size()));
}

const char* SvgParser::readCoord(const char* pos, const char* end, float& value)
{
    // from_chars, not strtod: the user's locale may want a decimal comma.
    double number = 0.0;
    if (std::from_chars(pos, end, number).ec != std::errc()) {
        number = 0.0;
    }
    value = float(number);
    // The end of the number is found by character class: 1.2.3 yields 1.2 and is stepped over
    // whole. A lone minus yields 0.
    if (pos < end && *pos == '-') {
        ++pos;
    }
    while (pos < end && isCoordChar(*pos)) {
        ++pos;
    }
    while (pos < end && (*pos == ' ' || *pos == '\t')) {
        ++pos;
    }
    return pos;
}

} // namespace graph
