/*
 * Reads layered contour files into slc_data_t and writes them back in millimetres. Loading follows
 * the file's order on one stream: text header, reserved block, sample table, then layers up to the
 * end marker, so a step relies on the one before leaving the stream right behind its part. A byte
 * budget taken from the file size goes down to the layer reader, which charges it before it
 * allocates. Unsupported content gives false or a negative code; a file that stops short leaves as
 * an exception. Saving writes the same parts through a SaveFile that is committed last.
 */
#include "zrmesh/SlcParser.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <vector>

#include "ProgressTicker.h"
#include "zrmesh/ReadReason.h"
#include "zrmesh/MeshUtils.h"
#include "zrmesh/ReadFailure.h"
#include "zrmesh/SaveFile.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "SLC numbers are read and written in place");
static_assert(sizeof(zrmesh::Vector2) == 8, "an SLC point is two packed floats");

namespace zrmesh {

namespace {

constexpr size_t maxHeaderSize = 2048;
constexpr size_t reservedSize = 256;
constexpr uint32_t endMarker = 0xFFFFFFFFu;
constexpr float mmPerInch = 25.4f;
constexpr std::ios::iostate failures = std::ios::failbit | std::ios::badbit;

// A count the rest of the file has no room for is a file that ends early:
// refused before anything is allocated for it.
[[noreturn]] void endsEarly()
{
    throw std::ios_base::failure("slc file ends before its counts are satisfied");
}

template <typename T>
T readValue(std::istream& in)
{
    T value{};
    in.read(reinterpret_cast<char*>(&value), sizeof value);
    return value;
}

template <typename T>
void writeValue(std::ostream& out, T value)
{
    out.write(reinterpret_cast<const char*>(&value), sizeof value);
}

// Charges bytes to the budget before they are read. The comparison comes first because the
// unsigned subtraction would wrap: 8 bytes from 5 left must throw, not leave nearly 2^64.
void take(uint64_t& left, uint64_t bytes)
{
    if (bytes > left) {
        endsEarly();
    }
    left -= bytes;
}

// Bytes from the stream's position to its end; the position is kept.
uint64_t bytesLeft(std::istream& in)
{
    std::streampos here = in.tellg();
    // A stream that cannot tell its position gets an unlimited budget; failed reads then have to
    // show where it ends.
    if (here < 0) {
        return UINT64_MAX;
    }
    in.seekg(0, std::ios::end);
    std::streampos end = in.tellg();
    in.seekg(here);
    return end > here ? static_cast<uint64_t>(end - here) : 0;
}

} // namespace

// Collects the text byte by byte, so that on success the stream stands right behind the closing CR
// LF 0x1A, where the binary part begins. mm is written only for a -UNIT pair, so the caller sets
// the default beforehand.
bool SlcParser::readHeader(std::istream& in, bool& mm)
{
    std::string text;
    text.reserve(maxHeaderSize);
    bool ended = false;
    while (text.size() < maxHeaderSize) {
        char c;
        in.get(c);
        if (!in) {
            endsEarly();
        }
        text.push_back(c);
        size_t n = text.size();
        if (n >= 3 && text[n - 3] == '\r' && text[n - 2] == '\n' && text[n - 1] == '\x1A') {
            ended = true;
            text.resize(n - 3);
            break;
        }
    }
    if (!ended) {
        noteReadFailure("The file is no SLC file: its header does not end within 2048 bytes.");
        return false;
    }
    std::vector<std::string> tokens = MeshUtils::split(text);
    if (tokens.size() < 2) {
        noteReadFailure("The file is no SLC file: its header holds no keywords.");
        return false;
    }
    // Steps one token at a time, not in pairs, so an unknown keyword with any number of values
    // cannot put the known ones out of step. A keyword that is the last token has no value and is
    // not looked at.
    for (size_t i = 0; i + 1 < tokens.size(); ++i) {
        const std::string& key = tokens[i];
        const std::string& value = tokens[i + 1];
        if (key == "-SLCVER") {
            if (value != "2.0") {
                noteReadReason("The SLC version %s is not supported (only 2.0 is).", value.c_str());
                return false;
            }
        } else if (key == "-UNIT") {
            if (value == "MM") {
                mm = true;
            } else if (value == "INCH") {
                mm = false;
            } else {
                noteReadReason("The SLC unit %s is not supported (only MM and INCH are).", value.c_str());
                return false;
            }
        } else if (key == "-TYPE") {
            if (value != "PART" && value != "SUPPORT") {
                noteReadReason("The SLC type %s is not supported (only PART and SUPPORT are).", value.c_str());
                return false;
            }
        }
    }
    return true;
}

// Reads a count byte and, for a single entry, four floats: the lowest Z, the layer thickness, one
// that must be 0 and one that is not examined. Values stay in the file's unit; loadSlc converts
// them.
bool SlcParser::readSampleTable(std::istream& in, float& minZ, float& thickness)
{
    uint8_t entries = readValue<uint8_t>(in);
    if (!in) {
        endsEarly();
    }
    if (entries != 1) {
        noteReadReason("The file has %u sample-table entries: varying layer thickness is not supported.",
                       static_cast<unsigned>(entries));
        return false;
    }
    float entry[4];
    in.read(reinterpret_cast<char*>(entry), sizeof entry);
    if (!in) {
        endsEarly();
    }
    minZ = entry[0];
    thickness = entry[1];
    // Contours drawn wider than they stand in the file would print another
    // part; a NaN is no 0 either.
    if (entry[2] != 0.0f) {
        noteReadFailure("The file uses line width compensation, which is not supported.");
        return false;
    }
    return true;
}

// For callers without a running budget: it measures the rest of the stream on each call and folds
// the error codes into false. loadSlc uses the overload below, which saves the seeks and keeps the
// codes apart.
bool SlcParser::readLayer(std::istream& in, slc_layer_t& contours, bool mm, bool& end)
{
    uint64_t left = bytesLeft(in);
    return readLayer(in, contours, mm, end, left) == 0;
}

// Returns 0 for a layer or the end marker, -4 for gaps and -5 for an unusable contour. After an
// error contours may be partly filled and the stream stands inside the layer, so reading cannot go
// on.
int SlcParser::readLayer(std::istream& in, slc_layer_t& contours, bool mm, bool& end, uint64_t& left)
{
    end = false;
    take(left, 8);
    // The layer's own height is dropped; loadSlc keeps only the first height and the thickness
    // from the sample table.
    readValue<float>(in);
    uint32_t count = readValue<uint32_t>(in);
    if (!in) {
        endsEarly();
    }
    // Must come before the room check, which would take the marker for about 4.3 billion contours
    // and refuse a complete file.
    if (count == endMarker) {
        end = true;
        return 0;
    }
    // Every contour takes at least its two counts.
    if (static_cast<uint64_t>(count) * 8 > left) {
        endsEarly();
    }
    contours.clear();
    contours.resize(count);
    for (slc_contour_t& contour : contours) {
        take(left, 8);
        uint32_t points = readValue<uint32_t>(in);
        uint32_t gaps = readValue<uint32_t>(in);
        if (!in) {
            endsEarly();
        }
        if (gaps != 0) {
            noteReadFailure("The file has contours with gaps, which are not supported.");
            return -4;
        }
        // A contour without points encloses nothing.
        if (points == 0) {
            return -5;
        }
        // Widened before multiplying: 536870912 points are 4294967296 bytes, which would be 0 in
        // 32 bits. Charging ahead of the resize keeps the allocation within the budget.
        const uint64_t bytes = 8 * static_cast<uint64_t>(points);
        take(left, bytes);
        contour.resize(points);
        in.read(reinterpret_cast<char*>(contour.data()), static_cast<std::streamsize>(bytes));
        if (!in) {
            endsEarly();
        }
        // Scaled before the check below, so that it judges millimetres: 2 inches are tested as
        // 50.8.
        if (!mm) {
            for (Vector2& p : contour) {
                p.x *= mmPerInch;
                p.y *= mmPerInch;
            }
        }
        if (!slcContourUsable(contour)) {
            return -5;
        }
    }
    return 0;
}

// Returns 0, or -1 for a failed open, -2 for the header, -3 for the sample table, -4 for gaps and
// -5 for unusable numbers or contours; a short file throws. Layers are appended to data as they
// are read, so after a failure it may hold the first part of the file.
int SlcParser::loadSlc(slc_data_t& data, const std::string& path, ProgressCallback callback, void* user)
{
    std::fstream in;
    if (!MeshUtils::openFileStream(in, path, true, false)) {
        // Called before printf, which may change errno.
        noteOpenFailure(path, errno);
        std::printf("Fail To Open slc File(%s)!\n", path.c_str());
        return -1;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    // Every failed read leaves with the stream's exception; the stream's
    // destructor closes the file on the way out.
    in.exceptions(failures);
    // Without "-UNIT" the file is in millimetres, as the engine prints it.
    bool mm = true;
    if (!readHeader(in, mm)) {
        return -2;
    }
    in.ignore(reservedSize);
    // Reaching the end in ignore sets only eofbit, which the exception mask does not cover, so the
    // count has to be checked by hand.
    if (in.gcount() != static_cast<std::streamsize>(reservedSize)) {
        endsEarly();
    }
    float minZ = 0.0f;
    float thickness = 0.0f;
    if (!readSampleTable(in, minZ, thickness)) {
        return -3;
    }
    if (!mm) {
        minZ *= mmPerInch;
        thickness *= mmPerInch;
    }
    // Layers of no thickness stack on each other.
    if (!(thickness > 0.0f) || !slcCoordinateUsable(thickness) || !slcCoordinateUsable(minZ)) {
        std::printf("SLC file (%s): a layer thickness of %g mm from %g mm cannot be printed\n", path.c_str(),
                    static_cast<double>(thickness), static_cast<double>(minZ));
        noteReadReason("A layer thickness of %g mm from %g mm cannot be printed.", static_cast<double>(thickness),
                       static_cast<double>(minZ));
        return -5;
    }
    data.firstZ = minZ;
    data.layerThickness = thickness;

    std::streamoff position = in.tellg();
    uint64_t left = size > position ? static_cast<uint64_t>(size - position) : 0;
    ProgressTicker progress(callback, user, 0.0);
    for (;;) {
        slc_layer_t contours;
        bool end = false;
        const int layer = readLayer(in, contours, mm, end, left);
        if (layer == -5) {
            std::printf("SLC file (%s): layer %zu holds a contour without points or with points that are no "
                        "number or lie beyond %g mm\n",
                        path.c_str(), data.layers.size(), static_cast<double>(slcCoordinateLimit));
            noteReadReason("Layer %zu holds a contour without points, or with points that are no number or lie "
                           "beyond %g mm.",
                           data.layers.size() + 1, static_cast<double>(slcCoordinateLimit));
        }
        if (layer != 0) {
            return layer;
        }
        if (!end) {
            data.layers.push_back(std::move(contours));
        }
        // Progress is the share of bytes charged so far: with 250 of 1000 bytes left, 750 of 1000
        // are reported.
        progress.reach(static_cast<double>(static_cast<uint64_t>(size) - left), static_cast<double>(size));
        if (end) {
            break;
        }
    }
    data.filePath = path;
    return 0;
}

void SlcParser::writeHeader(std::ostream& out, bool mm)
{
    out << "-SLCVER 2.0 " << (mm ? "-UNIT MM " : "-UNIT INCH ") << "-TYPE PART" << " \r\n\x1A";
}

void SlcParser::writeSampleTable(std::ostream& out, float minZ, float thickness)
{
    writeValue<uint8_t>(out, 1);
    const float entry[4] = {minZ, thickness, 0.0f, 0.0f};
    out.write(reinterpret_cast<const char*>(entry), sizeof entry);
}

// z goes out as given, so the caller must have applied the matrix to it already. With a scale of 2
// and a shift of 10 along X, a point at X 3 is written at 16.
void SlcParser::writeLayer(std::ostream& out, const slc_layer_t& contours, float z, const Matrix4& mat)
{
    writeValue<float>(out, z);
    writeValue<uint32_t>(out, static_cast<uint32_t>(contours.size()));
    std::vector<Vector2> placed;
    for (const slc_contour_t& contour : contours) {
        writeValue<uint32_t>(out, static_cast<uint32_t>(contour.size()));
        writeValue<uint32_t>(out, 0);
        // Only the XY part of the matrix, without a perspective divide; a
        // mirror keeps the points' order.
        placed.resize(contour.size());
        for (size_t i = 0; i < contour.size(); ++i) {
            const Vector2& p = contour[i];
            placed[i] = Vector2(mat.m[0][0] * p.x + mat.m[0][1] * p.y + mat.m[0][3],
                                mat.m[1][0] * p.x + mat.m[1][1] * p.y + mat.m[1][3]);
        }
        out.write(reinterpret_cast<const char*>(placed.data()), static_cast<std::streamsize>(8 * placed.size()));
    }
}

int SlcParser::saveSlc(const std::string& path, const slc_data_t& data, const Matrix4& mat, ProgressCallback callback,
                       void* user)
{
    SaveFile file(path);
    std::fstream out;
    if (!file.open(out, true)) {
        std::printf("Fail To Open slc File(%s)!\n", path.c_str());
        return -1;
    }
    // Every refused write leaves with the stream's exception; the temporary
    // is removed on the way out.
    out.exceptions(failures);
    writeHeader(out, true);
    const char reserved[reservedSize] = {};
    out.write(reserved, sizeof reserved);

    // Only the Z row reaches the heights; a matrix that mirrors Z turns the
    // stack upside down.
    const float s = mat.m[2][2];
    const float t = mat.m[2][3];
    const size_t n = data.layers.size();
    // Four layers of 0.5 from 0 with s = -1 and t = 10 give first 10 and last 8. The file then
    // starts at 8 with step 0.5, and the loop writes layers 3, 2, 1, 0 at 8, 8.5, 9 and 9.5. last
    // is the top of the stack because a mirrored layer starts at its former top.
    const float first = s * data.firstZ + t;
    const float last = s * (data.firstZ + static_cast<float>(n) * data.layerThickness) + t;
    const float minZ = std::min(first, last);
    const float step = std::fabs(s * data.layerThickness);
    writeSampleTable(out, minZ, step);

    const bool reversed = first > last;
    ProgressTicker progress(callback, user, 0.0);
    float z = minZ;
    for (size_t k = 0; k < n; ++k) {
        writeLayer(out, data.layers[reversed ? n - 1 - k : k], z, mat);
        z += step;
        progress.reach(static_cast<double>(k + 1), static_cast<double>(n));
    }
    // The closing record holds the height above the last layer and, where a layer has its contour
    // count, the marker readLayer looks for.
    writeValue<float>(out, z);
    writeValue<uint32_t>(out, endMarker);
    if (!file.commit(out)) {
        throw std::ios_base::failure("slc file cannot be written");
    }
    return 0;
}

} // namespace zrmesh
