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
class X3gParser {
public:
    X3gParser();

    // Appends to layers. 0 on success (also for a file that ends inside a
    // command: what came before it is kept), -1 when the file cannot be
    // opened or holds a command this reader does not know. A read error of
    // the stream throws std::ios_base::failure.
    int loadX3g(const std::string& path, std::vector<LayerCommand>& layers, zrmesh::ProgressCallback progress,
                void* user);

    // False for a refused code; a command cut off by the end of the stream
    // reads as true and adds nothing.
    bool parseCmd(std::istream& in, uint8_t code);
    void parseQueuePoint(std::istream& in);
    void parseSetExtruder(std::istream& in);
    void parseShowMsg(std::istream& in);
    void parseStartNotification(std::istream& in);
    bool parseToolCmd(std::istream& in);
    // A text up to its NUL, at most maxLength bytes (without a NUL then);
    // buffer holds maxLength + 1. False when the stream ended first.
    static bool parseString(std::istream& in, char* buffer, size_t maxLength);

private:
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
    uint8_t m_cmdLength[256];
    uint8_t m_toolCmdLength[256];
};

} // namespace graph
