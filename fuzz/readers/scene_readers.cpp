// The scene library's readers, as opening a file runs them: mesh, 3MF and
// SLC files through the model manager (reading, closedness, level plane,
// volume), projects, and the previews of sliced and tool-path files with
// their estimates. None of this needs an OpenGL context.
#include <memory>
#include <vector>

#include <QString>

#include "ModelLoader.h"
#include "ModelManagerImpl.h"
#include "graph/GcodeModel.h"
#include "graph/SvgModel.h"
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

void openModel(const uint8_t* data, size_t size, const char* extension)
{
    graph::ModelPtrs models;
    bool error = false;
    graph::ModelManagerImpl().loadModel(models, error, QString::fromStdString(inputFile(data, size, extension)),
                                        nullptr, nullptr);
}

void svgx(const uint8_t* data, size_t size)
{
    std::unique_ptr<graph::SvgModel>(graph::ModelLoader::getSvgModel(inputFile(data, size, "svgx"), nullptr, nullptr));
}

void gcodeAs(const uint8_t* data, size_t size, const char* extension)
{
    std::unique_ptr<graph::GcodeModel>(graph::ModelLoader::getGcodeModel(inputFile(data, size, extension), nullptr,
                                                                         nullptr, graph::CAL_CONSUME_BY_EXT));
}

void x3g(const uint8_t* data, size_t size)
{
    std::unique_ptr<graph::GcodeModel>(graph::ModelLoader::getX3GModel(inputFile(data, size, "x3g"), nullptr, nullptr));
}

} // namespace

void addSceneReaders(std::vector<reader_t>& out)
{
    out.push_back({"stl", [](const uint8_t* d, size_t n) { openModel(d, n, "stl"); }});
    out.push_back({"obj", [](const uint8_t* d, size_t n) { openModel(d, n, "obj"); }});
    out.push_back({"slc", [](const uint8_t* d, size_t n) { openModel(d, n, "slc"); }});
    out.push_back({"3mf", [](const uint8_t* d, size_t n) { openModel(d, n, "3mf"); }});
    out.push_back({"project", project});
    out.push_back({"svgx", svgx});
    out.push_back({"gcode", [](const uint8_t* d, size_t n) { gcodeAs(d, n, "gcode"); }});
    out.push_back({"gx", [](const uint8_t* d, size_t n) { gcodeAs(d, n, "gx"); }});
    out.push_back({"x3g", x3g});
}

} // namespace svfuzz
