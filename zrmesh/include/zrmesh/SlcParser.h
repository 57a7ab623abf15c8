#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "zrmesh/Matrix4.h"
#include "zrmesh/ProgressCallback.h"
#include "zrmesh/SlcData.h"

namespace zrmesh {

// Reads and writes SLC 2.0 contour files (little-endian): a keyword header
// ended by CR LF SUB, 256 reserved bytes, a one-entry sample table, the
// layers and an end marker. Files in inches are read into millimetres;
// files are always written in millimetres.
//
// loadSlc and saveSlc throw std::ios_base::failure when the file ends early
// (or holds a count it has no room for) and when a write is refused; a
// failed save leaves an earlier file under the path untouched.
class SlcParser {
public:
    // 0; -1 the file cannot be opened; -2 the header is refused; -3 the
    // sample table has other than one entry or line width compensation;
    // -4 a contour has gaps; -5 the layer thickness is not above 0, a contour
    // has no points, or a height or point is no number or lies beyond
    // slcCoordinateLimit.
    int loadSlc(slc_data_t& data, const std::string& path, ProgressCallback callback, void* user);
    // Writes the data with the matrix applied (its Z row to the heights, its
    // XY part to the points); 0, or -1 when the file cannot be opened.
    int saveSlc(const std::string& path, const slc_data_t& data, const Matrix4& mat, ProgressCallback callback,
                void* user);

    // True when the header is accepted; mm is set when the header names a
    // unit and kept otherwise.
    static bool readHeader(std::istream& in, bool& mm);
    // True when the table has exactly one entry, which is then read, and
    // that entry has no line width compensation.
    static bool readSampleTable(std::istream& in, float& minZ, float& thickness);
    // One layer, or the end marker (end set). False for a contour with gaps
    // or one that loadSlc refuses with -5.
    static bool readLayer(std::istream& in, slc_layer_t& contours, bool mm, bool& end);

    static void writeHeader(std::ostream& out, bool mm);
    static void writeSampleTable(std::ostream& out, float minZ, float thickness);
    static void writeLayer(std::ostream& out, const slc_layer_t& contours, float z, const Matrix4& mat);

private:
    // As the public one, with the bytes left in the file counted down: 0,
    // or the failure code of loadSlc.
    static int readLayer(std::istream& in, slc_layer_t& contours, bool mm, bool& end, uint64_t& left);
};

} // namespace zrmesh
