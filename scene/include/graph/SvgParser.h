#pragma once

#include <cstdint>
#include <istream>
#include <string>

#include "graph/ProcessCB.h"
#include "graph/SvgFile.h"

class QDomDocument;

namespace graph {

// Reads a sliced file (svgx: a 28-byte header, two thumbnails, the engine's
// SVG layer file) into its print parameters and layer outlines. Stateless.
class SvgParser {
public:
    // 0 on success, -1 on any failure (the record is then partly filled).
    // Progress runs from 0 to 59 over the layers.
    int parseSvgx(const std::string& path, svg_file_t& file, ProcessCB cb, void* user) const;

    // Collects the lines from one that begins with `start` up to and including
    // one that begins with `end` and parses them into `doc`. The stream is
    // left behind the end line, so successive calls read successive elements.
    bool getXml(std::istream& in, QDomDocument& doc, const char* start, const char* end) const;
    // `bytesLeft`, the bytes of the file after the header block, bounds the
    // layer count: a layer group takes two lines.
    bool readParam(const QDomDocument& doc, svg_file_t& file, int64_t bytesLeft = INT64_MAX) const;
    bool readLayers(std::istream& in, svg_file_t& file, ProcessCB cb, void* user) const;
    // One path's "d" text: "M x y L x y ... Z" per contour.
    static void readPart(const std::string& text, svg_part_t& part);
    // The number at `pos` (read whatever the locale); returns the position
    // after it and the blanks behind it.
    static const char* readCoord(const char* pos, const char* end, float& value);
};

} // namespace graph
