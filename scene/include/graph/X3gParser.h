#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include <zrmesh/ProgressCallback.h>

#include "graph/GcodeCommand.h"

namespace graph {

// Reads an x3g command stream into the layer commands of the G-code reader:
// extended-point moves, tool changes and the display messages that carry
// the slicer's layer, extrusion-ratio and support markers. Every other known
// command is skipped by its length; an unknown one ends the read.
class X3gBytes;

class X3gParser {
public:
    // A preview of more than maxItems moves, groups and layers is refused.
    explicit X3gParser(size_t maxItems = kPreviewMaxItems);

    // Appends to layers. 0 on success (also for a file that ends inside a
    // command: what came before it is kept), -1 when the file cannot be
    // opened, holds a command this reader does not know, holds no move or
    // more than a preview holds. The file is read a block at a time. A read
    // error of the stream throws std::ios_base::failure.
    int loadX3g(const std::string& path, std::vector<LayerCommand>& layers, zrmesh::ProgressCallback progress,
                void* user);

private:
    // False for a refused code; a command cut off by the end of the file
    // reads as true and adds nothing.
    bool parseCmd(X3gBytes& in, uint8_t code);
    void parseQueuePoint(X3gBytes& in);
    void parseSetExtruder(X3gBytes& in);
    void parseShowMsg(X3gBytes& in);
    void parseStartNotification(X3gBytes& in);
    bool parseToolCmd(X3gBytes& in);
    // A text up to its NUL, at most maxLength bytes (without a NUL then);
    // buffer holds maxLength + 1. False when the file ended first.
    static bool parseString(X3gBytes& in, char* buffer, size_t maxLength);

    void resetFile();
    void addGroup();

    float m_filamentA;
    float m_filamentB;
    float m_layerHeight;
    float m_extrudeRatio;
    int m_tool;
    uint8_t m_firstLayer;
    uint8_t m_modelFlag;
    std::vector<LayerCommand>* m_output;
    // Moves, groups and layers held, and the moves among them.
    size_t m_held = 0;
    size_t m_moves = 0;
    size_t m_maxItems;
    uint8_t m_cmdLength[256];
    uint8_t m_toolCmdLength[256];
};

} // namespace graph
