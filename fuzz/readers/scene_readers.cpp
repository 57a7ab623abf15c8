// The scene library's readers: projects, 3MF packages, sliced files and
// tool-path files.
#include <exception>
#include <vector>

#include <QString>

#include "_3mfParser.h"
#include "graph/GcodeParser.h"
#include "graph/SvgFile.h"
#include "graph/SvgParser.h"
#include "graph/X3gParser.h"
#include "project/ProjectReader.h"
#include "readers/groups.h"

namespace svfuzz {

namespace {

void project(const uint8_t* data, size_t size)
{
    graph::ProjectPtr opened;
    int32_t version = 0;
    graph::projectread::readProjectFile(opened, inputFile(data, size, "wtp"), "input.wtp", version, nullptr, nullptr);
}

void threeMf(const uint8_t* data, size_t size)
{
    std::vector<graph::MeshModelPtr> models;
    graph::_3mfParser().loadModels(models, QString::fromStdString(inputFile(data, size, "3mf")));
}

void svgx(const uint8_t* data, size_t size)
{
    graph::svg_file_t file;
    graph::SvgParser().parseSvgx(inputFile(data, size, "svgx"), file, nullptr, nullptr);
}

void gcodeAs(const uint8_t* data, size_t size, const char* extension)
{
    std::vector<graph::LayerCommand> layers;
    graph::GcodeParser().loadGcode(inputFile(data, size, extension), layers, nullptr, nullptr);
}

void x3g(const uint8_t* data, size_t size)
{
    std::vector<graph::LayerCommand> layers;
    graph::X3gParser().loadX3g(inputFile(data, size, "x3g"), layers, nullptr, nullptr);
}

} // namespace

void addSceneReaders(std::vector<reader_t>& out)
{
    out.push_back({"project", project});
    out.push_back({"3mf", threeMf});
    out.push_back({"svgx", svgx});
    out.push_back({"gcode", [](const uint8_t* d, size_t n) { gcodeAs(d, n, "gcode"); }});
    out.push_back({"gx", [](const uint8_t* d, size_t n) { gcodeAs(d, n, "gx"); }});
    out.push_back({"x3g", x3g});
}

} // namespace svfuzz
